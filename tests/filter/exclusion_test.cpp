/*
 * Checks how an exclusion expression becomes a filter over numbers. NewExclusion parses the whole
 * text and returns either a filter or an error; Check then answers true for an excluded number.
 * White space and commas separate the words, a leading "^" keeps instead of excluding, and a later
 * word overrides an earlier one. The last test also calls RangeRule and MatchRule directly, which
 * return functions from a number to Keep, Exclude or NoOpinion.
 */
#include "filter/exclusion.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

namespace tt::filter {
namespace {

// Which of 1..10 the expression excludes.
std::set<std::int64_t> ExcludedUpToTen(const ExclusionFilter& f) {
  std::set<std::int64_t> out;
  // Probes 1 to 10 and nothing else, so a wrong answer for 0, 11 or a negative number would not
  // show here.
  for (std::int64_t n = 1; n <= 10; ++n) {
    if (f.Check(n)) out.insert(n);
  }
  return out;
}

TEST(Exclusion, ExcludesTheNumbersTheExpressionNames) {
  struct Case {
    std::string expression;
    std::set<std::int64_t> excluded;
  } cases[] = {
      {"", {}},
      {" \t \n", {}},
      {"1 2,3", {1, 2, 3}},
      {",,7,,", {7}},
      {"1-5 ^3", {1, 2, 4, 5}},
      {"^3 1-5", {1, 2, 3, 4, 5}},
      {"^4", {1, 2, 3, 5, 6, 7, 8, 9, 10}},
      {"^4 ^6", {1, 2, 3, 5, 7, 8, 9, 10}},
      {"^2-9", {1, 10}},
      {"5-3", {}},
      {"3-3", {3}},
      {"+2 0-+1", {1, 2}},
      {"8--1", {}},               // the second text may be negative
      {"8 ^1-9", {}},             // a keep range overrides, and adds no catch-all
      {"0 11", {}},               // numbers outside the list just match nothing
      {"1\u00a02\u30003\u20284", {1, 2, 3, 4}},  // Unicode white space separates
      {"1\u00852", {1, 2}},
  };
  // "^4" and "^2-9" hold nothing but keep words, so all other numbers are excluded. "^3 1-5" also
  // names numbers to exclude, so 6 to 10 stay, and its later range takes 3 back out. A reversed
  // range such as "5-3" parses but matches nothing.
  for (const auto& c : cases) {
    auto f = NewExclusion(c.expression);
    ASSERT_TRUE(f.has_value()) << "'" << c.expression << "': " << f.error().Text();
    EXPECT_EQ(ExcludedUpToTen(*f), c.excluded) << "'" << c.expression << "'";
  }
}

TEST(Exclusion, CatchAllReachesEveryNumber) {
  auto f = NewExclusion("^4");
  ASSERT_TRUE(f.has_value());
  EXPECT_TRUE(f->Check(std::numeric_limits<std::int64_t>::min()));
  EXPECT_TRUE(f->Check(std::numeric_limits<std::int64_t>::max()));
  EXPECT_FALSE(f->Check(4));
}

TEST(Exclusion, BadWordsFailTheWholeExpressionWithTheirText) {
  struct Case {
    std::string expression;
    std::string error;
  } cases[] = {
      {"x", "invalid int: x"},
      {"1 x 3", "invalid int: x"},
      {"^", "invalid int: "},
      {"^^1", "invalid int: ^1"},
      {"1-x", "invalid int in range: 1-x"},
      {"-2", "invalid int in range: -2"},
      {"3-", "invalid int in range: 3-"},
      {"1.5", "invalid int: 1.5"},
      {"0x10", "invalid int: 0x10"},
      {"+-3", "invalid int in range: +-3"},
      {"+", "invalid int: +"},
      {"9223372036854775808", "invalid int: 9223372036854775808"},
      {"1-99999999999999999999", "invalid int in range: 1-99999999999999999999"},
      {"1\u200b2", "invalid int: 1\u200b2"},  // zero-width space is not white space
  };
  // The quoted text comes after one "^" is removed, so "^^1" reports "^1". A hyphen makes a word a
  // range: "-2" fails because the text before its hyphen is empty.
  for (const auto& c : cases) {
    auto f = NewExclusion(c.expression);
    ASSERT_FALSE(f.has_value()) << "'" << c.expression << "' parsed";
    EXPECT_EQ(f.error().Text(), c.error) << "'" << c.expression << "'";
  }
}

TEST(Exclusion, AcceptsTheWholeSigned64BitRange) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  auto f = NewExclusion("9223372036854775807 +9223372036854775806");
  ASSERT_TRUE(f.has_value()) << f.error().Text();
  EXPECT_TRUE(f->Check(kMax));
  EXPECT_TRUE(f->Check(kMax - 1));
  EXPECT_FALSE(f->Check(kMax - 2));

  // A word starting with "-" is a range, so the lowest numbers only reach
  // the rules directly.
  auto low = RangeRule("-9223372036854775808", "-9223372036854775807", true);
  ASSERT_TRUE(low.has_value()) << low.error().Text();
  // Both ends of a range belong to it. The last argument selects the decision: true gives Keep,
  // false gives Exclude.
  EXPECT_EQ((*low)(kMin), Decision::Keep);
  EXPECT_EQ((*low)(kMin + 1), Decision::Keep);
  EXPECT_EQ((*low)(0), Decision::NoOpinion);
  auto match = MatchRule("-9223372036854775808", false);
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ((*match)(kMin), Decision::Exclude);
  // One below the minimum must fail, not wrap or clamp.
  EXPECT_FALSE(MatchRule("-9223372036854775809", false).has_value());
}

}  // namespace
}  // namespace tt::filter
