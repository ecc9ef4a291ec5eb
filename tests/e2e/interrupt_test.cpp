// Ctrl-C and termination requests sent to the real binary: while a release
// download is held half-way by the server (the mod already moved to the
// backup folder), and while it waits at a prompt.

// Signals are POSIX; a Windows console event can't be sent to a program
// that has no console, as under a test.
#ifndef _WIN32
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/local_server.hpp"
#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace tt::test {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

// A run on `w` that is typed `input` on a standard input left open, as a
// console's is, so the program waits where a player's would.
RunOptions consoleRun(const ModWorld& w, const std::vector<std::string>& args, const std::string& input) {
  RunOptions o;
  o.args = w.Args(args);
  o.env = w.Env();
  o.stdinMode = StdinMode::Text;
  o.stdinText = input;
  o.keepStdinOpen = true;
  return o;
}

// Answers every release download with half of the file, then holds the
// connection open until the test ends.
struct HoldingServer {
  std::atomic<bool> released{false};
  LocalServer server;
  explicit HoldingServer(std::string bytes) {
    server.Handle("/hold/release.zip", [this, bytes](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(bytes.size(), "application/zip", [this, bytes](size_t, size_t, httplib::DataSink& sink) {
        sink.write(bytes.data(), bytes.size() / 2);
        for (int i = 0; i < 3000 && !released; ++i) std::this_thread::sleep_for(10ms);
        return false;
      });
    });
  }
  ~HoldingServer() { released = true; }
};

// foo.zip at 1.0.0 whose update to 1.2.0 is downloaded from `hold`.
void addHeldUpdate(ModWorld& w, const HoldingServer& hold) {
  w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
  w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}});
  std::string page = ReadFile(w.CacheDir() + "/foo.json");
  const std::string from = w.URL("/files/foo_1.2.0.zip");
  page.replace(page.find(from), from.size(), hold.server.url("/hold/release.zip"));
  w.AddPageText("foo", page);
}

bool hasPartFile(const std::string& dir) {
  for (const auto& name : Entries(dir))
    if (name.starts_with(".") && name.find(".part-") != std::string::npos) return true;
  return false;
}

