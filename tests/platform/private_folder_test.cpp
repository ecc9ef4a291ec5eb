// Which folders count as the user's alone: the backup folder and the page
// cache are used only then.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/private_folder.hpp"
#include "support/temp_dir.hpp"

namespace tt::platform {
namespace {

#ifndef _WIN32
// Each row makes something at its own path and then asks for the reason against it; nullopt means
// the folder is accepted, which holds for a missing one too.
TEST(WhyNotPrivateFolder, Table) {
  test::TempDir dir;
  struct Case {
    const char* name;
    // The rows call chmod after mkdir because the umask cuts the mode given to mkdir: with 022, a
    // requested 0770 would become 0750 and no longer be writable by the group.
    std::function<void(const std::string&)> make;
    std::optional<std::string> why;
  } cases[] = {
      {"missing", [](const std::string&) {}, std::nullopt},
      {"0700", [](const std::string& p) { ::mkdir(p.c_str(), 0700); }, std::nullopt},
      {"0755", [](const std::string& p) { ::mkdir(p.c_str(), 0755); ::chmod(p.c_str(), 0755); }, std::nullopt},
      {"group-writable", [](const std::string& p) { ::mkdir(p.c_str(), 0700); ::chmod(p.c_str(), 0770); },
       "can be written by other users"},
      {"world-writable", [](const std::string& p) { ::mkdir(p.c_str(), 0700); ::chmod(p.c_str(), 01777); },
       "can be written by other users"},
      {"link to a private folder",
       [&](const std::string& p) {
         ::mkdir((dir / "real").c_str(), 0700);
         // The target has mode 0700, so the link itself is the only thing to object to. A failed
         // assertion here leaves just the lambda, and the loop goes on.
         ASSERT_EQ(::symlink((dir / "real").c_str(), p.c_str()), 0);
       },
       "is a symbolic link"},
      {"file", [](const std::string& p) { test::WriteFile(p, "x"); }, "is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / (std::string("case-") + c.name);
    c.make(path);
    EXPECT_EQ(WhyNotPrivateFolder(path), c.why);
  }
}

TEST(WhyNotPrivateFolder, AnotherUsersFolder) {
  const passwd* nobody = ::getpwnam("nobody");
  // Giving a folder to another user needs root, so other runs skip this case.
  if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root and a user nobody";
  test::TempDir dir;
  const std::string path = dir / "theirs";
  // With mode 0700 nobody else can write, which leaves the owner as the only reason.
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  EXPECT_EQ(WhyNotPrivateFolder(path), "belongs to another user");
}
#else
TEST(WhyNotPrivateFolder, PerUserFoldersAreTheUsersOwn) {
  test::TempDir dir;
  EXPECT_EQ(WhyNotPrivateFolder(dir.path()), std::nullopt);
  EXPECT_EQ(WhyNotPrivateFolder(dir / "missing"), std::nullopt);
}
#endif

}  // namespace
}  // namespace tt::platform
