// Faults during a replacement, on the real binary: a cut connection, a write
// that fails, folders it may not write, a backup folder on another file
// system, a mods folder that disappears. Whatever happens, every mod is
// afterwards exactly as it was and nothing half-written is left behind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/paths.hpp"
#include "support/local_server.hpp"
#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace tt::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using Names = std::vector<std::string>;

// The two update modes, told to replace everything.
struct Mode {
  std::string name;
  std::vector<std::string> args;
  std::string input;
};
const std::vector<Mode> kModes = {
    {"interactive", {"-y"}, ""},
    {"simple", {"-s"}, "a\n"},
};

// foo.zip (1.0.0 -> 1.2.0) and the folder mod gadget (1.0.0 -> 1.1.0).
void addMods(ModWorld& w, ReleaseSpec::Serve serve = ReleaseSpec::Serve::File) {
  w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
  w.AddMod({.entry = "gadget", .modid = "gadget", .name = "Gadget", .version = "1.0.0"});
  w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip", .serve = serve}});
  w.AddPage("gadget", "Gadget", {{.version = "1.1.0", .filename = "gadget_1.1.0.zip", .serve = serve}});
}

RunOptions options(const ModWorld& w, const Mode& mode, std::vector<std::string> extra = {}) {
  RunOptions o;
  o.args = w.Args(mode.args);
  o.args.insert(o.args.end(), extra.begin(), extra.end());
  o.env = w.Env();
  o.stdinMode = StdinMode::Text;
  o.stdinText = mode.input;
  return o;
}

// Neither mod was replaced: no success line, the mods folder as before.
void expectNothingReplaced(const RunResult& r, const ModWorld& w, const std::map<std::string, std::string>& before,
                           const std::string& why) {
  EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_THAT(r.out, HasSubstr(why));
  EXPECT_THAT(r.out, Not(HasSubstr(" - OK")));
  EXPECT_THAT(r.out, Not(HasSubstr("SUCCESS")));
  EXPECT_EQ(Snapshot(w.ModsDir()), before);
}

TEST(FaultsE2E, ConnectionCutMidBodyPutsTheModsBack) {
  for (const auto& mode : kModes) {
    SCOPED_TRACE(mode.name);
    ModWorld w;
    addMods(w, ReleaseSpec::Serve::Cut);
    const auto before = Snapshot(w.ModsDir());
    RunResult r = RunProgram(options(w, mode));
    expectNothingReplaced(r, w, before, "Foo");
    EXPECT_EQ(Entries(w.BackupDir()), Names{});
  }
}

#ifndef _WIN32  // file size limits, users and permission bits are POSIX
// A write past the file size limit fails with EFBIG, as on a full disk.
TEST(FaultsE2E, FailingWritePutsTheModsBack) {
  for (const auto& mode : kModes) {
    SCOPED_TRACE(mode.name);
    ModWorld w;
    addMods(w);
    const auto before = Snapshot(w.ModsDir());
    RunOptions o = options(w, mode);
    o.fileSizeLimit = 64;  // far less than a release file
    RunResult r = RunProgram(o);
    expectNothingReplaced(r, w, before, "File too large");
    EXPECT_EQ(Entries(w.BackupDir()), Names{});
  }
}

// The import overwrites an installed file of the same name; a failed write
// must leave that file whole.
TEST(FaultsE2E, FailingImportWriteKeepsTheInstalledFile) {
  ModWorld w;
  w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
  w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo.zip"}});
  WriteFile(w.Root() + "/list.txt", "foo@1.2.0");
  const auto before = Snapshot(w.ModsDir());
  RunOptions o;
  o.args = w.Args({"--import", w.Root() + "/list.txt"});
  o.env = w.Env();
  o.fileSizeLimit = 64;
  RunResult r = RunProgram(o);
  EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_THAT(r.out, HasSubstr("Downloading Foo@v1.2.0 - FAIL\n"));
  EXPECT_THAT(r.out, HasSubstr("File too large"));
  EXPECT_EQ(Snapshot(w.ModsDir()), before);
}