// Waits (up to 20 s) until a download has begun writing into `dir`.
bool waitForPartFile(const std::string& dir) {
  for (int i = 0; i < 2000; ++i) {
    if (hasPartFile(dir)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Waits (up to 20 s) until the download has begun and the mod it replaces
// is in the backup folder: downloads may start ahead of the backup.
bool waitForReplacement(const ModWorld& w) {
  for (int i = 0; i < 2000; ++i) {
    const Names backups = Entries(w.BackupDir());
    if (hasPartFile(w.ModsDir()) && std::find(backups.begin(), backups.end(), "foo.zip") != backups.end()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(InterruptE2E, SignalDuringDownloadPutsTheModBack) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    int sig;
    std::string failure;  // how the output ends
  };
  const std::vector<Case> cases = {
      {"interactive, Ctrl-C", {"-y"}, "", SIGINT, "\n:: Updating mods...\n Foo@v1.2.0- interrupted\n"},
      {"interactive, terminate", {"-y"}, "", SIGTERM, " Foo@v1.2.0- interrupted\n"},
      {"interactive, hang-up, keep backup", {"-y", "-b"}, "", SIGHUP, " Foo@v1.2.0- interrupted\n"},
      {"simple, Ctrl-C", {"-s"}, "y\n", SIGINT, "Downloading Foo: v1.0.0 => v1.2.0 - FAIL\ninterrupted\n"},
      {"simple, terminate, keep backup", {"-s", "-b"}, "y\n", SIGTERM,
       "Downloading Foo: v1.0.0 => v1.2.0 - FAIL\ninterrupted\n"},
      {"interactive, quit", {"-y"}, "", SIGQUIT, " Foo@v1.2.0- interrupted\n"},
      {"simple, quit", {"-s"}, "y\n", SIGQUIT, "Downloading Foo: v1.0.0 => v1.2.0 - FAIL\ninterrupted\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModWorld w;
    HoldingServer hold(std::string(4096, 'z'));
    addHeldUpdate(w, hold);
    const std::string before = ReadFile(w.ModsDir() + "/foo.zip");

    RunOptions o = consoleRun(w, c.args, c.input);
    bool started = false;
    std::chrono::steady_clock::time_point signalled;
    o.whileRunning = [&](Child& child) {
      started = waitForReplacement(w);
      signalled = std::chrono::steady_clock::now();
      ::kill(child.pid(), c.sig);
    };
    RunResult r = RunProgram(o);
    const auto took = std::chrono::steady_clock::now() - signalled;

    ASSERT_TRUE(started) << r.Describe();
    EXPECT_TRUE(r.ExitedWith(128 + c.sig)) << r.Describe();
    EXPECT_LT(took, 5s) << "the held download was not abandoned";
    EXPECT_TRUE(r.out.ends_with(c.failure)) << r.Describe();
    EXPECT_EQ(Entries(w.ModsDir()), Names{"foo.zip"});
    EXPECT_EQ(ReadFile(w.ModsDir() + "/foo.zip"), before);
    EXPECT_EQ(Entries(w.BackupDir()), Names{});
  }
}

TEST(InterruptE2E, SignalDuringImportLeavesNoPartFile) {
  ModWorld w;
  HoldingServer hold(std::string(4096, 'z'));
  addHeldUpdate(w, hold);
  const std::string before = ReadFile(w.ModsDir() + "/foo.zip");
  WriteFile(w.Root() + "/list.txt", "foo@1.2.0\nfoo@1.2.0\n");

  RunOptions o;
  o.args = w.Args({"--import", w.Root() + "/list.txt"});
  o.env = w.Env();
  bool started = false;
  o.whileRunning = [&](Child& child) {
    started = waitForPartFile(w.ModsDir());
    ::kill(child.pid(), SIGINT);
  };
  RunResult r = RunProgram(o);

  ASSERT_TRUE(started) << r.Describe();
  EXPECT_TRUE(r.ExitedWith(130)) << r.Describe();
  // The second line is never started.
  EXPECT_EQ(r.out, "Downloading Foo@v1.2.0 - FAIL\ninterrupted\n");
  EXPECT_EQ(Entries(w.ModsDir()), Names{"foo.zip"});
  EXPECT_EQ(ReadFile(w.ModsDir() + "/foo.zip"), before);
}

// The mod in flight is not there, the one before it is complete.
TEST(InterruptE2E, SignalDuringAddKeepsWhatIsInstalled) {
  ModWorld w;
  HoldingServer hold(std::string(4096, 'z'));
  addHeldUpdate(w, hold);
  std::filesystem::remove(w.ModsDir() + "/foo.zip");
  w.AddPage("app", "App", {{.version = "1.0.0", .filename = "app.zip", .extra = R"("dependencies": {"foo": "1.0.0"})"}});
  w.AddPage("other", "Other", {{.version = "1.0.0", .filename = "other.zip"}});

  RunOptions o;
  o.args = w.Args({"--add", "app,other"});
  o.env = w.Env();
  bool started = false;
  o.whileRunning = [&](Child& child) {
    // App is in place and the held download of its dependency has begun.
    started = child.WaitForOutput("Downloading Foo@v1.2.0 - ") && waitForPartFile(w.ModsDir());
    ::kill(child.pid(), SIGTERM);
  };
  RunResult r = RunProgram(o);

  ASSERT_TRUE(started) << r.Describe();
  EXPECT_TRUE(r.ExitedWith(128 + SIGTERM)) << r.Describe();
  EXPECT_EQ(r.out, "Downloading App@v1.0.0 - SUCCESS\nDownloading Foo@v1.2.0 - FAIL\ninterrupted\n");
  EXPECT_EQ(Entries(w.ModsDir()), Names{"app.zip"});
  EXPECT_EQ(ReadFile(w.ModsDir() + "/app.zip"), w.ReleaseBytes("app.zip"));
}

// Outside a replacement nothing needs finishing: the process ends at once.
TEST(InterruptE2E, SignalAtAPromptEndsAtOnceAndTouchesNothing) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    std::string prompt;
    int sig;
  };
  const std::vector<Case> cases = {
      {"exclusion prompt", {}, "", "=> ", SIGINT},
      {"final wait", {}, "1\n", "Press any key to exit...", SIGTERM},
      {"simple question", {"-s"}, "", "? [Y/n/a] ", SIGINT},
      {"simple final wait", {"-s"}, "n\n", "Press any key ", SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModWorld w;
    w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
    w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}});
    const std::string before = ReadFile(w.ModsDir() + "/foo.zip");

    RunOptions o = consoleRun(w, c.args, c.input);
    bool prompted = false;
    o.whileRunning = [&](Child& child) {
      prompted = child.WaitForOutput(c.prompt);
      ::kill(child.pid(), c.sig);
    };
    RunResult r = RunProgram(o);

    ASSERT_TRUE(prompted) << r.Describe();
    EXPECT_TRUE(r.ExitedWith(128 + c.sig)) << r.Describe();
    EXPECT_TRUE(r.out.ends_with(c.prompt)) << r.Describe();
    EXPECT_EQ(Entries(w.ModsDir()), Names{"foo.zip"});
    EXPECT_EQ(ReadFile(w.ModsDir() + "/foo.zip"), before);
    EXPECT_EQ(Entries(w.BackupDir()), Names{});
    EXPECT_EQ(w.Requests(), 0);
  }
}

// kill -9 while the server holds the download half-way leaves the mod only
// in the backup folder and a hidden part file; the next run puts it back
// before anything else, then updates as usual.
TEST(InterruptE2E, ARunKilledMidReplacementIsRecoveredAtTheNextStart) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    std::string next;  // how the next run begins
  };
  const std::vector<Case> cases = {
      {"interactive", {"-y"}, "", ":: Restored Foo from an interrupted update\n:: Searching for updates...\n"},
      {"simple", {"-s"}, "a\n", ":: Restored Foo from an interrupted update\nUpdating mods: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModWorld w;
    HoldingServer hold(std::string(4096, 'z'));
    addHeldUpdate(w, hold);

    RunOptions o = consoleRun(w, c.args, c.input);
    bool started = false;
    o.whileRunning = [&](Child& child) {
      started = waitForReplacement(w);
      ::kill(child.pid(), SIGKILL);
    };
    RunResult killed = RunProgram(o);
    ASSERT_TRUE(started) << killed.Describe();
    ASSERT_EQ(killed.signal, SIGKILL);
    // The killed run's lock file stays; it must not block the next run.
    ASSERT_EQ(Entries(w.ModsDir()).size(), 2u) << "only the part file and the lock file";
    ASSERT_TRUE(hasPartFile(w.ModsDir()));
    ASSERT_TRUE(std::filesystem::exists(w.ModsDir() + "/.tanglethorne-lock"));
    if (c.name == "interactive") {
      // The doctor sees what the kill left behind, and changes none of it.
      const Names mods = Entries(w.ModsDir()), backups = Entries(w.BackupDir());
      RunResult doc = w.Run({"--doctor"}, StdinMode::Closed);
      EXPECT_TRUE(doc.ExitedWith(1)) << doc.Describe();
      EXPECT_THAT(doc.out, ::testing::HasSubstr("Foo: its update was interrupted; run an update or an import to "
                                                "finish it\n"));
      EXPECT_THAT(doc.out, ::testing::HasSubstr(": left over from a download that did not finish"));
      EXPECT_TRUE(doc.out.ends_with(":: 2 problems found\n")) << doc.out;
      EXPECT_EQ(Entries(w.ModsDir()), mods);
      EXPECT_EQ(Entries(w.BackupDir()), backups);
    }

    // The release is served whole this time.
    w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}});
    RunOptions again = o;
    again.whileRunning = nullptr;
    again.keepStdinOpen = false;
    RunResult r = RunProgram(again);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_TRUE(r.out.starts_with(c.next)) << r.Describe();
    EXPECT_THAT(r.out, ::testing::HasSubstr("Foo")) << r.Describe();
    EXPECT_EQ(Entries(w.ModsDir()), Names{"foo_1.2.0.zip"}) << r.Describe();
    EXPECT_EQ(ReadFile(w.ModsDir() + "/foo_1.2.0.zip"), w.ReleaseBytes("foo_1.2.0.zip"));
    EXPECT_EQ(Entries(w.BackupDir()), Names{}) << "neither the mod nor the journal is left there";

    // Nothing more to recover: nothing new is printed.
    RunResult third = RunProgram(again);
    EXPECT_THAT(third.out, ::testing::Not(::testing::HasSubstr(":: Restored")));
  }
}

