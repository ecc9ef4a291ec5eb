// Every stage of a replacement and what each failure leaves behind, once,
// on the step itself; the modes' tests only check how they tell it.

#include "update/replace.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "platform/paths.hpp"
#include "update/recovery.hpp"
#include "update/replace_journal.hpp"
#include "support/mod_world.hpp"
#include "support/services.hpp"
#include "support/small_drive.hpp"

namespace tt::update {
namespace {

using test::Entries;
using test::ModWorld;
using test::ReleaseSpec;

// Writes down the hooks in the order they come, with the error texts.
class Recorder final : public ReplaceObserver {
 public:
  std::function<void()> onDownloadFailed = [] {};
  std::vector<std::string> heard;

  void BackupFailed(const Error&) override { heard.push_back("backup failed"); }
  void Downloading() override { heard.push_back("downloading"); }
  void Downloaded() override { heard.push_back("downloaded"); }
  void DownloadFailed(const Error&) override {
    heard.push_back("download failed");
    onDownloadFailed();
  }
  void RestoreFailed(const Error&) override { heard.push_back("restore failed"); }
  void Removing() override { heard.push_back("removing"); }
  void Removed() override { heard.push_back("removed"); }
  void RemoveFailed(const Error&) override { heard.push_back("remove failed"); }
  void JournalLeft(const Error& err) override {
    heard.push_back("journal left");
    journalError = err.Text();
  }
  std::string journalError;
};

using Heard = std::vector<std::string>;

// Entries of `dir`, a replacement journal shown as "(journal)".
std::vector<std::string> EntriesNamingJournals(const std::string& dir) {
  std::vector<std::string> names = Entries(dir);
  for (std::string& n : names) {
    if (n.starts_with(".tanglethorne-replace-") && n.ends_with(".journal")) n = "(journal)";
  }
  return names;
}

TEST(Replace, EachStageAndWhatItsFailureLeaves) {
  enum class Fault { none, keepBackup, nothingInstalled, backupBlocked, notFound, cut, restoreBlocked };
  struct Case {
    const char* name;
    Fault fault;
    Heard wantHeard;
    std::vector<std::string> wantMods;
    std::vector<std::string> wantBackups;
    const char* wantError;  // its start; nullptr: success
  } cases[] = {
      {"replaced", Fault::none, {"downloading", "downloaded", "removing", "removed"}, {"a_1.1.0.zip"}, {}, nullptr},
      {"backup kept", Fault::keepBackup, {"downloading", "downloaded"}, {"a_1.1.0.zip"}, {"a"}, nullptr},
      {"nothing installed", Fault::nothingInstalled, {"downloading", "downloaded"}, {"a", "a_1.1.0.zip"}, {},
       nullptr},
      {"backup blocked", Fault::backupBlocked, {"backup failed"}, {"a"}, {}, "mkdir "},
      {"release missing", Fault::notFound, {"downloading", "download failed"}, {"a"}, {},
       "Download: status: 404 Not Found"},
      {"release cut short", Fault::cut, {"downloading", "download failed"}, {"a"}, {}, "Get \""},
      // The journal stays: the next start tries again to put the mod back.
      {"restore blocked", Fault::restoreBlocked, {"downloading", "download failed", "restore failed"}, {"a"},
       {"(journal)", "a"},
       "Download: status: 404 Not Found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModWorld w;
    w.AddMod({.entry = "a", .modid = "a", .name = "A", .version = "1.0.0"});
    ReleaseSpec::Serve serve = ReleaseSpec::Serve::File;
    if (c.fault == Fault::notFound || c.fault == Fault::restoreBlocked) serve = ReleaseSpec::Serve::NotFound;
    if (c.fault == Fault::cut) serve = ReleaseSpec::Serve::Cut;
    w.AddPage("a", "A", {{.version = "1.1.0", .filename = "a_1.1.0.zip", .serve = serve}});
    if (c.fault == Fault::backupBlocked) test::WriteFile(w.BackupDir(), "a file where the backup folder should be");

    config::Settings s = w.Settings();
    s.KeepBackup = c.fault == Fault::keepBackup;
    test::TestServices services(s);
    Update u{.Name = "A", .URL = w.URL("/files/a_1.1.0.zip"), .Version = base::SemVer("v1.1.0"),
             .Filename = "a_1.1.0.zip", .ModID = "a"};
    installed::Manifest m;
    m.Path = w.ModsDir() + "/a";
    m.Name = "A";
    Recorder heard;
    if (c.fault == Fault::restoreBlocked) {
      heard.onDownloadFailed = [&] { test::WriteFile(w.ModsDir() + "/a/other.txt", "squatter"); };
    }

    Status st = Replace(services, c.fault == Fault::nothingInstalled ? nullptr : &m, u, heard);
    if (c.wantError == nullptr) {
      EXPECT_TRUE(st.has_value()) << st.error().Text();
    } else {
      ASSERT_FALSE(st.has_value());
      EXPECT_TRUE(st.error().Text().starts_with(c.wantError)) << st.error().Text();
    }
    EXPECT_EQ(heard.heard, c.wantHeard);
    EXPECT_EQ(Entries(w.ModsDir()), c.wantMods);
    EXPECT_EQ(EntriesNamingJournals(w.BackupDir()), c.wantBackups);
    if (c.wantError == nullptr) {
      EXPECT_EQ(test::ReadFile(w.ModsDir() + "/a_1.1.0.zip"), w.ReleaseBytes("a_1.1.0.zip"));
    } else if (c.fault != Fault::restoreBlocked) {
      EXPECT_EQ(test::ReadFile(w.ModsDir() + "/a/assets/readme.txt"), "folder mod a\n");
    }
  }
}

// Two mods folders may share a backup folder. A killed run on the other
// folder left its mod there, with the journal that puts it back: a
// replacement here of a mod of the same file name must not put its own
// backup in its place, or the other folder's next start would get this
// folder's file, and its own would be gone.
TEST(Replace, NeverTakesTheBackupAnotherReplacementStillNeeds) {
  ModWorld w;
  w.AddMod({.entry = "a", .modid = "a", .name = "A", .version = "1.0.0"});
  w.AddPage("a", "A", {{.version = "1.1.0", .filename = "a_1.1.0.zip"}});
  const std::string other = w.Root() + "/OtherMods";
  test::WriteFile(other + "/a/modinfo.json", "the other folder's a");
  ReplacementJournal killed;
  ASSERT_TRUE(killed.Begin(w.BackupDir(), other + "/a", "A", "a_1.1.0.zip"));
  std::filesystem::rename(other + "/a", w.BackupDir() + "/a");

  config::Settings s = w.Settings();
  s.KeepBackup = true;
  test::TestServices services(s);
  Update u{.Name = "A", .URL = w.URL("/files/a_1.1.0.zip"), .Version = base::SemVer("v1.1.0"),
           .Filename = "a_1.1.0.zip", .ModID = "a"};
  installed::Manifest m;
  m.Path = w.ModsDir() + "/a";
  m.Name = "A";
  Recorder heard;
  Status st = Replace(services, &m, u, heard);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Text().starts_with(platform::JoinPath(w.BackupDir(), "a") +
                                            " is kept for an unfinished replacement"))
      << st.error().Text();
  EXPECT_EQ(heard.heard, Heard{"backup failed"});
  EXPECT_EQ(Entries(w.ModsDir()), std::vector<std::string>{"a"});
  EXPECT_EQ(EntriesNamingJournals(w.BackupDir()), (std::vector<std::string>{"(journal)", "a"}));

  // The other folder's next start gets its own mod back.
  std::ostringstream out, err;
  RecoverInterruptedReplacements(other, w.BackupDir(), out, err);
  EXPECT_EQ(out.str(), ":: Restored A from an interrupted update\n");
  EXPECT_EQ(test::ReadFile(other + "/a/modinfo.json"), "the other folder's a");
  EXPECT_EQ(test::ReadFile(w.ModsDir() + "/a/assets/readme.txt"), "folder mod a\n");
}

// With the backup folder on another drive the mod is copied there and stays
// in the mods folder until the new file is in place, so a failed download
// has nothing to copy back: only the copy goes.
TEST(Replace, AcrossDrivesTheOldModStaysUntilTheNewIsInPlace) {
  struct Case {
    const char* name;
    const char* entry;    // the installed mod
    const char* release;  // the new file's name
    ReleaseSpec::Serve serve;
    bool keepBackup;
    Heard wantHeard;
    std::vector<std::string> wantMods;
    std::vector<std::string> wantBackups;
  } cases[] = {
      {"replaced", "a", "a_1.1.0.zip", ReleaseSpec::Serve::File, false,
       {"downloading", "downloaded", "removing", "removed"}, {"a_1.1.0.zip"}, {}},
      {"backup kept", "a", "a_1.1.0.zip", ReleaseSpec::Serve::File, true, {"downloading", "downloaded"},
       {"a_1.1.0.zip"}, {"a"}},
      {"same name", "a.zip", "a.zip", ReleaseSpec::Serve::File, false,
       {"downloading", "downloaded", "removing", "removed"}, {"a.zip"}, {}},
      {"release missing", "a", "a_1.1.0.zip", ReleaseSpec::Serve::NotFound, false, {"downloading", "download failed"},
       {"a"}, {}},
      {"release cut short", "a.zip", "a_1.1.0.zip", ReleaseSpec::Serve::Cut, true, {"downloading", "download failed"},
       {"a.zip"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModWorld w;
    test::SmallDrive drive(w.Root() + "/other-drive", 4 << 20);
    if (!drive.skip().empty()) GTEST_SKIP() << drive.skip();
    w.AddMod({.entry = c.entry, .modid = "a", .name = "A", .version = "1.0.0"});
    w.AddPage("a", "A", {{.version = "1.1.0", .filename = c.release, .serve = c.serve}});
    const std::string mods = w.ModsDir(), backups = drive.path() + "/ModBackups";
    const std::string old = test::ReadFile(mods + "/" + c.entry + (std::string(c.entry) == "a" ? "/modinfo.json" : ""));

    config::Settings s = w.Settings();
    s.BackupPath = backups;
    s.KeepBackup = c.keepBackup;
    test::TestServices services(s);
    Update u{.Name = "A", .URL = w.URL(std::string("/files/") + c.release), .Version = base::SemVer("v1.1.0"),
             .Filename = c.release, .ModID = "a"};
    installed::Manifest m;
    m.Path = mods + "/" + c.entry;
    m.Name = "A";
    Recorder heard;
    std::vector<std::string> modsAtFetch, backupsAtFetch;
    Status st = Replace(services, &m, u, heard, [&]() -> Result<FetchedRelease> {
      modsAtFetch = Entries(mods);
      backupsAtFetch = EntriesNamingJournals(backups);
      return Fetch(services, u);
    });
    EXPECT_EQ(st.has_value(), c.serve == ReleaseSpec::Serve::File);
    EXPECT_EQ(modsAtFetch, (std::vector<std::string>{c.entry})) << "the old mod is still in its place";
    EXPECT_EQ(backupsAtFetch, (std::vector<std::string>{"(journal)", c.entry}));
    EXPECT_EQ(heard.heard, c.wantHeard);
    EXPECT_EQ(Entries(mods), c.wantMods);
    EXPECT_EQ(EntriesNamingJournals(backups), c.wantBackups);
    if (c.serve == ReleaseSpec::Serve::File) {
      EXPECT_EQ(test::ReadFile(mods + "/" + c.release), w.ReleaseBytes(c.release));
    } else {
      EXPECT_EQ(m.Path, mods + "/" + c.entry);
      EXPECT_EQ(test::ReadFile(m.Path + (std::string(c.entry) == "a" ? "/modinfo.json" : "")), old);
    }
  }
}

#ifdef __linux__
// Sets or clears the append-only flag of `folder`: entries can be made in it
// and files in it written, but none removed, not even by root. False where
// the file system or the process's rights don't allow it.
bool SetAppendOnly(const std::string& folder, bool on) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return ok;
}

// A journal that can't be removed is told, and the next start does not take
// the finished update for an interrupted one (the old mod stays in the
// backup folder, the new release in its place: the state of a run killed
// just before the journal went).
TEST(Replace, AJournalThatCantBeRemovedIsToldAndNotFinishedAgain) {
  ModWorld w;
  w.AddMod({.entry = "a", .modid = "a", .name = "A", .version = "1.0.0"});
  w.AddPage("a", "A", {{.version = "1.1.0", .filename = "a_1.1.0.zip"}});
  config::Settings s = w.Settings();
  s.KeepBackup = true;
  test::TestServices services(s);
  Update u{.Name = "A", .URL = w.URL("/files/a_1.1.0.zip"), .Version = base::SemVer("v1.1.0"),
           .Filename = "a_1.1.0.zip", .ModID = "a"};
  installed::Manifest m;
  m.Path = w.ModsDir() + "/a";
  m.Name = "A";
  Recorder heard;
  bool locked = false;
  struct Unlock {
    const std::string& folder;
    bool& locked;
    ~Unlock() {
      if (locked) SetAppendOnly(folder, false);
    }
  } unlock{w.BackupDir(), locked};
  Status st = Replace(services, &m, u, heard, [&]() -> Result<FetchedRelease> {
    Result<FetchedRelease> fetched = Fetch(services, u);
    locked = SetAppendOnly(w.BackupDir(), true);
    return fetched;
  });
  if (!locked) GTEST_SKIP() << "no append-only folders here";
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().Text().starts_with("remove " + w.BackupDir() + "/.tanglethorne-replace-"))
      << st.error().Text();
  EXPECT_EQ(heard.heard, (Heard{"downloading", "downloaded", "journal left"}));
  EXPECT_EQ(heard.journalError, st.error().Text());
  EXPECT_EQ(EntriesNamingJournals(w.BackupDir()), (std::vector<std::string>{"(journal)", "a"}));
  ASSERT_TRUE(SetAppendOnly(w.BackupDir(), false));
  locked = false;

  std::ostringstream out, err;
  RecoverInterruptedReplacements(w.ModsDir(), w.BackupDir(), out, err);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(Entries(w.ModsDir()), (std::vector<std::string>{"a_1.1.0.zip"}));
  EXPECT_EQ(Entries(w.BackupDir()), (std::vector<std::string>{"a"}));
}
#endif

}  // namespace
}  // namespace tt::update