// Permission bits don't bind root: as root the binary runs as "nobody" (who
// then owns what it may write); as anyone else it runs as that user.
struct Unprivileged {
  bool root = ::geteuid() == 0;
  std::string skip;  // why the fault can't be shown here
  Unprivileged() {
    if (root && std::system("command -v setpriv >/dev/null 2>&1") != 0) {
      skip = "running as root without setpriv: permission bits can't be shown";
    }
  }
  void apply(RunOptions& o) const {
    if (root) o.user = "nobody";
  }
  // Lets the binary write into `path`.
  void grant(const std::string& path) const {
    if (!root) return;
    ASSERT_EQ(std::system(("chown -R nobody: '" + path + "'").c_str()), 0);
  }
  // Takes writing into `path` away from the binary, leaving it the binary's
  // own (a backup folder of another user's is refused before any write).
  void deny(const std::string& path) const {
    grant(path);
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
};

TEST(FaultsE2E, FoldersTheProgramMayNotWrite) {
  Unprivileged who;
  if (!who.skip.empty()) GTEST_SKIP() << who.skip;
  for (const bool modsReadOnly : {true, false}) {
    for (const auto& mode : kModes) {
      SCOPED_TRACE(mode.name + (modsReadOnly ? ", read-only mods folder" : ", read-only backup folder"));
      ModWorld w;
      if (who.root && !OthersCanReach(w.ModsDir())) GTEST_SKIP() << "nobody may not walk down to " << w.ModsDir();
      addMods(w);
      fs::create_directories(w.BackupDir());
      who.grant(modsReadOnly ? w.BackupDir() : w.ModsDir());
      who.grant(w.CacheDir());  // a cache folder of someone else's is not read
      who.deny(modsReadOnly ? w.ModsDir() : w.BackupDir());
      const auto before = Snapshot(w.ModsDir());
      RunOptions o = options(w, mode);
      who.apply(o);
      RunResult r = RunProgram(o);
      expectNothingReplaced(r, w, before, "Permission denied");
      EXPECT_EQ(Entries(w.BackupDir()), Names{});
    }
  }
}

#endif

TEST(FaultsE2E, BackupFolderThatIsAFileStopsTheBackup) {
  for (const auto& mode : kModes) {
    SCOPED_TRACE(mode.name);
    ModWorld w;
    addMods(w);
    WriteFile(w.BackupDir(), "not a folder");
    const auto before = Snapshot(w.ModsDir());
    RunResult r = RunProgram(options(w, mode));
    expectNothingReplaced(r, w, before, "mkdir " + w.BackupDir());
    EXPECT_EQ(ReadFile(w.BackupDir()), "not a folder");
  }
}

TEST(FaultsE2E, MissingBackupFolderIsCreatedWithItsParents) {
  ModWorld w;
  addMods(w);
  const std::string backup = w.Root() + "/deep/er/backups";
  RunOptions o = options(w, kModes[0], {"--backup-path", backup, "-b"});
  RunResult r = RunProgram(o);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(Entries(w.ModsDir()), (Names{"foo_1.2.0.zip", "gadget_1.1.0.zip"}));
  EXPECT_EQ(Entries(backup), (Names{"foo.zip", "gadget"}));
}

#ifndef _WIN32  // /dev/shm
// A folder of its own in /dev/shm, removed at the end; empty when there is
// no /dev/shm.
struct ShmDir {
  std::string path;
  ShmDir() {
    char name[] = "/dev/shm/tt-faults-XXXXXX";
    if (::mkdtemp(name) != nullptr) path = name;
  }
  ~ShmDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  ShmDir(const ShmDir&) = delete;
  ShmDir& operator=(const ShmDir&) = delete;
};

// A rename can't cross file systems: the mod is copied there and stays in
// place until its new file is in, so a failed download copies nothing back,
// and the mods folder ends as it would on one drive.
TEST(FaultsE2E, BackupFolderOnAnotherFileSystem) {
  ShmDir dir;
  if (dir.path.empty()) GTEST_SKIP() << "no /dev/shm here";
  const char* shm = dir.path.c_str();
  for (const auto& mode : kModes) {
    SCOPED_TRACE(mode.name);
    {
      ModWorld w;
      addMods(w);
      struct stat a {}, b {};
      ASSERT_EQ(::stat(w.ModsDir().c_str(), &a), 0);
      ASSERT_EQ(::stat(shm, &b), 0);
      if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the build tree's file system";
      const auto before = Snapshot(w.ModsDir());
      const std::string backup = std::string(shm) + "/kept-" + mode.name;
      RunResult r = RunProgram(options(w, mode, {"--backup-path", backup, "-b"}));
      ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
      EXPECT_THAT(r.out, Not(HasSubstr("FAIL")));
      EXPECT_EQ(Entries(w.ModsDir()), (Names{"foo_1.2.0.zip", "gadget_1.1.0.zip"}));
      EXPECT_EQ(Snapshot(backup), before) << "the backups are whole copies, and nothing else is left there";
    }
    {
      // The download fails: both mods stay, and their copies go.
      ModWorld w;
      addMods(w, ReleaseSpec::Serve::Cut);
      const auto before = Snapshot(w.ModsDir());
      const std::string backup = std::string(shm) + "/restored-" + mode.name;
      RunResult r = RunProgram(options(w, mode, {"--backup-path", backup}));
      expectNothingReplaced(r, w, before, "Foo");
      EXPECT_EQ(Entries(backup), Names{});
    }
  }
}

// A copy into the backup folder that fails part-way (here: a file size
// limit, as a full drive would) leaves the mod where it was and no partial
// copy behind.
TEST(FaultsE2E, FailedCopyToAnotherFileSystemKeepsTheMod) {
  ShmDir dir;
  if (dir.path.empty()) GTEST_SKIP() << "no /dev/shm here";
  const char* shm = dir.path.c_str();
  ModWorld w;
  w.AddMod({.entry = "gadget", .modid = "gadget", .name = "Gadget", .version = "1.0.0"});
  WriteFile(w.ModsDir() + "/gadget/assets/big.bin", std::string(256 * 1024, 'b'));
  w.AddPage("gadget", "Gadget", {{.version = "1.1.0", .filename = "gadget_1.1.0.zip"}});
  struct stat a {}, b {};
  ASSERT_EQ(::stat(w.ModsDir().c_str(), &a), 0);
  ASSERT_EQ(::stat(shm, &b), 0);
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the build tree's file system";
  const auto before = Snapshot(w.ModsDir());
  const std::string backup = std::string(shm) + "/b";
  RunOptions o = options(w, kModes[0], {"--backup-path", backup});
  o.fileSizeLimit = 64 * 1024;  // room for the journal, not for the mod
  RunResult r = RunProgram(o);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_THAT(r.out, HasSubstr("Gadget@v1.1.0- copy " + w.ModsDir() + "/gadget " + backup + "/gadget: "));
  EXPECT_THAT(r.out, Not(HasSubstr(" - OK")));
  EXPECT_EQ(Snapshot(w.ModsDir()), before);
  EXPECT_EQ(Entries(backup), Names{});
}

#endif

// The folder goes while the release is being fetched, after the mod was
// moved to the backup folder: the mod comes back into a new mods folder.
TEST(FaultsE2E, ModsFolderRemovedDuringTheDownload) {
#ifdef _WIN32
  GTEST_SKIP() << "the open lock file keeps Windows from removing the mods folder during a run";
#endif
  for (const auto& mode : kModes) {
    SCOPED_TRACE(mode.name);
    ModWorld w;
    w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
    w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}});
    LocalServer server;
    const std::string bytes = w.ReleaseBytes("foo_1.2.0.zip");
    const std::string mods = w.ModsDir();
    const std::string backedUp = w.BackupDir() + "/foo.zip";
    server.Handle("/gone/foo_1.2.0.zip", [bytes, mods, backedUp](const httplib::Request&, httplib::Response& res) {
      // The download may start ahead of the backup.
      std::error_code ec;
      for (int i = 0; i < 500 && !fs::exists(backedUp, ec); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      fs::remove_all(mods, ec);
      res.set_content(bytes, "application/zip");
    });
    std::string page = ReadFile(w.CacheDir() + "/foo.json");
    const std::string from = w.URL("/files/foo_1.2.0.zip");
    page.replace(page.find(from), from.size(), server.url("/gone/foo_1.2.0.zip"));
    w.AddPageText("foo", page);
    const auto before = Snapshot(w.ModsDir());

    RunResult r = RunProgram(options(w, mode));
    expectNothingReplaced(r, w, before, "No such file or directory");
    EXPECT_EQ(Entries(w.BackupDir()), Names{});
  }
}

// The folder goes while the program waits for the exclusions: nothing is
// left to replace, and nothing new appears.
TEST(FaultsE2E, ModsFolderRemovedAtThePrompt) {
#ifdef _WIN32
  GTEST_SKIP() << "the open lock file keeps Windows from removing the mods folder during a run";
#endif
  ModWorld w;
  addMods(w);
  RunOptions o = options(w, {"interactive", {}, ""});
  o.keepStdinOpen = true;
  o.whileRunning = [&](Child& child) {
    if (!child.WaitForOutput("=> ")) return;
    fs::remove_all(w.ModsDir());
    child.Send("\n\n");
  };
  RunResult r = RunProgram(o);
  EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_THAT(r.out, HasSubstr(" Foo@v1.2.0- rename " + platform::JoinPath(w.ModsDir(), "foo.zip")));
  EXPECT_THAT(r.out, HasSubstr(" Gadget@v1.1.0- rename " + platform::JoinPath(w.ModsDir(), "gadget")));
  // The downloads started ahead found no folder to write into.
  EXPECT_FALSE(fs::exists(w.ModsDir()));
  EXPECT_EQ(Entries(w.BackupDir()), Names{});
}

}  // namespace
}  // namespace tt::test
