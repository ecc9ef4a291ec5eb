// Export through links in a sticky folder others can write (as /tmp): a link
// another user planted there is not followed, as the kernel's
// fs.protected_symlinks would not follow it; the player's own links, and the
// folder owner's, still are.

// Ownership and sticky folders are POSIX.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace tt::test {
namespace {

namespace fs = std::filesystem;

TEST(ExportLinksE2E, OnlyLinksTheKernelWouldFollow) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root and a user nobody";
  const uid_t other = nobody->pw_uid;

  struct Case {
    std::string name;
    mode_t folderMode;
    bool folderIsOthers;  // the shared folder belongs to nobody
    bool linkIsOthers;    // the link belongs to nobody
    bool throughFolderLink;
    bool followed;
  };
  const std::vector<Case> cases = {
      {"another user's link in a sticky folder", 01777, false, true, false, false},
      {"another user's link to a folder in a sticky folder", 01777, false, true, true, false},
      {"the player's own link", 01777, false, false, false, true},
      {"the folder owner's link", 01777, true, true, false, true},
      {"another user's link in a folder that is not sticky", 0777, false, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModWorld w;
    w.AddMod({.entry = "a.zip", .modid = "a", .name = "A", .version = "1.0.0"});
    const std::string shared = w.Root() + "/shared", home = w.Root() + "/home";
    fs::create_directories(shared);
    fs::create_directories(home);
    WriteFile(home + "/.profile", "mine\n");
    ::chmod(shared.c_str(), c.folderMode);
    if (c.folderIsOthers && ::chown(shared.c_str(), other, static_cast<gid_t>(-1)) != 0) GTEST_SKIP() << "chown";
    const std::string link = shared + (c.throughFolderLink ? "/dir" : "/mods.txt");
    fs::create_symlink(c.throughFolderLink ? home : home + "/.profile", link);
    if (c.linkIsOthers && ::lchown(link.c_str(), other, static_cast<gid_t>(-1)) != 0) GTEST_SKIP() << "lchown";
    const std::string target = c.throughFolderLink ? link + "/.profile" : link;

    RunResult r = w.Run({"-e", target}, StdinMode::DevNull);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    if (c.followed) {
      EXPECT_EQ(r.out, "Finished export " + target + "\n");
      EXPECT_EQ(ReadFile(home + "/.profile"), "a@v1.0.0");
    } else {
      EXPECT_EQ(r.out, "open " + target + ": " + link + " is a link another user made in the shared folder " +
                           shared + "\n");
      EXPECT_EQ(ReadFile(home + "/.profile"), "mine\n");
      EXPECT_TRUE(fs::is_symlink(link));
    }
  }
}

}  // namespace
}  // namespace tt::test
#endif
