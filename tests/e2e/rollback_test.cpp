// The run history and --rollback on the real binary: updates and imports
// recorded in the state folder, then undone, with the mods folder compared
// byte for byte with what it held before.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#endif
#include <algorithm>
#include <filesystem>
#include <regex>
#include <thread>

#include "platform/paths.hpp"
#include "support/local_server.hpp"
#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace tt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Names = std::vector<std::string>;
using Folder = std::map<std::string, std::string>;  // file name -> bytes

Folder snapshot(const std::string& dir) {
  Folder out;
  for (const std::string& name : Entries(dir)) out[name] = ReadFile(dir + "/" + name);
  return out;
}

std::string historyFile(const ModWorld& w) { return w.Root() + "/home/.local/state/Tanglethorne/history.jsonl"; }

// Foo (foo.zip 1.0.0 -> foo_1.2.0.zip) and Bar (bar.zip 1.0.0 -> bar.zip
// 2.0.0, the same file name), both installed as the server's own old files,
// so that a download of the old version gives the same bytes back.
struct World {
  ModWorld w;
  explicit World(bool barSameName = true) {
    w.AddPage("foo", "Foo", {{.version = "1.0.0", .filename = "foo.zip"}});
    w.AddMod({.entry = "foo.zip", .rawFile = w.ReleaseBytes("foo.zip")});
    if (barSameName) {
      w.AddMod({.entry = "bar.zip", .modid = "bar", .name = "Bar", .version = "1.0.0"});
      w.AddPage("bar", "Bar", {{.version = "2.0.0", .filename = "bar.zip"}});
    }
    w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}, {.version = "1.0.0", .filename = "foo.zip"}});
  }
};

TEST(RollbackE2E, AnUpdateRolledBackLeavesExactlyTheOldFiles) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool sameName;  // Bar keeps its file name, which only a kept backup can give back
    std::string lines;
    Names backupsAfter;
  };
  const std::vector<Case> cases = {
      {"backups kept", {"-b"}, true,
       " Foo@v1.0.0 - OK\n Bar@v1.0.0 - OK\n:: 2 put back, 0 removed, 0 already as before, 0 left as they are, 0 failed.\n",
       {"bar.zip", "foo.zip", "foo_1.2.0.zip"}},
      {"downloaded", {}, false,
       " Foo@v1.0.0 - OK\n:: 1 put back, 0 removed, 0 already as before, 0 left as they are, 0 failed.\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world(c.sameName);
    ModWorld& w = world.w;
    const Folder before = snapshot(w.ModsDir());
    std::vector<std::string> update = c.args;
    update.push_back("-y");
    RunResult up = w.Run(update, StdinMode::Closed);
    ASSERT_TRUE(up.ExitedWith(0)) << up.Describe();
    ASSERT_NE(snapshot(w.ModsDir()), before);

    std::vector<std::string> back = c.args;
    back.push_back("--rollback");
    RunResult r = w.Run(back, StdinMode::Closed);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_THAT(r.out, ::testing::StartsWith(":: Rolling back the update of "));
    EXPECT_THAT(r.out, ::testing::EndsWith(c.lines));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(snapshot(w.ModsDir()), before);
    EXPECT_EQ(Entries(w.BackupDir()), c.backupsAfter);

    RunResult h = w.Run({"--history"}, StdinMode::Closed);
    ASSERT_TRUE(h.ExitedWith(0)) << h.Describe();
    EXPECT_THAT(h.out, HasSubstr(" rollback of "));
    EXPECT_THAT(h.out, HasSubstr(" update: " + std::string(c.sameName ? "2" : "1") + " updated, 0 installed, 0 failed, rolled back\n"));
    EXPECT_THAT(h.out, HasSubstr(" Foo v1.0.0 -> v1.2.0\n"));
    EXPECT_THAT(h.out, HasSubstr(" Foo v1.2.0 -> v1.0.0\n"));

    RunResult again = w.Run({"--rollback"}, StdinMode::Closed);
    EXPECT_TRUE(again.ExitedWith(1)) << again.Describe();
    EXPECT_EQ(again.out, "Nothing to roll back for " + w.ModsDir() + "\n");
  }
}

