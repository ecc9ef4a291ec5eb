/*
 * Checks a lock taken on a named file, all in one temporary folder: a second Acquire is refused
 * while the first holder keeps it, a longer wait succeeds once a thread lets go, and a folder at
 * the path is an error.
 */
#include "platform/file_lock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/paths.hpp"
#include "support/temp_dir.hpp"

namespace tt::platform {
namespace {

using namespace std::chrono_literals;

TEST(FileLock, WaitsForTheHolderAndGivesUpWhenItKeepsIt) {
  test::TempDir dir;
  const std::string file = dir / "history.jsonl.lock";
  auto first = FileLock::Acquire(file, 0ms);
  ASSERT_TRUE(first) << first.error().Text();
  EXPECT_TRUE(first->Holds());
  // Another open of the file is another holder, as another process's is.
  auto refused = FileLock::Acquire(file, 50ms);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(Is(refused.error(), ErrLockHeld));
  EXPECT_EQ(refused.error().Text(), "lock " + file + ": held by another process");

  // Moving the lock into a local ends its hold when the thread's function returns, about 100 ms
  // in. The main thread is already waiting by then, with 10 s to spare.
  std::thread letGo([&] {
    std::this_thread::sleep_for(100ms);
    FileLock gone = std::move(*first);
  });
  auto waited = FileLock::Acquire(file, 10s);
  letGo.join();
  ASSERT_TRUE(waited) << waited.error().Text();
  EXPECT_TRUE(waited->Holds());
  // The file stays for the next holder.
  EXPECT_TRUE(std::filesystem::exists(ToPath(file)));

  std::filesystem::create_directory(ToPath(dir / "a folder"));
  auto folder = FileLock::Acquire(dir / "a folder", 0ms);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().Text(), "lock " + (dir / "a folder") + ": not a regular file");
}

}  // namespace
}  // namespace tt::platform
