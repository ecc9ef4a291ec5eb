/*
 * Checks the lock that marks a folder as in use through a file placed inside it. Acquire creates
 * that file and the holder's end removes it, so the tests look both at Holds and at the file on
 * disk. They also cover a file left by an earlier run, a missing folder, and things at the lock
 * file's path that must be neither used nor deleted.
 */
#include "platform/folder_lock.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/paths.hpp"
#include "support/temp_dir.hpp"

namespace tt::platform {
namespace {

namespace fs = std::filesystem;

TEST(FolderLock, OneHolderAtATimeAndTheFileGoesWithIt) {
  test::TempDir dir;
  const std::string file = JoinPath(dir.path(), kFolderLockFileName);
  {
    auto first = FolderLock::Acquire(dir.path());
    ASSERT_TRUE(first) << first.error().Text();
    EXPECT_TRUE(first->Holds());
    EXPECT_TRUE(fs::exists(ToPath(file)));
    // Another open of the file is another holder, as another process's is.
    auto second = FolderLock::Acquire(dir.path());
    ASSERT_FALSE(second);
    EXPECT_TRUE(Is(second.error(), ErrFolderInUse));
    EXPECT_EQ(second.error().Text(), dir.path() + ": in use by another Tanglethorne");
    // This process's own lock is not another's.
    EXPECT_FALSE(FolderLock::HeldByAnother(dir.path()));

    // The hold passes to the new object, and a further Acquire is still refused. At the end of the
    // block both objects are destroyed, and the file must be gone after that.
    FolderLock moved = std::move(*first);
    EXPECT_TRUE(moved.Holds());
    EXPECT_FALSE(FolderLock::Acquire(dir.path()));
  }
  EXPECT_FALSE(fs::exists(ToPath(file)));
  auto again = FolderLock::Acquire(dir.path());
  ASSERT_TRUE(again) << again.error().Text();
  EXPECT_TRUE(again->Holds());
}

TEST(FolderLock, AKilledRunsFileIsTakenOverAndRemoved) {
  test::TempDir dir;
  const std::string file = JoinPath(dir.path(), kFolderLockFileName);
  // The file's presence, with a number in it, is not a hold: with no process keeping it locked,
  // Acquire succeeds and later removes it like its own.
  test::WriteFile(file, "424242\n");
  EXPECT_FALSE(FolderLock::HeldByAnother(dir.path())) << "no process holds it";
  {
    auto lock = FolderLock::Acquire(dir.path());
    ASSERT_TRUE(lock) << lock.error().Text();
    EXPECT_TRUE(lock->Holds());
  }
  EXPECT_FALSE(fs::exists(ToPath(file)));
}

TEST(FolderLock, FoldersThatCantBeLocked) {
  test::TempDir dir;
  auto missing = FolderLock::Acquire(JoinPath(dir.path(), "nowhere"));
  ASSERT_TRUE(missing) << missing.error().Text();
  // A missing folder gives a successful result that holds nothing, so success alone doesn't mean
  // locked; Holds tells the two apart.
  EXPECT_FALSE(missing->Holds()) << "nothing there to change";
  EXPECT_FALSE(FolderLock::HeldByAnother(JoinPath(dir.path(), "nowhere")));

  // A folder where the lock file should be is not used, and stays.
  fs::create_directories(ToPath(JoinPath(dir.path(), std::string(kFolderLockFileName))));
  auto folder = FolderLock::Acquire(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().Text(), "lock " + JoinPath(dir.path(), kFolderLockFileName) + ": not a regular file");
  EXPECT_TRUE(fs::is_directory(ToPath(JoinPath(dir.path(), kFolderLockFileName))));
#ifndef _WIN32
  // Nor a link: the holder writes and deletes the file.
  test::WriteFile(dir / "precious", "keep");
  fs::create_directories(dir / "linked");
  const std::string link = JoinPath(dir / "linked", kFolderLockFileName);
  fs::create_symlink(dir / "precious", link);
  // The link leads to an existing regular file, so following it would look like a usable lock
  // file. The unchanged text and the surviving link show that neither was touched.
  auto linked = FolderLock::Acquire(dir / "linked");
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().Text(), "lock " + link + ": not a regular file");
  EXPECT_EQ(test::ReadFile(dir / "precious"), "keep");
  EXPECT_TRUE(fs::is_symlink(link));
#endif
}

}  // namespace
}  // namespace tt::platform