// The mods folder's name is a text from outside like any file name: a line
// break in it never starts a line of its own.
TEST(RollbackE2E, AModsFolderWithALineBreakStaysOnOneLine) {
#ifdef _WIN32
  GTEST_SKIP() << "no line breaks in Windows names";
#else
  World world;
  ModWorld& w = world.w;
  const std::string odd = platform::JoinPath(w.Root(), "Mods\nx");
  const std::string shown = platform::JoinPath(w.Root(), "Mods\xEF\xBF\xBDx");
  RunResult history = RunTanglethorne({"--history", "--mod-path", odd}, w.Env());
  ASSERT_TRUE(history.ExitedWith(0)) << history.Describe();
  EXPECT_EQ(history.out, "No runs recorded for " + shown + "\n");
  RunResult rollback = RunTanglethorne({"--rollback", "--mod-path", odd}, w.Env());
  ASSERT_TRUE(rollback.ExitedWith(1)) << rollback.Describe();
  EXPECT_EQ(rollback.out, "Nothing to roll back for " + shown + "\n");
#endif
}

// A file name with a line break, of the mod and of the backup folder, is
// printed on one line by the rollback too: what it would put back from where,
// and why it can't.
TEST(RollbackE2E, OddNamesInTheRunStayOnOneLine) {
#ifdef _WIN32
  GTEST_SKIP() << "no line breaks in Windows names";
#else
  World world;
  ModWorld& w = world.w;
  fs::rename(platform::ToPath(platform::JoinPath(w.ModsDir(), "foo.zip")),
             platform::ToPath(platform::JoinPath(w.ModsDir(), "fo\no.zip")));
  const std::string backups = platform::JoinPath(w.Root(), "Back\nups");
  const std::vector<std::string> folders = {"--mod-path", w.ModsDir(), "--backup-path", backups};
  auto run = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = folders;
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTanglethorne(args, w.Env());
  };
  ASSERT_TRUE(run({"-y", "-b"}).ExitedWith(0));
  RunResult dry = run({"--rollback", "--dry-run"});
  EXPECT_THAT(dry.out, HasSubstr(" Foo@v1.0.0 - would be put back from " + platform::JoinPath(w.Root(), "Back\xEF\xBF\xBDups") +
                                 "/fo\xEF\xBF\xBDo.zip\n"));
  RunResult r = run({"--rollback"});
  EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
  EXPECT_THAT(r.out, HasSubstr(" Foo@v1.0.0- Download: invalid file name \"fo\xEF\xBF\xBDo.zip\"\n"));
#endif
}

// The same mods folder reached through a link is the same folder: its runs
// are listed and undone whichever way it was named.
TEST(RollbackE2E, TheModsFolderThroughALinkIsTheSameFolder) {
#ifdef _WIN32
  GTEST_SKIP() << "links need privileges on Windows";
#else
  World world;
  ModWorld& w = world.w;
  const std::string link = platform::JoinPath(w.Root(), "ModsLink");
  fs::create_directory_symlink(platform::ToPath(w.ModsDir()), platform::ToPath(link));
  const Folder before = snapshot(w.ModsDir());
  RunResult up = RunTanglethorne({"--mod-path", link, "--backup-path", w.BackupDir(), "-y", "-b"}, w.Env());
  ASSERT_TRUE(up.ExitedWith(0)) << up.Describe();
  RunResult h = w.Run({"--history"}, StdinMode::Closed);
  ASSERT_TRUE(h.ExitedWith(0)) << h.Describe();
  EXPECT_THAT(h.out, HasSubstr(" update: 2 updated, 0 installed, 0 failed\n"));
  RunResult r = w.Run({"--rollback", "-b"}, StdinMode::Closed);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(snapshot(w.ModsDir()), before);
#endif
}

