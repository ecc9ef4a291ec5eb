// The real binary in simple mode (--simple): answers typed one word per
// question, status lines per mod, the files left in the mods and backup
// folders.

#include <gtest/gtest.h>

#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace tt::test {
namespace {

using Names = std::vector<std::string>;

// Puts --simple ahead of the test's own options, so each run here is in simple mode.
RunResult run(const ModWorld& w, std::vector<std::string> extra, StdinMode mode, std::string input = {}) {
  extra.insert(extra.begin(), "--simple");
  return w.Run(std::move(extra), mode, std::move(input));
}

// Three updates: A (zip), B (folder), C (zip), all 1.0.0 -> 1.1.0.
struct World {
  ModWorld w;
  World() {
    for (std::string id : {"a", "b", "c"}) {
      std::string name(1, static_cast<char>(std::toupper(id[0])));
      // Gives the entries a.zip, b and c.zip; the name without .zip makes a mod that is a folder.
      w.AddMod({.entry = id == "b" ? id : id + ".zip", .modid = id, .name = name, .version = "1.0.0"});
      w.AddPage(id, name, {{.version = "1.1.0", .filename = id + "_1.1.0.zip"}});
    }
  }
  std::string header() const { return "Updating mods: " + w.ModsDir() + "\n"; }
};

// The question ends without a newline. Typed answers are not echoed into the captured output, so
// the next line of the program follows straight after "[Y/n/a] ".
std::string question(const std::string& name) { return "Update " + name + ": v1.0.0 => v1.1.0? [Y/n/a] "; }
// The lines for an update without a kept backup: the old version is removed once the download
// succeeded. With -b the Removing line is absent, so that test spells out its lines.
std::string replaced(const std::string& name) {
  return "Downloading " + name + ": v1.0.0 => v1.1.0 - SUCCESS\nRemoving " + name + "@v1.0.0 - SUCCESS\n";
}
// The closing prompt also lacks a newline, and the comparisons rely on it being the very end of
// the output.
const std::string kEnd = "Finished update\nPress any key ";

TEST(SimpleE2E, AnswersDecideEachMod) {
  struct Case {
    std::string name;
    StdinMode mode;
    std::string input;
    std::string walk;  // between the header and the end
    Names mods;
  };
  const Names all = {"a_1.1.0.zip", "b_1.1.0.zip", "c_1.1.0.zip"};
  // Each walk follows from one word per question. With "n", then "A", mod A is skipped, B is
  // updated and C follows without a question. An empty answer or the end of input counts as yes.
  // In "no thanks", the rest of the first line answers for B and is not a no, so B is updated,
  // while "nope" starts with n and keeps C.
  const std::vector<Case> cases = {
      {"no, then all", StdinMode::Text, "n\nA\n", question("A") + question("B") + replaced("B") + replaced("C"),
       {"a.zip", "b_1.1.0.zip", "c_1.1.0.zip"}},
      {"empty answers", StdinMode::Text, "\n\n\n",
       question("A") + replaced("A") + question("B") + replaced("B") + question("C") + replaced("C"), all},
      // "lease" answers the second question; the third meets end of input.
      {"yes please", StdinMode::Text, "yes please\n",
       question("A") + replaced("A") + question("B") + replaced("B") + question("C") + replaced("C"), all},
      {"no thanks", StdinMode::Text, "no thanks\nnope\n",
       question("A") + question("B") + replaced("B") + question("C"), {"a.zip", "b_1.1.0.zip", "c.zip"}},
      // A byte that isn't UTF-8 is no blank: "n\xA0xy" is one word (no) and
      // the next question reads the next line.
      {"bad byte", StdinMode::Text, "n\xA0xy\nn\n",
       question("A") + question("B") + question("C") + replaced("C"), {"a.zip", "b", "c_1.1.0.zip"}},
      {"closed input", StdinMode::Closed, "",
       question("A") + replaced("A") + question("B") + replaced("B") + question("C") + replaced("C"), all},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A run changes the mods folder, so each case needs a new world to start from 1.0.0 again.
    World world;
    RunResult r = run(world.w, {}, c.mode, c.input);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.out, world.header() + c.walk + kEnd);
    EXPECT_EQ(Entries(world.w.ModsDir()), c.mods);
    // Without -b nothing may stay in the backup folder, whether a mod was updated or skipped.
    EXPECT_EQ(Entries(world.w.BackupDir()), Names{});
    for (const auto& name : c.mods)
      if (name.ends_with("_1.1.0.zip")) {
        // Mods that were answered with no keep their old names and are passed over here; for the
        // updated ones the file must hold the served release byte for byte.
        EXPECT_EQ(ReadFile(world.w.ModsDir() + "/" + name), world.w.ReleaseBytes(name)) << name;
      }
  }
}

