#include "json/output.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.hpp"
#include "platform/terminal_filter.hpp"

namespace tt::json {
namespace {

// Raw in a dump: nothing the terminal filter would change, so the text
// reaches the reader as written.
void ExpectTerminalSafe(const std::string& text) {
  ASSERT_TRUE(base::IsValidUtf8(text)) << text;
  EXPECT_EQ(platform::TerminalSafe(text), text);
}

TEST(JsonOutput, ValidTextComesBackExactlyAndNothingRawCanDriveATerminal) {
  const std::string cases[] = {
      "",
      "plain",
      "quote \" backslash \\ slash /",
      "tab\tline\nreturn\rescape\x1b[2J bell\x07 nul" + std::string(1, '\0') + " unit\x1f",
      "DEL \x7f C1 \xC2\x80 \xC2\x85 \xC2\x9B[2J \xC2\x9F, next \xC2\xA0 kept",
      "bidi \xE2\x80\xAE \xE2\x81\xA6 \xD8\x9C \xE2\x80\x8F, separators \xE2\x80\xA8 \xE2\x80\xA9",
      "\xC3\xA9t\xC3\xA9 \xE2\x80\x8B zero width \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80 \xEF\xBF\xBD",
  };
  for (const std::string& s : cases) {
    Document doc{{"value", s}, {"list", {s, s}}, {"map", {{s, s}}}};
    const std::string text = Dump(doc);
    ExpectTerminalSafe(text);
    ASSERT_TRUE(text.ends_with("\n"));
    const Document back = Document::parse(text);
    EXPECT_EQ(back["value"], s);
    EXPECT_EQ(back["list"][1], s);
    EXPECT_EQ(back["map"][s], s);
    // Keys keep the order they were added in.
    EXPECT_EQ(back.begin().key(), "value");
  }
  EXPECT_EQ(Dump(Document{{"a", "\x1b\x7f\xC2\x9B\xE2\x80\xAE"}}), "{\n  \"a\": \"\\u001b\\u007f\\u009b\\u202e\"\n}\n");
}

// Manifests are not always saved as UTF-8: each stray byte is one U+FFFD,
// in keys too, and the rest of the text stays.
TEST(JsonOutput, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"caf\xE9", "caf\xEF\xBF\xBD"},
      {"\xFF\xFE x", "\xEF\xBF\xBD\xEF\xBF\xBD x"},
      {"cut \xE6\xBC", base::RepairUtf8("cut \xE6\xBC")},
      {"stray \x85 C1 byte", "stray \xEF\xBF\xBD C1 byte"},
      {"\xC0\xAF overlong", base::RepairUtf8("\xC0\xAF overlong")},
  };
  for (const auto& c : cases) {
    const std::string text = Dump(Document{{"v", c.in}, {"m", {{c.in, 1}}}});
    ExpectTerminalSafe(text);
    const Document back = Document::parse(text);
    EXPECT_EQ(back["v"], c.out) << c.in;
    EXPECT_TRUE(back["m"].contains(c.out)) << c.in;
  }
}

}  // namespace
}  // namespace tt::json
