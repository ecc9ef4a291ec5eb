// The real binary in its default mode, against mods folders with zip and
// folder mods, fresh page-cache files in its TMPDIR and a local server for
// the release files.

#include <gtest/gtest.h>

#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace tt::test {
namespace {

using Names = std::vector<std::string>;

// Standard input isn't echoed into the output, so whatever the program prints next follows the
// second "=> " directly. That is why the expected texts after this prompt start with their own
// line break.
const std::string kPrompt = "\n=> Mods to EXCLUDE from update: (e.g. 1 2 3, 1-3, ^4)\n=> ";
const std::string kWait = "Press any key to exit...";

RunResult run(const ModWorld& w, std::vector<std::string> extra, StdinMode mode, std::string input = {}) {
  return w.Run(std::move(extra), mode, std::move(input));
}

// Foo (zip 1.0.0 -> 1.2.0), Gadget (folder 1.0.0 -> 1.1.0, arrives as a zip),
// Bar (ignorable), Qux (up to date).
struct World {
  ModWorld w;
  World() {
    w.AddMod({.entry = "bar.zip", .modid = "bar", .name = "Bar", .version = "1.0.0"});
    w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
    w.AddMod({.entry = "gadget", .modid = "gadget", .name = "Gadget", .version = "1.0.0"});
    w.AddMod({.entry = "qux.zip", .modid = "qux", .name = "Qux", .version = "3.0.0"});
    w.AddPage("bar", "Bar", {{.version = "1.0.0", .filename = "bar.zip"}});
    w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}});
    w.AddPage("gadget", "Gadget", {{.version = "1.1.0", .filename = "gadget_1.1.0.zip"}});
    w.AddPage("qux", "Qux", {{.version = "3.0.0", .filename = "qux.zip"}});
  }
};

// The numbers are what the exclusion prompt refers to: 1 is Foo, 2 is Gadget. kReport copies this
// string while it is initialised, so this definition has to stay above it.
const std::string kList =
    "[1] Foo (v1.0.0 -> v1.2.0) - " + DefaultPageURL("foo") + "\n"
    "[2] Gadget (v1.0.0 -> v1.1.0) - " + DefaultPageURL("gadget") + "\n";
// Holds only for a run with "-x bar". Of the four mods one is ignored, two have updates and Qux
// alone is counted as up to date; without the option Bar would be up to date as well.
const std::string kReport =
    ":: Searching for updates...\n"
    " Bar@v1.0.0 - Ignored\n"
    ":: 2 updates available (1 are up to date).\n\n" + kList;

TEST(InteractiveE2E, UpdatesWhatIsNotExcluded) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    std::string after;  // everything after the numbered list
    Names mods;
  };
  const Names untouched = {"bar.zip", "foo.zip", "gadget", "qux.zip"};
  // "1" leaves only Gadget to update, and "1-2" leaves nothing under the update header. A bad
  // expression stops the update but still ends with the final wait and exit code 0. A dry run
  // prints the same OK lines as a real one, so only the folder contents tell them apart.
  const std::vector<Case> cases = {
      {"all", {}, "\n\n", kPrompt + "\n:: Updating mods...\n Foo@v1.2.0 - OK\n Gadget@v1.1.0 - OK\n" + kWait,
       {"bar.zip", "foo_1.2.0.zip", "gadget_1.1.0.zip", "qux.zip"}},
      {"exclude 1", {}, "1\n", kPrompt + "\n:: Updating mods...\n Gadget@v1.1.0 - OK\n" + kWait,
       {"bar.zip", "foo.zip", "gadget_1.1.0.zip", "qux.zip"}},
      {"exclude both", {}, "1-2\n", kPrompt + "\n:: Updating mods...\n" + kWait, untouched},
      {"bad expression", {}, "abc\n", kPrompt + "\nInvalid exclude expression: invalid int: abc\n" + kWait, untouched},
      {"dry run", {"--dry-run"}, "\n\n",
       kPrompt + "\n:: Updating mods...\n Foo@v1.2.0 - OK\n Gadget@v1.1.0 - OK\n" + kWait, untouched},
      {"no confirm", {"-y"}, "", "\n:: Updating mods...\n Foo@v1.2.0 - OK\n Gadget@v1.1.0 - OK\n" + kWait,
       {"bar.zip", "foo_1.2.0.zip", "gadget_1.1.0.zip", "qux.zip"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, since a successful update changes the folder the next case would
    // start from.
    World world;
    auto args = c.args;
    // Excluding Bar here, not in the table, gives every case the same kReport.
    args.insert(args.end(), {"-x", "bar"});
    // Only the "no confirm" case has no input. With standard input closed it also shows that
    // neither a prompt nor the final wait blocks the run.
    RunResult r = run(world.w, args, c.input.empty() ? StdinMode::Closed : StdinMode::Text, c.input);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.out, kReport + c.after);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Entries(world.w.ModsDir()), c.mods);
    // Without --backup the replaced mods must not stay in the backup folder after a successful
    // update.
    EXPECT_EQ(Entries(world.w.BackupDir()), Names{});
    // Only names of downloaded releases hold an underscore here: foo_1.2.0.zip is compared with
    // the served bytes, while qux.zip and an untouched foo.zip are skipped.
    for (const auto& name : c.mods)
      if (name.find('_') != std::string::npos) {
        EXPECT_EQ(ReadFile(world.w.ModsDir() + "/" + name), world.w.ReleaseBytes(name)) << name;
      }
  }
}

