#include "platform/console.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tt::platform {
namespace {

// Reads words until the input is used up (at most `n`), so a case shows
// what each answer was and what is left after.
std::vector<std::string> words(const std::string& input, int n) {
  std::istringstream in(input);
  std::vector<std::string> got;
  for (int i = 0; i < n; ++i) got.push_back(ReadWord(in));
  std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  got.push_back("rest=" + rest);
  return got;
}

TEST(ReadWord, LeavesTheRestOfTheLineForTheNextAnswer) {
  struct Case {
    std::string input;
    int reads;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"yes please\nafter\n", 2, {"yes", "lease", "rest=after\n"}},
      {"\nn\n", 2, {"", "n", "rest="}},
      {"   a   \r\nnext", 1, {"a", "rest=next"}},
      {"\t y\n", 1, {"y", "rest="}},
      {"no", 2, {"no", "", "rest="}},
      {"", 2, {"", "", "rest="}},
      // The one character after the blanks may be several bytes long.
      {"y \xC3\xA9tat\n", 1, {"y", "rest=tat\n"}},
      // A no-break space separates words like a blank.
      {"n\xC2\xA0x\n", 2, {"n", "", "rest="}},
      {"ja\xC3\xA9\n", 1, {"ja\xC3\xA9", "rest="}},
      // A byte that isn't UTF-8 is one U+FFFD, never a blank: the whole line
      // is one word and the next answer comes from the next line.
      {"n\xA0xy\ny\n", 2, {"n\uFFFDxy", "y", "rest="}},
      {"n\xFFx\n", 1, {"n\uFFFDx", "rest="}},
      {"n\xC0\xA0x\n", 1, {"n\uFFFD\uFFFDx", "rest="}},            // overlong no-break space
      {"n\xE2\x80 x\n", 1, {"n\uFFFD\uFFFD", "rest=\n"}},          // truncated, then a blank
      {"y \xE0\x80z\n", 1, {"y", "rest=\x80z\n"}},                  // one bad byte consumed, not two
  };
  for (const auto& c : cases) EXPECT_EQ(words(c.input, c.reads), c.want) << "input: " << c.input;
}

TEST(ReadLine, DropsLineEndingsAndOverLongLines) {
  std::string longest(kMaxLineBytes, 'x');
  std::istringstream in("1 2\r\n\nlast" + std::string("\n") + longest + "\n" + longest + "y\r\nafter\n");
  std::istringstream tail("no newline");
  EXPECT_EQ(ReadLine(in), "1 2");
  EXPECT_EQ(ReadLine(in), "");
  EXPECT_EQ(ReadLine(in), "last");
  EXPECT_EQ(ReadLine(in), longest);
  EXPECT_EQ(ReadLine(in), "") << "a line one byte too long reads as empty";
  EXPECT_EQ(ReadLine(in), "after") << "nothing of the long line is left over";
  EXPECT_EQ(ReadLine(in), "") << "end of input";
  EXPECT_EQ(ReadLine(tail), "no newline");
}

TEST(WaitForLine, ReturnsAfterOneLineOrAtEndOfInput) {
  std::istringstream in("anything\nnext");
  WaitForLine(in);
  EXPECT_EQ(ReadLine(in), "next");
  WaitForLine(in);  // at end of input: must not block
  EXPECT_TRUE(in.eof());
}

}  // namespace
}  // namespace tt::platform