TEST(SimpleE2E, DryRunReportsAndTouchesNothing) {
  World world;
  // The string "yes" where a boolean belongs makes this mod unreadable. It sorts between b and
  // c.zip, so the run has to report it and still go on to C.
  world.w.AddMod({.entry = "bar.zip", .modid = "bar", .name = "Bar", .version = "1.0.0", .extra = R"("side": 7, "requiredOnClient": "yes")"});
  RunResult r = run(world.w, {"--dry-run", "--no-confirm", "-x", "c"}, StdinMode::Text, "\n");
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  // The error text of the broken mod is not pinned word for word. The output is split into a fixed
  // head and tail, and what lies between them is checked just for naming the bad value and staying
  // on one line.
  const std::string head = world.header() + "A@v1.0.0 - Update v1.1.0 found!\nB@v1.0.0 - Update v1.1.0 found!\n"
                           "\x1b[0;31m!!! bar.zip - Failed: ";
  // The colour is reset after the line break, so the escape code stands in front of C's line. C is
  // ignored because of -x c.
  const std::string tail = "\n\x1b[0mC@v1.0.0 - Ignore\n" + kEnd;
  ASSERT_TRUE(r.out.starts_with(head) && r.out.ends_with(tail)) << r.out;
  const std::string error = r.out.substr(head.size(), r.out.size() - head.size() - tail.size());
  EXPECT_NE(error.find("yes"), std::string::npos) << "the bad boolean is named: " << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_EQ(Entries(world.w.ModsDir()), (Names{"a.zip", "b", "bar.zip", "c.zip"}));
  // The dry run found its updates without asking the server for a page or a release.
  EXPECT_EQ(world.w.Requests(), 0);
}

TEST(SimpleE2E, KeepBackupKeepsTheOldMods) {
  World world;
  // In simple mode -y does not silence the questions: A is still asked about. The answer "a" then
  // covers B and C, so no further question appears in the output.
  RunResult r = run(world.w, {"-b", "-y"}, StdinMode::Text, "a\n");
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, world.header() + question("A") +
                       "Downloading A: v1.0.0 => v1.1.0 - SUCCESS\n"
                       "Downloading B: v1.0.0 => v1.1.0 - SUCCESS\n"
                       "Downloading C: v1.0.0 => v1.1.0 - SUCCESS\n" +
                       kEnd);
  EXPECT_EQ(Entries(world.w.ModsDir()), (Names{"a_1.1.0.zip", "b_1.1.0.zip", "c_1.1.0.zip"}));
  // The old mods keep their entry names in the backup folder, next to no renamed copies.
  EXPECT_EQ(Entries(world.w.BackupDir()), (Names{"a.zip", "b", "c.zip"}));
  // A file deep inside the folder mod shows that its whole tree was kept and not just the top
  // folder.
  EXPECT_EQ(ReadFile(world.w.BackupDir() + "/b/assets/readme.txt"), "folder mod b\n");
}

TEST(SimpleE2E, FailedDownloadPutsTheModBack) {
  ModWorld w;
  w.AddMod({.entry = "a", .modid = "a", .name = "A", .version = "1.0.0"});
  // The page offers the update but the release itself answers 404, so the failure comes after the
  // question was answered with yes.
  w.AddPage("a", "A", {{.version = "1.1.0", .filename = "a_1.1.0.zip", .serve = ReleaseSpec::Serve::NotFound}});
  RunResult r = run(w, {}, StdinMode::Text, "y\n");
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, "Updating mods: " + w.ModsDir() + "\n" + question("A") +
                       "Downloading A: v1.0.0 => v1.1.0 - FAIL\nDownload: status: 404 Not Found\n" + kEnd);
  // The folder must be back under its old name with its contents, and the backup folder empty
  // again. No Removing line is printed, as the old version was never given up.
  EXPECT_EQ(Entries(w.ModsDir()), Names{"a"});
  EXPECT_EQ(ReadFile(w.ModsDir() + "/a/assets/readme.txt"), "folder mod a\n");
  EXPECT_EQ(Entries(w.BackupDir()), Names{});
}

}  // namespace
}  // namespace tt::test
