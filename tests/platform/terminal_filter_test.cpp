#include "platform/terminal_filter.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace tt::platform {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(TerminalSafe, ReplacesControlCharactersOnly) {
  struct Case {
    std::string in, safe, one_line, indented;  // TerminalSafe, OneLine, IndentedLines(in, "\t\t")
  } cases[] = {
      {"plain text, tabs\tand \xC3\xA9", "plain text, tabs\tand \xC3\xA9", "plain text, tabs\tand \xC3\xA9",
       "plain text, tabs\tand \xC3\xA9"},
      {"\x1b[2J\x1b]0;title\x07OK", R + "[2J" + R + "]0;title" + R + "OK", R + "[2J" + R + "]0;title" + R + "OK",
       R + "[2J" + R + "]0;title" + R + "OK"},
      {std::string("a\0b\x7f", 4), "a" + R + "b" + R, "a" + R + "b" + R, "a" + R + "b" + R},
      {"C1: \xC2\x9B" "2J \xC2\x80 \xC2\x9F", "C1: " + R + "2J " + R + " " + R, "C1: " + R + "2J " + R + " " + R,
       "C1: " + R + "2J " + R + " " + R},
      {"kept: \xC2\xA0 \xE2\x80\x8B \xF0\x9F\x98\x80", "kept: \xC2\xA0 \xE2\x80\x8B \xF0\x9F\x98\x80",
       "kept: \xC2\xA0 \xE2\x80\x8B \xF0\x9F\x98\x80", "kept: \xC2\xA0 \xE2\x80\x8B \xF0\x9F\x98\x80"},
      // Bidirectional controls would reorder what follows: U+202E, U+2066,
      // U+061C, U+200F.
      {"a\xE2\x80\xAE" "b\xE2\x81\xA6" "c\xD8\x9C" "d\xE2\x80\x8F", "a" + R + "b" + R + "c" + R + "d" + R,
       "a" + R + "b" + R + "c" + R + "d" + R, "a" + R + "b" + R + "c" + R + "d" + R},
      // No UTF-8, one U+FFFD a byte: Latin-1, a stray 0x9B, a lone lead
      // byte, an overlong "/", an encoded surrogate.
      {"J\xFCrgen \x9B" "2J \xC2 \xC0\xAF \xED\xA0\x80", "J" + R + "rgen " + R + "2J " + R + " " + R + R + " " + R + R + R,
       "J" + R + "rgen " + R + "2J " + R + " " + R + R + " " + R + R + R,
       "J" + R + "rgen " + R + "2J " + R + " " + R + R + " " + R + R + R},
      // Line breaks: ours (LF) pass the filter; from outside none begins a
      // line, but in a description each does, at the field's indentation.
      {"1\n2\r\n3\r4\xC2\x85" "5\xE2\x80\xA8" "6\xE2\x80\xA9" "7\n", "1\n2" + R + "\n3" + R + "4" + R + "5" + R + "6" + R + "7\n",
       "1" + R + "2" + R + "3" + R + "4" + R + "5" + R + "6" + R + "7" + R,
       "1\n\t\t2\n\t\t3\n\t\t4\n\t\t5\n\t\t6\n\t\t7\n\t\t"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminalSafe(c.in), c.safe) << c.in;
    EXPECT_EQ(OneLine(c.in), c.one_line) << c.in;
    EXPECT_EQ(IndentedLines(c.in, "\t\t"), c.indented) << c.in;
  }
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
    // A bidirectional control cut in two is seen whole too.
    out << "\xE2\x80";
    out << "\xAEz";
    out << "end\xE2\x80";  // cut off for good: judged byte by byte at the end
  }
  EXPECT_EQ(sink.str(), "name " + R + "[2J\x1b[0;31mred\n\x1b[0mx" + R + "y\xC3\xA9" + R + "zend" + R + R);
}

}  // namespace
}  // namespace tt::platform
