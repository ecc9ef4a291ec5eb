// Two real runs on one mods folder: the first holds the folder's lock for
// its whole run, every other run that would change the folder is refused at
// once, and the ones that only read it run beside it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace tt::test {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

bool hasJournal(const std::string& dir) {
  for (const auto& name : Entries(dir))
    if (name.starts_with(".tanglethorne-replace-")) return true;
  return false;
}

// Waits (up to 20 s) until a replacement is half-way: its journal written,
// the old mod in the backup folder.
bool waitForJournal(const ModWorld& w) {
  for (int i = 0; i < 2000; ++i) {
    if (hasJournal(w.BackupDir())) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(FolderLockE2E, ASecondRunIsRefusedAtOnceAndTheFirstIsUnharmed) {
  ModWorld w;
  for (const char* id : {"a", "b", "c"}) {
    const std::string name(1, static_cast<char>(id[0] - 'a' + 'A'));
    w.AddMod({.entry = std::string(id) + ".zip", .modid = id, .name = name, .version = "1.0.0"});
    w.AddPage(id, name, {{.version = "1.1.0", .filename = std::string(id) + "_1.1.0.zip"}});
  }
  WriteFile(w.Root() + "/list.txt", "a@1.1.0\n");
  w.AddPage("d", "D", {{.version = "1.0.0", .filename = "d.zip"}});
  // Every release download waits until the second runs are done: the first
  // run stays half-way however slow the machine (a sanitizer build) is.
  w.Server().HoldPaths("/files/");

  struct Second {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    bool refused;
  };
  const std::vector<Second> seconds = {
      {"interactive", {"-y"}, "", true},
      {"simple", {"-s"}, "a\n", true},
      {"import", {"--import", w.Root() + "/list.txt"}, "", true},
      {"import, dry run", {"--import", w.Root() + "/list.txt", "--dry-run"}, "", true},
      {"add", {"--add", "d"}, "", true},
      {"add, dry run", {"--add", "d", "--dry-run"}, "", false},
      {"rollback", {"--rollback"}, "", true},
      {"history", {"--history"}, "", false},
      {"dry run", {"-y", "--dry-run"}, "", false},
      {"listing", {"-l"}, "", false},
      {"export", {"-e", w.Root() + "/out.txt"}, "", false},
  };

  RunOptions first;
  first.args = w.Args({"-y"});
  first.env = w.Env();
  bool halfWay = false;
  std::string pid, doctor;
  std::vector<RunResult> results;
  std::vector<std::chrono::steady_clock::duration> took;
  first.whileRunning = [&](Child& child) {
    halfWay = waitForJournal(w);
    if (!halfWay) {
      w.Server().ReleaseHeld();
      return;
    }
    pid = std::to_string(child.pid());
    for (const auto& s : seconds) {
      const auto start = std::chrono::steady_clock::now();
      results.push_back(w.Run(s.args, StdinMode::Text, s.input));
      took.push_back(std::chrono::steady_clock::now() - start);
    }
    doctor = w.Run({"--doctor"}, StdinMode::Closed).out;
    w.Server().ReleaseHeld();
  };
  RunResult r = RunProgram(first);

  ASSERT_TRUE(halfWay) << r.Describe();
  ASSERT_EQ(results.size(), seconds.size());
  for (std::size_t i = 0; i < seconds.size(); ++i) {
    SCOPED_TRACE(seconds[i].name);
    const RunResult& s = results[i];
    if (seconds[i].refused) {
      EXPECT_TRUE(s.ExitedWith(1)) << s.Describe();
      EXPECT_EQ(s.out, "") << "nothing recovered, nothing said";
      EXPECT_EQ(s.err, "Tanglethorne: the mods folder " + w.ModsDir() + " is in use by another Tanglethorne (process " +
                           pid + ")\n");
      EXPECT_LT(took[i], 2s) << "refused at once, not after the first run";
    } else {
      EXPECT_TRUE(s.ExitedWith(0)) << s.Describe();
      EXPECT_EQ(s.err, "");
    }
  }
  // The doctor sees the journal of a run still going, not of a killed one.
  EXPECT_THAT(doctor, ::testing::HasSubstr(": a Tanglethorne still running (process " + pid +
                                           ") is updating it; run the doctor again once it has finished\n"));
  EXPECT_THAT(doctor, ::testing::Not(::testing::HasSubstr("interrupted")));

  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_THAT(r.out, ::testing::Not(::testing::HasSubstr("No such file")));
  EXPECT_EQ(Entries(w.ModsDir()), (Names{"a_1.1.0.zip", "b_1.1.0.zip", "c_1.1.0.zip"})) << r.Describe();
  for (const char* f : {"a_1.1.0.zip", "b_1.1.0.zip", "c_1.1.0.zip"})
    EXPECT_EQ(ReadFile(w.ModsDir() + "/" + f), w.ReleaseBytes(f));
  EXPECT_EQ(Entries(w.BackupDir()), Names{});
}

// A run that only reads the folder, or changes nothing, leaves no lock file;
// one taken over from a killed run goes at the end of the next.
TEST(FolderLockE2E, TheLockFileGoesWithTheRun) {
  ModWorld w;
  w.AddMod({.entry = "a.zip", .modid = "a", .name = "A", .version = "1.0.0"});
  w.AddPage("a", "A", {{.version = "1.0.0", .filename = "a_1.0.0.zip"}});
  WriteFile(w.ModsDir() + "/.tanglethorne-lock", "999999\n");  // a killed run's
  RunResult r = w.Run({"-y"}, StdinMode::DevNull);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_FALSE(fs::exists(w.ModsDir() + "/.tanglethorne-lock"));
  for (const auto& args : std::vector<std::vector<std::string>>{{"-l"}, {"-y", "--dry-run"}, {"--doctor"}}) {
    RunResult ro = w.Run(args, StdinMode::DevNull);
    EXPECT_EQ(ro.err, "") << ro.Describe();
    EXPECT_FALSE(fs::exists(w.ModsDir() + "/.tanglethorne-lock")) << args[0];
  }
}

}  // namespace
}  // namespace tt::test
