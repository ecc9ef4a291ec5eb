/*
 * Tests how a mod is moved or copied to the backup folder and brought back. Backup changes the
 * manifest's Path to the new place and returns a record, which Restore takes along with the
 * manifest to undo the step. The tests work on real files in temporary folders and check the Path,
 * the file contents and the error texts. Besides the plain round trip they cover failed moves,
 * backup folders that other users could change, entries swapped after the backup, and a backup
 * folder on another drive.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <vector>
#include <memory>
#include <string>

#include "config/settings.hpp"
#include "installed/manifest.hpp"
#include "update/backup.hpp"
#include "platform/paths.hpp"
#include "support/services.hpp"
#include "support/small_drive.hpp"
#include "support/temp_dir.hpp"

namespace tt::update {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Gives each test an empty mods folder and services set up to use it. The backup folder is only
// named, so that Backup has to create it.
class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(mods_);
    config::Settings s = config::Defaults();
    s.ModPath = mods_;
    s.BackupPath = backups_;
    services_ = std::make_unique<test::TestServices>(s);
#ifndef _WIN32
    // The mask decides the mode of new folders, and a test below expects 0755, which is 0777
    // without the bits of 022. The mask belongs to the whole process, so TearDown puts the old one
    // back.
    old_mask_ = ::umask(022);
#endif
  }
  void TearDown() override {
#ifndef _WIN32
    ::umask(old_mask_);
#endif
  }

  // Must stay the first member: the initializers of the two paths use it, and being destroyed last
  // it outlives the services.
  TempDir tmp_;
  std::string mods_ = tmp_ / "Mods";
  std::string backups_ = tmp_ / "Data/ModBackups";  // not there yet, nor its parent
  int old_mask_ = 0;
  std::unique_ptr<test::TestServices> services_;
};

TEST_F(BackupTest, MovesAFileModOutAndBack) {
  WriteFile(mods_ + "/foo.zip", "zip");
  installed::Manifest m;
  m.Path = mods_ + "/foo.zip";

  auto made = update::Backup(*services_, m);
  ASSERT_TRUE(made) << made.error().Text();
  EXPECT_EQ(m.Path, platform::JoinPath(backups_, "foo.zip"));
  EXPECT_EQ(ReadFile(backups_ + "/foo.zip"), "zip");
  EXPECT_FALSE(fs::exists(mods_ + "/foo.zip"));
#ifndef _WIN32
  struct stat info {};
  ASSERT_EQ(::stat(backups_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
#endif

  // Restore needs both halves of what Backup left: the changed Path in `m` and the returned
  // record.
  ASSERT_TRUE(update::Restore(*services_, m, *made));
  EXPECT_EQ(m.Path, platform::JoinPath(mods_, "foo.zip"));
  EXPECT_EQ(ReadFile(mods_ + "/foo.zip"), "zip");
  EXPECT_FALSE(fs::exists(backups_ + "/foo.zip"));
}

TEST_F(BackupTest, MovesAFolderModWithEverythingInIt) {
  WriteFile(mods_ + "/bar/modinfo.json", "{}");
  WriteFile(mods_ + "/bar/assets/a.png", "png");
  installed::Manifest m;
  m.Path = mods_ + "/bar";

  auto made = update::Backup(*services_, m);
  ASSERT_TRUE(made) << made.error().Text();
  EXPECT_EQ(m.Path, platform::JoinPath(backups_, "bar"));
  EXPECT_EQ(ReadFile(backups_ + "/bar/assets/a.png"), "png");
  ASSERT_TRUE(update::Restore(*services_, m, *made));
  EXPECT_EQ(m.Path, platform::JoinPath(mods_, "bar"));
  EXPECT_EQ(ReadFile(mods_ + "/bar/modinfo.json"), "{}");
  EXPECT_EQ(ReadFile(mods_ + "/bar/assets/a.png"), "png");
}

TEST_F(BackupTest, ALaterBackupReplacesAnEarlierOne) {
  WriteFile(backups_ + "/foo.zip", "earlier");
  WriteFile(mods_ + "/foo.zip", "later");
  installed::Manifest m;
  m.Path = mods_ + "/foo.zip";
  ASSERT_TRUE(update::Backup(*services_, m));
  EXPECT_EQ(ReadFile(backups_ + "/foo.zip"), "later");
}

// The mod file was never written, so the rename is what fails, at a point where Path already names
// the target.
TEST_F(BackupTest, PathNamesTheTargetEvenWhenTheMoveFails) {
  installed::Manifest m;
  m.Path = mods_ + "/gone.zip";
  auto st = update::Backup(*services_, m);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().Text().find("rename"), std::string::npos) << st.error().Text();
  EXPECT_EQ(m.Path, platform::JoinPath(backups_, "gone.zip"));
}

TEST_F(BackupTest, FolderThatCannotBeMadeLeavesPathAlone) {
  // A plain file holds the name of the backup folder's parent, so the folder can't be created.
  // Unlike after a failed rename, Path must still name the mod where it lies.
  WriteFile(tmp_ / "Data", "a file where the folder should go");
  WriteFile(mods_ + "/foo.zip", "zip");
  installed::Manifest m;
  m.Path = mods_ + "/foo.zip";
  auto st = update::Backup(*services_, m);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().Text().find("mkdir"), std::string::npos) << st.error().Text();
  EXPECT_EQ(m.Path, mods_ + "/foo.zip");
  EXPECT_EQ(ReadFile(mods_ + "/foo.zip"), "zip");
}

// What another user could change in the backup folder would be what goes back
// into the mods folder: such a folder is not used at all.
#ifndef _WIN32
TEST_F(BackupTest, OnlyAFolderOfThePlayersOwnIsUsed) {
  // Giving files to another user takes root, so the cases that need it report false for anyone
  // else and are skipped.
  const bool root = ::geteuid() == 0;
  struct group* rootGroup = ::getgrgid(0);
  // gr_mem ends with a null pointer, so a null first element means that the group lists no
  // members.
  const bool rootGroupPrivate = rootGroup != nullptr && rootGroup->gr_mem[0] == nullptr;
  struct Case {
    const char* name;
    std::function<bool(const std::string& folder, const std::string& link)> make;  // false: can't here
    const char* why;  // nullptr: the folder is used
  };
  // The mode is set in a second step because create_directories is subject to the umask: under 022
  // a folder meant to be 0777 would come out as 0755.
  auto folder = [](const std::string& f, fs::perms mode) {
    fs::create_directories(f);
    fs::permissions(f, mode);
  };
  const fs::perms own = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec;
  const std::vector<Case> cases = {
      {"writable by all", [&](auto& f, auto&) { folder(f, fs::perms::all); return true; },
       "can be written by other users"},
      {"sticky, as /tmp", [&](auto& f, auto&) { folder(f, fs::perms::all | fs::perms::sticky_bit); return true; },
       "can be written by other users"},
      {"another user's", [&](auto& f, auto&) { folder(f, own); return root && ::chown(f.c_str(), 65534, 65534) == 0; },
       "belongs to another user"},
      {"writable by a group others belong to",
       [&](auto& f, auto&) {
         // Mode 0775: the owner stays the user running the test, so only the group can be the
         // reason for refusal.
         folder(f, own | fs::perms::group_write);
         return root && ::chown(f.c_str(), 0, 65534) == 0;  // nobody's group
       },
       "can be written by the group nogroup, which other users belong to"},
      // umask 002 with a group of the player's alone.
      {"writable by the player's own group",
       [&](auto& f, auto&) {
         folder(f, own | fs::perms::group_write);
         return root && rootGroupPrivate && ::chown(f.c_str(), 0, 0) == 0;
       },
       nullptr},
      {"reached through a link of the player's",
       [&](auto& f, auto& link) {
         folder(f, own);
         fs::create_symlink(f, link);
         return true;
       },
       nullptr},
      {"reached through another user's link",
       [&](auto& f, auto& link) {
         folder(f, own);
         fs::create_symlink(f, link);
         // lchown changes the link itself; chown would follow it and give away the folder, which
         // is a different case.
         return root && ::lchown(link.c_str(), 65534, 65534) == 0;
       },
       "is a link that belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that no owner, mode or link carries over to the next.
    TempDir dir;
    const std::string mods = dir / "Mods", real = dir / "Shared", link = dir / "Link";
    WriteFile(mods + "/foo.zip", "zip");
    if (!c.make(real, link)) {
      std::cerr << "skipped: " << c.name << " can't be made here\n";
      continue;
    }
    config::Settings s = config::Defaults();
    s.ModPath = mods;
    // symlink_status looks at the link without following it. Only the link cases create one, and
    // for those the backup folder is named by the link.
    s.BackupPath = fs::exists(fs::symlink_status(link)) ? link : real;
    test::TestServices services(s);
    installed::Manifest m;
    m.Path = mods + "/foo.zip";
    auto made = update::Backup(services, m);
    if (c.why == nullptr) {
      ASSERT_TRUE(made) << made.error().Text();
      EXPECT_EQ(ReadFile(real + "/foo.zip"), "zip");
      EXPECT_TRUE(update::Restore(services, m, *made));
      continue;
    }
    ASSERT_FALSE(made);
    // The message names the folder as it was configured, so in the link case it shows the link and
    // not its target.
    EXPECT_EQ(made.error().Text(), "the backup folder " + s.BackupPath + " " + c.why);
    EXPECT_EQ(ReadFile(mods + "/foo.zip"), "zip");
    EXPECT_EQ(test::Snapshot(real), (std::map<std::string, std::string>{}));
    // Nor is anything taken out of it.
    WriteFile(real + "/foo.zip", "theirs");
    // Stands in for an earlier backup by pointing Path at the planted file. The mod's own file is
    // removed so that a file in the mods folder afterwards could only have come from Restore.
    m.Path = platform::JoinPath(s.BackupPath, "foo.zip");
    fs::remove(mods + "/foo.zip");
    // The record is empty, yet the error expected is the one about the folder: that check has to
    // come before any comparison with the record.
    auto back = update::Restore(services, m, {});
    ASSERT_FALSE(back);
    EXPECT_EQ(back.error().Text(), "the backup folder " + s.BackupPath + " " + c.why);
    EXPECT_FALSE(fs::exists(mods + "/foo.zip"));
  }
}
#endif

// Restore takes back only the entry the backup moved there (across drives:
// the copy it checked).
TEST_F(BackupTest, RestoreRefusesAnotherFileInPlaceOfTheBackup) {
  std::vector<std::string> folders = {backups_};
#ifndef _WIN32
  // /dev/shm is normally a file system of its own, which makes Backup copy instead of rename.
  // mkdtemp writes the final name into this array, so it can't be a pointer to a literal. Without
  // it only the same-drive rounds run.
  char shm[] = "/dev/shm/tt-backup-XXXXXX";
  if (::mkdtemp(shm) != nullptr) folders.push_back(shm);
#endif
  for (const std::string& folder : folders) {
    for (const bool folderMod : {false, true}) {
      SCOPED_TRACE(folder + (folderMod ? ", folder mod" : ", file mod"));
      config::Settings s = config::Defaults();
      s.ModPath = mods_;
      s.BackupPath = folder;
      test::TestServices services(s);
      const std::string entry = folderMod ? "bar" : "foo.zip";
      WriteFile(mods_ + "/" + entry + (folderMod ? "/modinfo.json" : ""), "mine");
      installed::Manifest m;
      m.Path = mods_ + "/" + entry;
      auto made = update::Backup(services, m);
      ASSERT_TRUE(made) << made.error().Text();
      // Swapped for a file of the same name and size.
      WriteFile(folder + "/other", "evil");
      // Path names the entry in the backup folder by now. The replacement was written while that
      // entry still existed, so the two can't share an inode number, and "evil" is as long as
      // "mine".
      fs::remove_all(m.Path);
      fs::rename(folder + "/other", m.Path);

      auto back = update::Restore(services, m, *made);
      ASSERT_FALSE(back);
      EXPECT_TRUE(Is(back.error(), update::ErrNotTheBackup));
      EXPECT_EQ(back.error().Text(), m.Path + " is not what the backup put there; it stays in the backup folder");
      // Across drives the mod never left: only a copy went there.
      EXPECT_EQ(fs::exists(mods_ + "/" + entry), made->kept == update::Kept::copied);
      EXPECT_EQ(ReadFile(folder + "/" + entry), "evil");
      // After a copy the mod is still in the mods folder; it is cleared for the next round.
      fs::remove_all(mods_ + "/" + entry);
    }
  }
  // The first folder goes with tmp_, but the one in /dev/shm has to be removed by hand.
  if (folders.size() > 1) fs::remove_all(folders.back());
}

// On another drive the backup is a copy and the mod stays where it is;
// MoveToBackup, for a step that removes the mod, takes it away too.
TEST_F(BackupTest, AcrossDrivesBackupCopiesAndMoveToBackupMoves) {
  test::SmallDrive drive(tmp_ / "other", 1 << 20);
  if (!drive.skip().empty()) GTEST_SKIP() << drive.skip();
  config::Settings s = config::Defaults();
  s.ModPath = mods_;
  s.BackupPath = drive.path() + "/ModBackups";
  test::TestServices services(s);
  // The second round finds the first round's copy of "bar" still in the backup folder, so
  // MoveToBackup also has to replace an earlier backup.
  for (const bool move : {false, true}) {
    SCOPED_TRACE(move ? "MoveToBackup" : "Backup");
    WriteFile(mods_ + "/bar/modinfo.json", "mine");
    installed::Manifest m;
    m.Path = mods_ + "/bar";
    if (move) {
      ASSERT_TRUE(update::MoveToBackup(services, m));
    } else {
      auto made = update::Backup(services, m);
      ASSERT_TRUE(made) << made.error().Text();
      EXPECT_EQ(made->kept, update::Kept::copied);
    }
    EXPECT_EQ(m.Path, platform::JoinPath(s.BackupPath, "bar"));
    EXPECT_EQ(ReadFile(s.BackupPath + "/bar/modinfo.json"), "mine");
    EXPECT_EQ(fs::exists(mods_ + "/bar"), !move);
    // The iterator lists hidden entries too, so a temporary name left in the mods folder would
    // raise the count above the mod itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(mods_), {}), move ? 0 : 1) << "no leftover";
    fs::remove_all(mods_ + "/bar");
  }
}

}  // namespace
}  // namespace tt::update
