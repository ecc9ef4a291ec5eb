/*
 * Puts each Unicode space around and between two words and checks that SplitFields drops it
 * everywhere while TrimSpace drops it at the ends alone. Characters that merely share leading
 * bytes with a space must stay in the text.
 */
#include "base/white_space.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tt::base {
namespace {

TEST(WhiteSpace, SplitsAndTrimsAtEveryUnicodeSpace) {
  const std::vector<std::string> spaces = {" ",      "\t",     "\n",     "\v",     "\f",     "\r",
                                           "\u0085", "\u00a0", "\u1680", "\u2000", "\u200a", "\u2028",
                                           "\u2029", "\u202f", "\u205f", "\u3000"};
  for (const auto& sp : spaces) {
    std::string text = sp + "a" + sp + sp + "b\u00e9" + sp;
    std::vector<std::string_view> want = {"a", "b\u00e9"};
    // The message gives the byte length because the space itself would not be visible in the
    // output.
    EXPECT_EQ(SplitFields(text), want) << "space bytes of length " << sp.size();
    EXPECT_EQ(TrimSpace(text), "a" + sp + sp + "b\u00e9");
  }
}

TEST(WhiteSpace, LeavesLookalikesAndBrokenUtf8Alone) {
  // U+200B, U+2010, U+180E, a lone 0xC2 and a truncated U+3000 are not spaces.
  for (const std::string& s : std::vector<std::string>{"a\u200bb", "a\u2010b", "a\u180eb", std::string("a\xc2") + "b", std::string("a\xe3\x80")}) {
    // One field means that nothing inside or at the end was taken for a separator.
    EXPECT_EQ(SplitFields(s).size(), 1u) << s;
    EXPECT_EQ(TrimSpace(s), s);
  }
  EXPECT_TRUE(SplitFields("").empty());
  EXPECT_EQ(TrimSpace(" \u3000 "), "");
}

}  // namespace
}  // namespace tt::base
