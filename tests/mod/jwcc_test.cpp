/*
 * Checks the step that turns JSON with comments and trailing commas into plain JSON, and the
 * strict check that takes the plain form alone. Tables pair an input with the exact output of
 * JWCCToJSON, or with the place its error must name. Each output in the first table also goes
 * through ValidateJSON, which ties the two functions together: what the first returns, the second
 * must accept.
 */
#include "mod/jwcc.hpp"

#include <gtest/gtest.h>


namespace tt::mod {
namespace {

// A removed byte becomes one space, while line breaks and tabs inside a comment stay, so a
// position in the output is the same position in the input. In the first row "// note" is 7 bytes,
// which with the space before it gives 8 blanks ahead of the line feed.
TEST(JWCC, CommentsAndTrailingCommasBecomeBlanksInPlace) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"{\"a\":1, // note\n\"b\":[1,2,],}", "{\"a\":1,        \n\"b\":[1,2 ] }"},
      {"/* x\r\n\ty */[]", "    \r\n\t    []"},
      {"[1 /*é*/ ,2]", "[1        ,2]"},  // multi-byte comment bytes: one blank each
      {"{\"s\":\"// not a comment, /* nor this */\"}", "{\"s\":\"// not a comment, /* nor this */\"}"},
      {"[[],{},]", "[[],{} ]"},
      {"[1,]  // end\n", "[1 ]        \n"},
      {"\"\\u00e9\\n\\\"\"", "\"\\u00e9\\n\\\"\""},
      {"-0.5e+10", "-0.5e+10"},
      {"{\"k\":\"caf\xE9\"}", "{\"k\":\"caf\xE9\"}"},  // Latin-1 in a string is kept for the decoder
  };
  for (const Case& c : cases) {
    auto r = JWCCToJSON(c.in);
    ASSERT_TRUE(r.has_value()) << c.in << ": " << r.error().Text();
    EXPECT_EQ(*r, c.out) << c.in;
    EXPECT_EQ(r->size(), c.in.size());
    EXPECT_TRUE(ValidateJSON(*r).has_value()) << *r;
  }
}

// Lines and columns start at 1, and a tab counts as one column. A bad escape is placed at its
// backslash, an unclosed string at its opening quote, an unclosed comment at its first slash.
TEST(JWCC, SyntaxErrorsNameLineAndColumn) {
  struct Case {
    std::string in, where;
  };
  const Case cases[] = {
      {"{\n  modid: \"x\"\n}", "line 2, column 3"},     // unquoted name
      {"{\n\t'modid': 1}", "line 2, column 2"},         // single quotes
      {"{\"a\":1\n \"b\":2}", "line 2, column 2"},      // missing comma
      {"{\"a\":1} // end", "line 1, column 9"},         // comment to end of input without a line feed
      {"[1] /* open", "line 1, column 5"},              // unclosed block comment
      {"[1, /* caf\xE9 */ 2]", "line 1, column 11"},    // block comment not UTF-8
      {"[1, // caf\xE9\n 2]", "line 1, column 11"},     // line comment not UTF-8
      {"[1, // \xC0\xAF\n 2]", "line 1, column 8"},      // overlong form in a line comment
      {"", "line 1, column 1"},
      {"   \n  ", "line 2, column 3"},
      {"[01]", "line 1, column 2"},
      {"[1,,2]", "line 1, column 4"},
      {"{,}", "line 1, column 2"},
      {"[,]", "line 1, column 2"},
      {"{\"a\" 1}", "line 1, column 6"},
      {"[\"tab\there\"]", "line 1, column 6"},
      {"[\"\\x\"]", "line 1, column 3"},
      {"[\"\\u12G4\"]", "line 1, column 3"},
      {"[\"open", "line 1, column 2"},
      {"[tru]", "line 1, column 2"},
      {"{} {}", "line 1, column 4"},
      {"[1.]", "line 1, column 4"},
      {"[1e]", "line 1, column 4"},
      {"[-]", "line 1, column 3"},
      {"/ []", "line 1, column 1"},
      {"\xEF\xBB\xBF{}", "line 1, column 1"},  // a BOM is the caller's to drop
      {"[1,\r\n 2,\r\n x]", "line 3, column 2"},
  };
  for (const Case& c : cases) {
    auto r = JWCCToJSON(c.in);
    ASSERT_FALSE(r.has_value()) << c.in;
    EXPECT_NE(r.error().Text().find(c.where), std::string::npos) << c.in << " -> " << r.error().Text();
    // rfind from position 0 can match at the very beginning alone, so this is a starts-with test.
    EXPECT_EQ(r.error().Text().rfind("syntax error at ", 0), 0u) << r.error().Text();
  }
}

TEST(JWCC, DeepNestingIsAnErrorNotACrash) {
  std::string deep(100000, '[');
  auto r = JWCCToJSON(deep);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().Text().find("nesting too deep"), std::string::npos);
  // The limit has to lie at 500 levels or above: these 500 pass, the 100000 before are refused.
  std::string ok = std::string(500, '[') + std::string(500, ']');
  EXPECT_TRUE(JWCCToJSON(ok).has_value());
}

TEST(JWCC, PlainJSONRejectsTheExtensions) {
  EXPECT_FALSE(ValidateJSON("[1,]").has_value());
  EXPECT_FALSE(ValidateJSON("// c\n[]").has_value());
  auto r = ValidateJSON("{\"a\":\n  /* c */ 1}");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().Text().find("line 2, column 3"), std::string::npos) << r.error().Text();
  EXPECT_TRUE(ValidateJSON("{\"a\":[true,false,null,\"x\",-1.5E-3]}").has_value());
}

}  // namespace
}  // namespace tt::mod
