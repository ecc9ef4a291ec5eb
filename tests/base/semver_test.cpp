/*
 * Checks SemVer in four steps: which texts count as versions, how text is normalised, how versions
 * compare, and how NewSemVer reports bad input. The SemVer constructor accepts any text and leaves
 * the verdict to IsValid, whereas NewSemVer adds the "v" itself and returns an error for what is
 * still invalid.
 */
#include "base/semver.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tt::base {
namespace {

TEST(SemVer, Validity) {
  struct Case {
    const char* text;
    bool valid;
    bool pre;
  };
  // Major, minor and patch may be shortened from the right, but a pre-release or build part needs
  // all three numbers. A number too large for 64 bits is still valid.
  const Case cases[] = {
      {"v1.2.3", true, false},
      {"v0.0.0", true, false},
      {"v1", true, false},
      {"v1.20", true, false},
      {"v1.2.3-rc.1", true, true},
      {"v1.2.3-0.alpha-1.x", true, true},
      {"v1.2.3+build.007", true, false},
      {"v1.2.3-rc.1+001", true, true},
      {"v99999999999999999999.0.0", true, false},
      {"1.2.3", false, false},  // no "v"
      {"", false, false},
      {"v", false, false},
      {"v01.2.3", false, false},
      {"v1.02.3", false, false},
      {"v1.2.03", false, false},
      {"v1.2.3-01", false, false},  // numeric pre-release with leading zero
      {"v1.2.3-rc.", false, false},
      {"v1.2.3-", false, false},
      {"v1.2.3+", false, false},
      {"v1.2.3+a..b", false, false},
      {"v1.2-rc.1", false, false},  // shorthands take no pre-release
      {"v1+build", false, false},
      {"v1.2.3.4", false, false},
      {"v1.", false, false},
      {"v1.2.3-r_c", false, false},
      {"V1.2.3", false, false},
      {"v 1.2.3", false, false},
      {"v1.2.3 ", false, false},
      {"vlatest", false, false},
      {"v$(Version)", false, false},
  };
  for (const Case& c : cases) {
    SemVer v(c.text);
    EXPECT_EQ(v.IsValid(), c.valid) << c.text;
    // PreRelease is false for an invalid text even when it has a hyphen, as in "v1.2.3-01".
    EXPECT_EQ(v.PreRelease(), c.pre) << c.text;
  }
}

TEST(SemVer, SanitizeAndString) {
  EXPECT_EQ(SemVer::Sanitize(""), "");
  EXPECT_EQ(SemVer::Sanitize("1.2"), "v1.2");
  EXPECT_EQ(SemVer::Sanitize("v1.2"), "v1.2");
  EXPECT_EQ(SemVer::Sanitize(" 1.2"), "v 1.2");  // no trimming
  EXPECT_EQ(SemVer::Sanitize("V1"), "vV1");      // no case change
  // String adds the missing "v" while Text keeps the input as it was given.
  EXPECT_EQ(SemVer("1.0.0").String(), "v1.0.0");
  EXPECT_EQ(SemVer("").String(), "");
  EXPECT_EQ(SemVer("1.0.0").Text(), "1.0.0");
}

TEST(SemVer, OrderFollowsSemanticVersioning) {
  // Ascending; neighbours differ.
  const std::vector<const char*> order = {
      "v1.0.0-alpha", "v1.0.0-alpha.1", "v1.0.0-alpha.beta", "v1.0.0-beta",  "v1.0.0-beta.2",
      "v1.0.0-beta.11", "v1.0.0-rc.1",  "v1.0.0",            "v1.0.1",       "v1.2.0",
      "v1.10.0",      "v2.0.0",         "v10.0.0",           "v99999999999999999999.0.0",
  };
  // Comparing all pairs both ways also checks that swapping the operands flips the sign and that a
  // version equals itself. For example, beta.2 against beta.11 gives -1, since numeric parts
  // compare as numbers and not as text.
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (std::size_t j = 0; j < order.size(); ++j) {
      int want = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(SemVer(order[i]).Compare(SemVer(order[j])), want) << order[i] << " vs " << order[j];
    }
  }
}

TEST(SemVer, EqualityCasesOfCompare) {
  EXPECT_EQ(SemVer("v1").Compare(SemVer("v1.0.0")), 0);
  EXPECT_EQ(SemVer("v1.2").Compare(SemVer("v1.2.0")), 0);
  EXPECT_EQ(SemVer("v1.0.0+a").Compare(SemVer("v1.0.0+b")), 0);
  EXPECT_EQ(SemVer("v1.0.0-rc.1+a").Compare(SemVer("v1.0.0-rc.1")), 0);
  // Invalid is below every valid version; invalid ones tie.
  EXPECT_EQ(SemVer("vjunk").Compare(SemVer("v0.0.0-0")), -1);
  EXPECT_EQ(SemVer("v0.0.0-0").Compare(SemVer("")), 1);
  // Without its "v" even "1.0.0" is invalid here, so it ties with junk.
  EXPECT_EQ(SemVer("vjunk").Compare(SemVer("1.0.0")), 0);
}

TEST(SemVer, NewSemVer) {
  auto ok = NewSemVer("1.2.3");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->Text(), "v1.2.3");

  auto bad = NewSemVer("latest");
  ASSERT_FALSE(bad.has_value());
  // The message quotes the input as typed, without the "v" that was put in front for the check.
  EXPECT_EQ(bad.error().Text(), "SemVer: 'latest' is not a valid Semantic Version");
  EXPECT_TRUE(Is(bad.error(), ErrInvalidSemVer));

  auto empty = NewSemVer("");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().Text(), "SemVer: '' is not a valid Semantic Version");
}

}  // namespace
}  // namespace tt::base