TEST(RollbackE2E, HistoryListsRunsNewestFirstAndADryRunChangesNothing) {
  World world;
  ModWorld& w = world.w;
  RunResult empty = w.Run({"--history"}, StdinMode::Closed);
  ASSERT_TRUE(empty.ExitedWith(0)) << empty.Describe();
  EXPECT_EQ(empty.out, "No runs recorded for " + w.ModsDir() + "\n");
  // A dry run records nothing.
  ASSERT_TRUE(w.Run({"-y", "--dry-run"}, StdinMode::Closed).ExitedWith(0));
  EXPECT_FALSE(fs::exists(historyFile(w)));

  ASSERT_TRUE(w.Run({"-y", "-b"}, StdinMode::Closed).ExitedWith(0));
  RunResult h = w.Run({"--history"}, StdinMode::Closed);
  ASSERT_TRUE(h.ExitedWith(0)) << h.Describe();
  EXPECT_TRUE(std::regex_match(h.out, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z update: 2 updated, 0 installed, "
                                                "0 failed\n Bar v1\\.0\\.0 -> v2\\.0\\.0\n Foo v1\\.0\\.0 -> v1\\.2\\.0\n")))
      << h.out;
  // Another mods folder has a history of its own.
  const std::string elsewhere = platform::JoinPath(w.Root(), "Other");
  RunResult other = RunTanglethorne({"--history", "--mod-path", elsewhere}, w.Env());
  EXPECT_EQ(other.out, "No runs recorded for " + elsewhere + "\n");

  const Folder mods = snapshot(w.ModsDir()), backups = snapshot(w.BackupDir());
  const std::string history = ReadFile(historyFile(w));
  RunResult dry = w.Run({"--rollback", "--dry-run"}, StdinMode::Closed);
  ASSERT_TRUE(dry.ExitedWith(0)) << dry.Describe();
  EXPECT_THAT(dry.out, HasSubstr(" Bar@v1.0.0 - would be put back from " + platform::JoinPath(w.BackupDir(), "bar.zip") + "\n"));
  EXPECT_THAT(dry.out, HasSubstr(" Foo@v1.0.0 - would be put back from " + platform::JoinPath(w.BackupDir(), "foo.zip") + "\n"));
  EXPECT_EQ(snapshot(w.ModsDir()), mods);
  EXPECT_EQ(snapshot(w.BackupDir()), backups);
  EXPECT_EQ(ReadFile(historyFile(w)), history);
}

// A mod the player changed after the run stays; the others go back. A
// failing download puts the newer file back, and the run stays to be
// finished by the next rollback.
TEST(RollbackE2E, ChangedModsAreLeftAndFailedOnesFinishedLater) {
  World world(false);
  ModWorld& w = world.w;
  w.AddMod({.entry = "qux.zip", .modid = "qux", .name = "Qux", .version = "1.0.0"});
  w.AddPage("qux", "Qux", {{.version = "1.1.0", .filename = "qux_1.1.0.zip"}});
  ASSERT_TRUE(w.Run({"-y"}, StdinMode::Closed).ExitedWith(0));
  // The old Foo is not to be had for now; Qux is changed by hand.
  w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"},
                           {.version = "1.0.0", .filename = "foo.zip", .serve = ReleaseSpec::Serve::NotFound}});
  fs::remove(w.ModsDir() + "/qux_1.1.0.zip");
  w.AddMod({.entry = "qux_1.3.0.zip", .modid = "qux", .name = "Qux", .version = "1.3.0"});
  const Folder changed = snapshot(w.ModsDir());

  RunResult r = w.Run({"--rollback"}, StdinMode::Closed);
  EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
  EXPECT_THAT(r.out, HasSubstr(" Qux@v1.1.0 - left as it is: qux_1.1.0.zip is gone\n"));
  EXPECT_THAT(r.out, HasSubstr(" Foo@v1.0.0- Download: status: 404 Not Found\n"));
  EXPECT_THAT(r.out, ::testing::EndsWith(":: 0 put back, 0 removed, 0 already as before, 1 left as they are, 1 failed.\n"));
  EXPECT_EQ(snapshot(w.ModsDir()), changed);

  w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}, {.version = "1.0.0", .filename = "foo.zip"}});
  RunResult again = w.Run({"--rollback"}, StdinMode::Closed);
  EXPECT_TRUE(again.ExitedWith(1)) << again.Describe();
  EXPECT_THAT(again.out, HasSubstr(" Foo@v1.0.0 - OK\n"));
  EXPECT_EQ(ReadFile(w.ModsDir() + "/foo.zip"), w.ReleaseBytes("foo.zip"));
  EXPECT_FALSE(fs::exists(w.ModsDir() + "/foo_1.2.0.zip"));
  // Nothing failed, so that run is done with.
  RunResult none = w.Run({"--rollback"}, StdinMode::Closed);
  EXPECT_TRUE(none.ExitedWith(1));
  EXPECT_THAT(none.out, HasSubstr("Nothing to roll back"));
}

