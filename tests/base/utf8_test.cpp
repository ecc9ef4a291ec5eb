#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tt::base {
namespace {

TEST(Utf8, DecodesWellFormedAndRejectsEachBadForm) {
  struct Case {
    std::string bytes;
    char32_t code;
    std::size_t length;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"a", U'a', 1, true},
      {"\xC3\xA9x", 0xE9, 2, true},
      {"\xE2\x82\xAC", 0x20AC, 3, true},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      {"\x7F", 0x7F, 1, true},
      {"\xA0", 0xFFFD, 1, false},              // stray continuation byte
      {"\xC0\xA0", 0xFFFD, 1, false},          // overlong
      {"\xC1\xBF", 0xFFFD, 1, false},          // overlong
      {"\xE0\x80\x80", 0xFFFD, 1, false},      // overlong
      {"\xF0\x80\x80\x80", 0xFFFD, 1, false},  // overlong
      {"\xED\xA0\x80", 0xFFFD, 1, false},      // surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1, false},  // beyond U+10FFFF
      {"\xF8\x88\x80\x80", 0xFFFD, 1, false},
      {"\xFF", 0xFFFD, 1, false},
      {"\xE2\x82", 0xFFFD, 1, false},          // truncated
      {"\xE2\x82x", 0xFFFD, 1, false},         // broken
  };
  for (const auto& c : cases) {
    Utf8Char ch = DecodeUtf8(c.bytes);
    EXPECT_EQ(ch.code, c.code) << c.bytes;
    EXPECT_EQ(ch.length, c.length) << c.bytes;
    EXPECT_EQ(ch.valid, c.valid) << c.bytes;
  }
}

TEST(Utf8, RepairReplacesEachBadByte) {
  EXPECT_EQ(RepairUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(RepairUtf8("caf\xE9!"), "caf\xEF\xBF\xBD!");
  EXPECT_EQ(RepairUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // encoded surrogate
  EXPECT_EQ(RepairUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // overlong
  EXPECT_EQ(RepairUtf8("\xF0\x9F\x98"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // truncated
  EXPECT_EQ(RepairUtf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
  EXPECT_TRUE(IsValidUtf8("caf\xC3\xA9"));
  EXPECT_FALSE(IsValidUtf8("caf\xE9"));
}

}  // namespace
}  // namespace tt::base
