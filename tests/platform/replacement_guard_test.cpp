// An interruption or a closed output while a replacement runs ends the
// process only once the last guard is released, with the status asked for.

#include "platform/interrupt.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace tt::platform {
namespace {

#if GTEST_HAS_DEATH_TEST
TEST(ReplacementGuard, TheLastGuardReleasedEndsTheProcess) {
  EXPECT_EXIT(
      {
        {
          ReplacementGuard outer;
          {
            ReplacementGuard inner;
            EndAfterReplacement(141);
          }
          // The inner guard's end changed nothing, and the step is not given up.
          if (!InterruptRequested()) std::fprintf(stderr, "still replacing\n");
        }
        std::fprintf(stderr, "not ended\n");
      },
      ::testing::ExitedWithCode(141), "^still replacing\n$");
}

TEST(ReplacementGuard, WithoutAGuardTheProcessEndsAtOnce) {
  EXPECT_EXIT(
      {
        EndAfterReplacement(141);
        std::fprintf(stderr, "not ended\n");
      },
      ::testing::ExitedWithCode(141), "^$");
}

#ifndef _WIN32
TEST(ReplacementGuard, ASignalWaitsForTheGuardAndIsAskedOf) {
  EXPECT_EXIT(
      {
        InstallInterruptHandler();
        {
          ReplacementGuard guard;
          std::raise(SIGTERM);
          if (InterruptRequested() && InterruptExitStatus() == 143) std::fprintf(stderr, "noted\n");
        }
        std::fprintf(stderr, "not ended\n");
      },
      ::testing::ExitedWithCode(143), "^noted\n$");
}
#endif
#endif

}  // namespace
}  // namespace tt::platform
