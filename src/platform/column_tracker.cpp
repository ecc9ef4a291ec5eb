/*
 * Sits between a stream and its real buffer, passing bytes on while working out where the cursor
 * stands. Neither class keeps a buffer of its own, so written characters reach follow and consumed
 * ones reach uflow. A line feed read from input resets the output column through the shared
 * tracker.
 */
#include "platform/column_tracker.hpp"

namespace tt::platform {

ColumnTracker::int_type ColumnTracker::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  follow(&ch, 1);
  return inner_->sputc(ch);
}

std::streamsize ColumnTracker::xsputn(const char* s, std::streamsize n) {
  follow(s, static_cast<std::size_t>(n));
  return inner_->sputn(s, n);
}

int ColumnTracker::sync() { return inner_->pubsync(); }

void ColumnTracker::follow(const char* s, std::size_t n) {
  std::size_t col = column_.load();
  bool blank = blank_.load();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The flag outlives the call, so a sequence split between two writes still takes no room; the
    // first letter ends it, as the m of ESC [31m does.
    if (escape_) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) escape_ = false;
    } else if (c == 0x1b) {
      escape_ = true;
    } else if (c == '\n' || c == '\r') {
      col = 0;
      blank = true;
    } else if (c == '\b') {
      if (col > 0) --col;
      blank = false;
    } else if (c == '\t') {
      // Moves to the next multiple of 8: 5 becomes 8, and 8 becomes 16.
      col = (col / 8 + 1) * 8;
      blank = true;
    } else if (c >= 0x20 && (c & 0xC0) != 0x80) {
      ++col;
      blank = c == ' ';
    }
  }
  column_.store(col);
  blank_.store(blank);
}

EchoWatcher::int_type EchoWatcher::underflow() { return inner_->sgetc(); }

EchoWatcher::int_type EchoWatcher::uflow() {
  const int_type c = inner_->sbumpc();
  if (traits_type::eq_int_type(c, traits_type::to_int_type('\n'))) tracker_->atLineStart();
  return c;
}

EchoWatcher::int_type EchoWatcher::pbackfail(int_type c) {
  return traits_type::eq_int_type(c, traits_type::eof()) ? inner_->sungetc()
                                                         : inner_->sputbackc(traits_type::to_char_type(c));
}

std::streamsize EchoWatcher::showmanyc() { return inner_->in_avail(); }

}  // namespace tt::platform