// The reader of the output goes away during a replacement (`| sed q`): the
// replacement is finished, nothing is lost, and the run then ends as a
// closed pipe would have ended it.
TEST(InterruptE2E, AClosedOutputPipeNeverCutsAReplacement) {
  ModWorld w;
  w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
  w.AddMod({.entry = "gadget", .modid = "gadget", .name = "Gadget", .version = "1.0.0"});
  w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}});
  w.AddPage("gadget", "Gadget", {{.version = "1.1.0", .filename = "gadget_1.1.0.zip"}});
  // The reader is surely gone before the first download ends.
  w.Server().SetDelay(300ms);
  RunOptions o;
  o.program = "/bin/bash";
  o.args = {"-c", R"("$0" "$@" | sed '/Updating mods/q'; exit "${PIPESTATUS[0]}")", TT_BINARY_PATH};
  for (const std::string& a : w.Args({"-y"})) o.args.push_back(a);
  o.env = w.Env();
  RunResult r = RunProgram(o);
  EXPECT_TRUE(r.ExitedWith(141)) << r.Describe();
  EXPECT_TRUE(r.out.ends_with(":: Updating mods...\n")) << r.Describe();
  // Foo was being replaced when the pipe closed; Gadget may or may not
  // have been, but is in one piece either way.
  const Names mods = Entries(w.ModsDir());
  EXPECT_TRUE(mods == (Names{"foo_1.2.0.zip", "gadget"}) || mods == (Names{"foo_1.2.0.zip", "gadget_1.1.0.zip"}))
      << ::testing::PrintToString(mods);
  EXPECT_EQ(ReadFile(w.ModsDir() + "/foo_1.2.0.zip"), w.ReleaseBytes("foo_1.2.0.zip"));
  EXPECT_EQ(Entries(w.BackupDir()), Names{});
}

}  // namespace
}  // namespace tt::test
#endif