TEST(InteractiveE2E, KeepBackupKeepsTheOldFileAndFolder) {
  World world;
  RunResult r = run(world.w, {"--backup", "-y"}, StdinMode::DevNull);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  // Bar isn't excluded in this run, so the report differs from kReport and only the end of the
  // output is compared.
  EXPECT_TRUE(r.out.ends_with(" Foo@v1.2.0 - OK\n Gadget@v1.1.0 - OK\n" + kWait)) << r.out;
  EXPECT_EQ(Entries(world.w.BackupDir()), (Names{"foo.zip", "gadget"}));
  // Reading a file inside the backup shows that the folder mod was kept with its contents, not
  // just as an empty folder.
  EXPECT_EQ(ReadFile(world.w.BackupDir() + "/gadget/assets/readme.txt"), "folder mod gadget\n");
}

TEST(InteractiveE2E, FailingBackupLeavesTheModsInPlace) {
  World world;
  // A plain file takes the path where the backup folder should be, so no mod can be moved there.
  WriteFile(world.w.BackupDir(), "not a folder");
  RunResult r = run(world.w, {"-x", "bar"}, StdinMode::Text, "\n\n");
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  // A failed mod prints "- " right after the version, without the blank that stands before the
  // dash in " - OK".
  const std::string head = kReport + kPrompt + "\n:: Updating mods...\n Foo@v1.2.0- ";
  ASSERT_TRUE(r.out.starts_with(head)) << r.out;
  // Both mods fail the same way, each on its own line right after the mod.
  const std::string rest = r.out.substr(head.size());
  // The error's wording isn't fixed by the test. It is cut out of Foo's line and then expected
  // again, word for word, in Gadget's line.
  const auto firstEnd = rest.find('\n');
  // Must stop the test here: with npos, firstEnd + 1 below would wrap to 0 and compare the wrong
  // text.
  ASSERT_NE(firstEnd, std::string::npos) << r.out;
  const std::string error = rest.substr(0, firstEnd);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(rest.substr(firstEnd + 1), " Gadget@v1.1.0- " + error + "\n" + kWait);
  EXPECT_EQ(Entries(world.w.ModsDir()), (Names{"bar.zip", "foo.zip", "gadget", "qux.zip"}));
  EXPECT_EQ(ReadFile(world.w.BackupDir()), "not a folder");
}

TEST(InteractiveE2E, BackupFolderThatIsTheModsFolderNeverDeletesTheMod) {
  // The release keeps the installed file's name, so a move onto itself
  // followed by removing the "backup" would delete the fresh download.
  ModWorld w;
  w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
  w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo.zip"}});
  const std::string before = ReadFile(w.ModsDir() + "/foo.zip");
  // With the mods folder as backup folder, foo.zip would be moved to its own path. The update has
  // to fail at that step, before the installed file is touched.
  RunResult r = run(w, {"-y", "--backup-path", w.ModsDir()}, StdinMode::Closed);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  // The message is checked in two pieces because the text between them is not spelled out here.
  EXPECT_NE(r.out.find(" Foo@v1.2.0- rename "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("source and target are the same file\n"), std::string::npos) << r.out;
  EXPECT_EQ(Entries(w.ModsDir()), (Names{"foo.zip"}));
  // The name alone proves nothing, since old file and release are both called foo.zip; the bytes
  // show that the old one is still there.
  EXPECT_EQ(ReadFile(w.ModsDir() + "/foo.zip"), before);
}

TEST(InteractiveE2E, FailedManifestsShareOneEntry) {
  ModWorld w;
  // The first entry fails as an archive, the second on its version. Neither counts as an update or
  // as up to date, so the summary below counts only C.
  w.AddMod({.entry = "a-broken.zip", .rawFile = "PK but not really"});
  w.AddMod({.entry = "b-broken", .manifest = "{\"modid\": \"b\", \"version\": \"latest\"}"});
  w.AddMod({.entry = "c.zip", .modid = "c", .name = "C", .version = "1.0.0"});
  w.AddPage("c", "C", {{.version = "1.0.0", .filename = "c.zip"}});
  RunResult r = run(w, {}, StdinMode::Closed);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  // The later of the two is the one reported.
  EXPECT_EQ(r.out,
            ":: Searching for updates...\n"
            ":: Errors encountered during check:\n"
            " : SemVer: 'vlatest' is not a valid Semantic Version\n"
            ":: 0 updates available (1 are up to date).\n\n" +
                kWait);
}

TEST(InteractiveE2E, EmptyOrMissingModsFolder) {
  TempDir dir;
  // Home and temporary folder both lie in the test's own directory, which keeps the user's
  // settings and cache out of the run.
  std::map<std::string, std::string> env = {{"HOME", dir.path()}, {"TMPDIR", dir.path()}};
  RunResult empty = RunTanglethorne({"--mod-path", dir.path()}, env);
  ASSERT_TRUE(empty.ExitedWith(0)) << empty.Describe();
  EXPECT_EQ(empty.out, "No Mods found\n" + kWait);

  // A missing folder is reported differently from an empty one, yet also ends with the wait and
  // exit code 0. The reason between the two checked ends is left open.
  RunResult missing = RunTanglethorne({"--mod-path", dir / "nope"}, env);
  ASSERT_TRUE(missing.ExitedWith(0)) << missing.Describe();
  EXPECT_TRUE(missing.out.starts_with("Error loading mods: ")) << missing.out;
  EXPECT_TRUE(missing.out.ends_with("\n" + kWait)) << missing.out;
}

}  // namespace
}  // namespace tt::test
