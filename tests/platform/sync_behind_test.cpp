#include "platform/sync_behind.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <string>

#include "support/temp_dir.hpp"

namespace tt::platform {
namespace {

#ifndef _WIN32
TEST(SyncBehind, FlushesWhileTheFileGrowsAndEndsItsThread) {
  test::TempDir dir;
  const std::string path = dir / "file.bin";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(3000, 'x');
  std::uint64_t total = 0;
  {
    SyncBehind behind(fd, 4096);
    for (int i = 0; i < 200; ++i) {
      ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
      total += block.size();
      behind.Written(total);
    }
    EXPECT_EQ(behind.Stop(), 0);
  }
  {
    // Given up half-way, as when a download fails: the destructor waits
    // for the thread before the caller may close the file.
    SyncBehind behind(fd, 4096);
    behind.Written(total + 4096);
  }
  EXPECT_EQ(::close(fd), 0);
  EXPECT_EQ(test::ReadFile(path).size(), total);
}

// A flush that failed must fail the file's sync even though the sync at the
// end, on the same file, may no longer hear of it.
TEST(SyncBehind, ReportsAFailedFlush) {
  SyncBehind behind(-1, 4096);
  behind.Written(8192);
  EXPECT_EQ(behind.Stop(), EBADF);
  EXPECT_EQ(behind.Stop(), EBADF);  // a second Seal may not pass either
}
#endif

}  // namespace
}  // namespace tt::platform
