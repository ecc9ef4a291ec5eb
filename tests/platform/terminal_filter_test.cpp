#include "platform/terminal_filter.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace tt::platform {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(TerminalSafe, ReplacesControlCharactersOnly) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain text, tabs\tand\nlines", "plain text, tabs\tand\nlines"},
      {"\x1b[2J\x1b]0;title\x07OK", R + "[2J" + R + "]0;title" + R + "OK"},
      {std::string("a\0b\rc\x7f", 6), "a" + R + "b" + R + "c" + R},
      {"C1: \xC2\x9B" "2J \xC2\x80 \xC2\x9F", "C1: " + R + "2J " + R + " " + R},
      {"kept: \xC2\xA0 \xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x98\x80", "kept: \xC2\xA0 \xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x98\x80"},
      // Bytes that are no UTF-8: a stray 0x80-0x9F would be C1 to an 8-bit
      // terminal; the rest (Latin-1 names) passes as before.
      {"J\xFCrgen \x9B" "2J \xC2", "J\xFCrgen " + R + "2J \xC2"},
  };
  for (const Case& c : cases) EXPECT_EQ(TerminalSafe(c.in), c.want) << c.in;
}

TEST(TerminalFilter, FiltersWritesAndPassesOurOwnBytes) {
  std::ostringstream sink;
  {
    TerminalFilter filter(sink.rdbuf());
    std::ostream out(&filter);
    out << "name \x1b[2J";
    WriteRaw(out, "\x1b[0;31m");
    out << "red\n";
    WriteRaw(out, "\x1b[0m");
    // A C1 character cut in two by separate writes is still seen whole.
    out << "x\xC2";
    out.flush();
    out << "\x9B" "y\xC3";
    out << '\xA9';
    out << "end\xE2\x80";  // cut off for good: judged byte by byte at the end
  }
  EXPECT_EQ(sink.str(), "name " + R + "[2J\x1b[0;31mred\n\x1b[0mx" + R + "y\xC3\xA9" "end\xE2" + R);
}

}  // namespace
}  // namespace tt::platform
