#pragma once
// Standard output as the terminal should see it. Names and texts from mod
// authors and the mod database are printed amid our own lines; a control
// character in one of them could clear the screen, retitle the window or
// fake a line of the dialogue ("OK"). Everything written through the filter
// has them replaced; the program's own colours go around it (WriteRaw).
//
//   platform::TerminalFilter safe(std::cout.rdbuf());
//   std::cout.rdbuf(&safe);
//   ... std::cout << name; platform::WriteRaw(std::cout, "\x1b[0m"); ...
//   std::cout.flush(); std::cout.rdbuf(safe.Target());

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace tt::platform {

// `text` with every C0 control character other than tab and line feed, DEL,
// and every C1 character (U+0080-U+009F, and a stray byte 0x80-0x9F that is
// no UTF-8, which an 8-bit terminal would take as one) replaced by U+FFFD.
// Everything else, other bytes that are not UTF-8 included, stays as it is.
std::string TerminalSafe(std::string_view text);

// A streambuf that passes TerminalSafe text on to `target`. A character split
// across two writes is held until it is whole.
class TerminalFilter : public std::streambuf {
 public:
  explicit TerminalFilter(std::streambuf* target) : target_(target) {}
  ~TerminalFilter() override;
  TerminalFilter(const TerminalFilter&) = delete;
  TerminalFilter& operator=(const TerminalFilter&) = delete;

  std::streambuf* Target() const { return target_; }
  // Bytes of our own (escape sequences), passed on unchanged.
  void Raw(std::string_view bytes);

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  void Put(std::string_view bytes, bool final);

  std::streambuf* target_;
  std::string held_;  // the start of a character whose end is still to come
};

// Writes our own `bytes` to `out`: around the filter when `out` writes
// through one, else as they are.
void WriteRaw(std::ostream& out, std::string_view bytes);

}  // namespace tt::platform
