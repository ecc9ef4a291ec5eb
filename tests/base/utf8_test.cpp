/*
 * Feeds byte strings to DecodeUtf8, Utf8LengthFromLead, RepairUtf8 and IsValidUtf8. Decoding
 * reports a length of 0 for whatever is not a well-formed character, and repair puts U+FFFD in
 * place of such bytes, leaving good text unchanged.
 */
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
    std::size_t length;  // 0: not a character
  };
  const std::vector<Case> cases = {
      {"a", U'a', 1},
      {"\xC3\xA9x", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\x7F", 0x7F, 1},
      {"\xA0", 0, 0},              // stray continuation byte
      {"\xC0\xA0", 0, 0},          // overlong
      {"\xC1\xBF", 0, 0},          // overlong
      {"\xE0\x80\x80", 0, 0},      // overlong
      {"\xF0\x80\x80\x80", 0, 0},  // overlong
      {"\xED\xA0\x80", 0, 0},      // surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
      {"\xF8\x88\x80\x80", 0, 0},
      {"\xFF", 0, 0},
      {"\xE2\x82", 0, 0},          // truncated
      {"\xE2\x82x", 0, 0},         // broken
  };
  for (const auto& c : cases) {
    Utf8Rune r = DecodeUtf8(c.bytes, 0);
    EXPECT_EQ(r.Length, c.length) << c.bytes;
    // The code is compared for good input alone; for the rest the length of 0 is the whole answer.
    if (c.length > 0) {
      EXPECT_EQ(r.Code, c.code) << c.bytes;
      EXPECT_EQ(Utf8LengthFromLead(static_cast<unsigned char>(c.bytes[0])), c.length) << c.bytes;
    }
  }
  // 0xC1 could only begin an overlong form, 0x80 is a continuation byte, and 0xF5 would lead
  // beyond U+10FFFF.
  EXPECT_EQ(Utf8LengthFromLead(0xC1), 0u);
  EXPECT_EQ(Utf8LengthFromLead(0x80), 0u);
  EXPECT_EQ(Utf8LengthFromLead(0xF5), 0u);
}

TEST(Utf8, RepairReplacesEachBadByte) {
  EXPECT_EQ(RepairUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
  // The replacement is per byte, not per sequence: the lone E9 becomes one U+FFFD, while the three
  // bytes of a cut-off character further down become three.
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
