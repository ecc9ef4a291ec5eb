#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <memory>
#include <string>

#include "config/settings.hpp"
#include "installed/manifest.hpp"
#include "update/backup.hpp"
#include "platform/paths.hpp"
#include "support/services.hpp"
#include "support/temp_dir.hpp"

namespace tt::update {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(mods_);
    config::Settings s = config::Defaults();
    s.ModPath = mods_;
    s.BackupPath = backups_;
    services_ = std::make_unique<test::TestServices>(s);
#ifndef _WIN32
    old_mask_ = ::umask(022);
#endif
  }
  void TearDown() override {
#ifndef _WIN32
    ::umask(old_mask_);
#endif
  }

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

  ASSERT_TRUE(update::Backup(*services_, m));
  EXPECT_EQ(m.Path, platform::JoinPath(backups_, "foo.zip"));
  EXPECT_EQ(ReadFile(backups_ + "/foo.zip"), "zip");
  EXPECT_FALSE(fs::exists(mods_ + "/foo.zip"));
#ifndef _WIN32
  struct stat info {};
  ASSERT_EQ(::stat(backups_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
#endif

  ASSERT_TRUE(update::Restore(*services_, m));
  EXPECT_EQ(m.Path, platform::JoinPath(mods_, "foo.zip"));
  EXPECT_EQ(ReadFile(mods_ + "/foo.zip"), "zip");
  EXPECT_FALSE(fs::exists(backups_ + "/foo.zip"));
}

TEST_F(BackupTest, MovesAFolderModWithEverythingInIt) {
  WriteFile(mods_ + "/bar/modinfo.json", "{}");
  WriteFile(mods_ + "/bar/assets/a.png", "png");
  installed::Manifest m;
  m.Path = mods_ + "/bar";

  ASSERT_TRUE(update::Backup(*services_, m));
  EXPECT_EQ(m.Path, platform::JoinPath(backups_, "bar"));
  EXPECT_EQ(ReadFile(backups_ + "/bar/assets/a.png"), "png");
  ASSERT_TRUE(update::Restore(*services_, m));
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

TEST_F(BackupTest, PathNamesTheTargetEvenWhenTheMoveFails) {
  installed::Manifest m;
  m.Path = mods_ + "/gone.zip";
  auto st = update::Backup(*services_, m);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().Text().find("rename"), std::string::npos) << st.error().Text();
  EXPECT_EQ(m.Path, platform::JoinPath(backups_, "gone.zip"));
}

TEST_F(BackupTest, FolderThatCannotBeMadeLeavesPathAlone) {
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

}  // namespace
}  // namespace tt::update
