/*
 * Outside Windows, buffers standard output in 8192-byte blocks and turns a vanished reader into a
 * quiet end of output. A full buffer and an explicit sync both lead to Drain, which writes to
 * descriptor 1. Bytes still held at destruction are not written, so a sync has to come last.
 */
#include "platform/closed_output.hpp"

#include <cerrno>
#include <streambuf>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/interrupt.hpp"

namespace tt::platform {

#ifdef _WIN32

std::unique_ptr<std::streambuf> MakeClosedOutputBuf() { return nullptr; }

#else

namespace {

class PipeAwareBuf final : public std::streambuf {
 public:
  PipeAwareBuf() { setp(buf_, buf_ + sizeof buf_); }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    // Drain has just emptied the buffer, so c has room; eof asks for a flush with nothing to add.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override { return Drain() ? 0 : -1; }

 private:
  // Writes out the buffer. Once the reader is gone everything is dropped
  // and reported as written, so the stream never turns bad mid-run.
  bool Drain() {
    const char* p = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    while (left > 0 && !closed_) {
      const ssize_t n = ::write(1, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        if (errno != EPIPE) return false;
        closed_ = true;
        // Reached at most once, as closed_ keeps later calls out of the loop.
        EndAfterReplacement(kOutputClosedStatus);
        break;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    setp(buf_, buf_ + sizeof buf_);
    return true;
  }

  char buf_[8192];
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<std::streambuf> MakeClosedOutputBuf() { return std::make_unique<PipeAwareBuf>(); }

#endif

}  // namespace tt::platform