// A folder mod can't come back as a folder from a release file: its old
// version is downloaded under the release file's own name.
TEST(RollbackE2E, AFolderModComesBackAsItsOldRelease) {
  ModWorld w;
  w.AddMod({.entry = "gadget", .modid = "gadget", .name = "Gadget", .version = "1.0.0"});
  w.AddPage("gadget", "Gadget", {{.version = "1.1.0", .filename = "gadget_1.1.0.zip"},
                                 {.version = "1.0.0", .filename = "gadget_1.0.0.zip"}});
  ASSERT_TRUE(w.Run({"-y", "-b"}, StdinMode::Closed).ExitedWith(0));
  RunResult r = w.Run({"--rollback"}, StdinMode::Closed);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_THAT(r.out, HasSubstr(" Gadget@v1.0.0 - OK\n"));
  EXPECT_EQ(Entries(w.ModsDir()), Names{"gadget_1.0.0.zip"});
  EXPECT_EQ(ReadFile(w.ModsDir() + "/gadget_1.0.0.zip"), w.ReleaseBytes("gadget_1.0.0.zip"));
  EXPECT_EQ(Entries(w.BackupDir()), Names{"gadget"});
}

// A backup folder given relative is recorded absolute: a rollback started
// elsewhere still finds the old file (Bar's old version is to be had from
// nowhere else).
TEST(RollbackE2E, KeptBackupsAreFoundFromAnotherFolder) {
  World world;
  ModWorld& w = world.w;
  const Folder before = snapshot(w.ModsDir());
  RunResult up = RunTanglethorne({"-m", w.ModsDir(), "--backup-path", "kept", "-b", "-y"}, w.Env(), w.Root());
  ASSERT_TRUE(up.ExitedWith(0)) << up.Describe();
  RunResult r = RunTanglethorne({"-m", w.ModsDir(), "--rollback"}, w.Env(), w.Root() + "/home");
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(snapshot(w.ModsDir()), before);
}

TEST(RollbackE2E, TwoRollbacksUndoTwoRuns) {
  ModWorld w;
  w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
  const Folder first = snapshot(w.ModsDir());
  w.AddPage("foo", "Foo", {{.version = "1.1.0", .filename = "foo_1.1.0.zip"}});
  ASSERT_TRUE(w.Run({"-y", "-b"}, StdinMode::Closed).ExitedWith(0));
  const Folder second = snapshot(w.ModsDir());
  w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}});
  ASSERT_TRUE(w.Run({"-y", "-b"}, StdinMode::Closed).ExitedWith(0));

  RunResult one = w.Run({"--rollback", "-b"}, StdinMode::Closed);
  ASSERT_TRUE(one.ExitedWith(0)) << one.Describe();
  EXPECT_EQ(snapshot(w.ModsDir()), second);
  RunResult two = w.Run({"--rollback", "-b"}, StdinMode::Closed);
  ASSERT_TRUE(two.ExitedWith(0)) << two.Describe();
  EXPECT_EQ(snapshot(w.ModsDir()), first);
  EXPECT_TRUE(w.Run({"--rollback"}, StdinMode::Closed).ExitedWith(1));
}

