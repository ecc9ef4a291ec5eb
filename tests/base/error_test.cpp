/*
 * Builds chains of wrapped errors and passes a failure through TT_TRY, checking that the text
 * grows by prefixes while Is still finds the original error. Identity, not text, decides a match.
 */
#include "base/error.hpp"

#include <gtest/gtest.h>

namespace tt {
namespace {

const Error kSentinel("sentinel");

Result<int> Inner(bool fail) {
  if (fail) return Fail(kSentinel);
  return 7;
}

Result<int> Outer(bool fail) {
  // On failure TT_TRY leaves Outer with Inner's error; otherwise v is 7 and Outer gives 8.
  int v = TT_TRY(Inner(fail));
  return v + 1;
}

TEST(Error, WrapKeepsTextAndIdentityThroughTheChain) {
  Error wrapped = Error::Wrap("outer: ", Error::Wrap("Info.CheckUpdates: ", kSentinel));
  EXPECT_EQ(wrapped.Text(), "outer: Info.CheckUpdates: sentinel");
  EXPECT_TRUE(Is(wrapped, kSentinel));
  EXPECT_FALSE(Is(wrapped, Error("sentinel")));  // same text, other error
  ASSERT_TRUE(wrapped.Cause().has_value());
  EXPECT_EQ(wrapped.Cause()->Text(), "Info.CheckUpdates: sentinel");
  EXPECT_FALSE(kSentinel.Cause().has_value());
}

TEST(Error, TryReturnsEarlyWithTheSameError) {
  EXPECT_EQ(Outer(false).value(), 8);
  auto r = Outer(true);
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), kSentinel));
}

}  // namespace
}  // namespace tt
