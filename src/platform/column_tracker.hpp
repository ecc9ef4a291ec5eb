#pragma once
// The column the terminal's cursor has reached on standard output's
// unfinished line, so that a progress line drawn after it never runs past
// the edge (standard_output.hpp puts these in place).

#include <atomic>
#include <cstddef>
#include <streambuf>

namespace tt::platform {

// Passes every byte to the wrapped buffer unchanged and follows the column
// the cursor reaches: escape sequences take no room, a UTF-8 character one
// column. column() and afterText() may be read from any thread.
class ColumnTracker final : public std::streambuf {
 public:
  explicit ColumnTracker(std::streambuf* inner) : inner_(inner) {}
  std::size_t column() const { return column_.load(); }
  // The character before the cursor is one other than a blank.
  bool afterText() const { return column_.load() > 0 && !blank_.load(); }
  void atLineStart() {
    column_.store(0);
    blank_.store(true);
  }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  void follow(const char* s, std::size_t n);

  std::streambuf* inner_;
  std::atomic<std::size_t> column_{0};
  std::atomic<bool> blank_{true};  // the character before the cursor is a blank, or there is none
  bool escape_ = false;
};

// Standard input from the same terminal: the terminal echoes the Enter that
// ends each line read, which puts the cursor back at the start.
class EchoWatcher final : public std::streambuf {
 public:
  EchoWatcher(std::streambuf* inner, ColumnTracker* tracker) : inner_(inner), tracker_(tracker) {}

 protected:
  int_type underflow() override;
  int_type uflow() override;
  int_type pbackfail(int_type c) override;
  std::streamsize showmanyc() override;

 private:
  std::streambuf* inner_;
  ColumnTracker* tracker_;
};

}  // namespace tt::platform