TEST(RollbackE2E, AnImportRolledBackLeavesTheFolderAsBefore) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "-b" : "no backups");
    ModWorld w;
    w.AddMod({.entry = "qux.zip", .modid = "qux", .name = "Qux", .version = "1.0.0"});
    w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}});
    const Folder before = snapshot(w.ModsDir());
    WriteFile(w.Root() + "/list.txt", "foo@1.2.0\n");
    // The import downloads even in a dry run, and records it then too.
    std::vector<std::string> import = {"--import", w.Root() + "/list.txt"};
    if (keep) import.push_back("--dry-run");
    ASSERT_TRUE(w.Run(import, StdinMode::Closed).ExitedWith(0));
    ASSERT_NE(snapshot(w.ModsDir()), before);

    std::vector<std::string> args = {"--rollback"};
    if (keep) args.push_back("-b");
    RunResult r = w.Run(args, StdinMode::Closed);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_THAT(r.out, HasSubstr(":: Rolling back the import of "));
    EXPECT_THAT(r.out, HasSubstr(" Foo@v1.2.0 - removed\n"));
    EXPECT_EQ(snapshot(w.ModsDir()), before);
    EXPECT_EQ(Entries(w.BackupDir()), keep ? Names{"foo_1.2.0.zip"} : Names{});
  }
}

TEST(RollbackE2E, AHistoryThatCannotBeWrittenIsOneLineAndNoFailure) {
  World world;
  ModWorld& w = world.w;
  fs::create_directories(w.Root() + "/home/.local/state");
  WriteFile(w.Root() + "/home/.local/state/Tanglethorne", "not a folder");
  RunResult r = w.Run({"-y"}, StdinMode::Closed);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_THAT(r.out, HasSubstr(" Bar@v2.0.0 - OK\n Foo@v1.2.0 - OK\n"));
  EXPECT_TRUE(r.err.starts_with("Could not write the run history: ")) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

#ifndef _WIN32  // signals
// Answers Foo's download with half the file, then holds it until released.
struct HoldingServer {
  std::atomic<bool> released{false};
  LocalServer server;
  explicit HoldingServer(std::string bytes) {
    server.Handle("/hold/foo.zip", [this, bytes](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(bytes.size(), "application/zip", [this, bytes](size_t, size_t, httplib::DataSink& sink) {
        sink.write(bytes.data(), bytes.size() / 2);
        for (int i = 0; i < 3000 && !released; ++i) std::this_thread::sleep_for(10ms);
        return false;
      });
    });
  }
  ~HoldingServer() { released = true; }
};

bool hasPartFile(const std::string& dir) {
  for (const auto& name : Entries(dir))
    if (name.starts_with(".") && name.find(".part-") != std::string::npos) return true;
  return false;
}

// Killed half-way (kill -9: the next start puts the newer file back first)
// or stopped by Ctrl-C (the newer file goes back at once, the rollback is
// recorded cut short and marks nothing): the next rollback finishes it.
TEST(RollbackE2E, ARollbackCutShortIsFinishedByTheNextOne) {
  struct Case {
    int sig;
    int status;  // -1: ended by the signal
    std::string next;
  };
  const std::vector<Case> cases = {
      {SIGKILL, -1, ":: Restored Foo from an interrupted update\n:: Rolling back the update of "},
      {SIGINT, 130, ":: Rolling back the update of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    World world(false);
    ModWorld& w = world.w;
    const Folder before = snapshot(w.ModsDir());
    ASSERT_TRUE(w.Run({"-y"}, StdinMode::Closed).ExitedWith(0));

    HoldingServer hold(std::string(4096, 'z'));
    std::string page = ReadFile(w.CacheDir() + "/foo.json");
    const std::string from = w.URL("/files/foo.zip");
    page.replace(page.find(from), from.size(), hold.server.url("/hold/foo.zip"));
    w.AddPageText("foo", page);
    RunOptions o;
    o.args = w.Args({"--rollback"});
    o.env = w.Env();
    bool started = false;
    o.whileRunning = [&](Child& child) {
      for (int i = 0; i < 2000 && !started; ++i) {
        started = hasPartFile(w.ModsDir()) && fs::exists(w.BackupDir() + "/foo_1.2.0.zip");
        if (!started) std::this_thread::sleep_for(10ms);
      }
      ::kill(child.pid(), c.sig);
    };
    RunResult cut = RunProgram(o);
    ASSERT_TRUE(started) << cut.Describe();
    if (c.status < 0) {
      ASSERT_EQ(cut.signal, c.sig) << cut.Describe();
    } else {
      ASSERT_TRUE(cut.ExitedWith(c.status)) << cut.Describe();
      EXPECT_THAT(cut.out, HasSubstr(" Foo@v1.0.0- interrupted\n"));
      EXPECT_TRUE(fs::exists(w.ModsDir() + "/foo_1.2.0.zip"));
      RunResult h = w.Run({"--history"}, StdinMode::Closed);
      EXPECT_THAT(h.out, HasSubstr(": 0 put back, 0 removed, 1 failed, cut short\n")) << h.out;
    }

    w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}, {.version = "1.0.0", .filename = "foo.zip"}});
    RunResult r = w.Run({"--rollback"}, StdinMode::Closed);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_THAT(r.out, ::testing::StartsWith(c.next));
    EXPECT_THAT(r.out, HasSubstr(" Foo@v1.0.0 - OK\n"));
    EXPECT_EQ(snapshot(w.ModsDir()), before);
  }
}

// A run ended by Ctrl-C still records the mods it finished: at the simple
// mode's question (no replacement running, so the process ends at once with
// the record written before the question), and while the interactive mode's
// next download is held (Bar done, Foo put back; marked cut short).
TEST(RollbackE2E, ARunCutShortRecordsWhatItFinished) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string waitFor;
    std::string recorded;
  };
  const std::vector<Case> cases = {
      {"simple at a question", {"-s", "-b"}, "Update Foo: ",
       " update: 1 updated, 0 installed, 0 failed\n Bar v1.0.0 -> v2.0.0\n"},
      // Foo's name is printed once its replacement has begun.
      {"interactive downloading", {"-y", "-b"}, " Bar@v2.0.0 - OK\n Foo@v1.2.0",
       " update: 1 updated, 0 installed, 1 failed, cut short\n Bar v1.0.0 -> v2.0.0\n"
       " Foo v1.0.0 -> v1.2.0 - failed: interrupted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    ModWorld& w = world.w;
    HoldingServer hold(w.ReleaseBytes("foo_1.2.0.zip"));
    std::string page = ReadFile(w.CacheDir() + "/foo.json");
    const std::string from = w.URL("/files/foo_1.2.0.zip");
    page.replace(page.find(from), from.size(), hold.server.url("/hold/foo.zip"));
    w.AddPageText("foo", page);
    const Folder before = snapshot(w.ModsDir());
    RunOptions o;
    o.args = w.Args(c.args);
    o.env = w.Env();
    o.stdinMode = StdinMode::Text;
    o.stdinText = "y\n";
    o.keepStdinOpen = true;
    o.whileRunning = [&](Child& child) {
      if (!child.WaitForOutput(c.waitFor)) return;
      if (c.name.starts_with("interactive")) {
        for (int i = 0; i < 2000 && !hasPartFile(w.ModsDir()); ++i) std::this_thread::sleep_for(10ms);
      }
      ::kill(child.pid(), SIGINT);
    };
    RunResult cut = RunProgram(o);
    ASSERT_TRUE(cut.ExitedWith(130)) << cut.Describe();
    RunResult h = w.Run({"--history"}, StdinMode::Closed);
    EXPECT_THAT(h.out, HasSubstr(c.recorded)) << h.Describe();
    // What it finished can be undone.
    RunResult r = w.Run({"--rollback", "-b"}, StdinMode::Closed);
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(snapshot(w.ModsDir()), before);
  }
}
#endif  // _WIN32

}  // namespace
}  // namespace tt::test
