// --add through the real binary: mods and their dependencies installed from
// pages in the page cache and release files on a local server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shell_quote.hpp"
#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace tt::test {
namespace {

using Names = std::vector<std::string>;

// Gives one bare JSON member to paste into a mod's info, not an object: deps(R"("b": "")") becomes
// "dependencies": {"b": ""}. Nothing is quoted or escaped here, so callers pass keys and values
// already in JSON form, separated by commas.
std::string deps(const std::string& members) { return R"("dependencies": {)" + members + "}"; }

// The database's answer for an id it does not know.
void addUnknown(ModWorld& w, const std::string& modid) { w.AddPageText(modid, R"({"statuscode": "404"})"); }

// One row of the table below: the world function fills a fresh ModWorld, the program runs once
// with args, and the remaining fields are compared with what came of it. Names are filled in by
// position, so a new field in the middle shifts every row.
struct Case {
  std::string name;
  std::function<void(ModWorld&)> world;
  std::vector<std::string> args;
  int status;
  // Compared whole, not by substring, so the order of the lines and the closing counts are part of
  // what is expected.
  std::string out;
  // Compared as a vector, so the order counts: names go in the order Entries gives them.
  Names mods;  // the mods folder afterwards
};

TEST(AddE2E, DependenciesAndWhatIsThere) {
  const std::vector<Case> cases = {
      {"a chain: a needs b >= 1.2 (and the game), b needs c, which is installed",
       [](ModWorld& w) {
         // Version 0.1.0 is enough because b asks for "*". No page is added for c, and the
         // expected output does not mention it.
         w.AddMod({.entry = "c.zip", .modid = "c", .name = "C", .version = "0.1.0"});
         // "game", "survival" and "Creative" have neither a page nor an installed copy, yet the
         // run must succeed without naming them; the capital C shows that case does not matter
         // there. The 1.2.0 for b is a lower bound, not a pin: with 1.3.0 and 1.2.0 on offer,
         // 1.3.0 is expected.
         w.AddPage("a", "Mod A",
                   {{.version = "1.0.0", .filename = "a-1.0.0.zip",
                     .extra = deps(R"("game": "1.20.0", "survival": "*", "Creative": "", "b": "1.2.0")")}});
         w.AddPage("b", "Mod B",
                   {{.version = "1.3.0", .filename = "b-1.3.0.zip", .extra = deps(R"("c": "*")")},
                    {.version = "1.2.0", .filename = "b-1.2.0.zip"}});
       },
       {"--add", "a"},
       0,
       "Downloading Mod A@v1.0.0 - SUCCESS\n"
       "Downloading Mod B@v1.3.0 - SUCCESS\n"
       "Finished adding: 2 installed, 0 already installed, 0 failed\n",
       {"a-1.0.0.zip", "b-1.3.0.zip", "c.zip"}},
      {"a cycle: a needs b, b needs a",
       [](ModWorld& w) {
         w.AddPage("a", "Mod A", {{.version = "1.0.0", .filename = "a.zip", .extra = deps(R"("b": "1.0.0")")}});
         // The id is written "A" here and "a" on the other page, so the cycle closes only if ids
         // are matched without regard to case. Meeting a again adds no line and leaves the
         // "already installed" count at 0.
         w.AddPage("b", "Mod B", {{.version = "1.0.0", .filename = "b.zip", .extra = deps(R"("A": "1.0.0")")}});
       },
       {"--add", "a"},
       0,
       "Downloading Mod A@v1.0.0 - SUCCESS\n"
       "Downloading Mod B@v1.0.0 - SUCCESS\n"
       "Finished adding: 2 installed, 0 already installed, 0 failed\n",
       {"a.zip", "b.zip"}},
      {"a dependency the database does not know fails the mod needing it, which stays",
       [](ModWorld& w) {
         // The unknown dependency stands beside one that can be had: b must still be installed, so
         // one failure does not end the work on the others. The mod needing it counts both as
         // installed and as a failure, hence 2 installed, 1 failed and status 1.
         w.AddPage("a", "Mod A",
                   {{.version = "1.0.0", .filename = "a.zip", .extra = deps(R"("nosuch": "2.0", "b": "")")}});
         w.AddPage("b", "Mod B", {{.version = "1.0.0", .filename = "b.zip"}});
         addUnknown(w, "nosuch");
       },
       {"--add", "a"},
       1,
       "Downloading Mod A@v1.0.0 - SUCCESS\n"
       "Downloading Mod B@v1.0.0 - SUCCESS\n"
       "Mod A@v1.0.0 needs \"nosuch\" v2.0 or newer: Add: the mod database knows no mod \"nosuch\"\n"
       "Finished adding: 2 installed, 0 already installed, 1 failed\n",
       {"a.zip", "b.zip"}},
      {"an id and an id@version, given as one list and as a second option",
       [](ModWorld& w) {
         w.AddPage("a", "Mod A",
                   {{.version = "1.1.0", .filename = "a-1.1.0.zip"}, {.version = "1.0.0", .filename = "a-1.0.0.zip"}});
         w.AddPage("b", "Mod B",
                   {{.version = "2.1.0", .filename = "b-2.1.0.zip"}, {.version = "2.0.0", .filename = "b-2.0.0.zip"}});
         w.AddPage("c", "Mod C", {{.version = "3.0.0", .filename = "c.zip"}});
       },
       {"--add", "a@1.0, b", "--add", "c"},
       0,
       "Downloading Mod A@v1.0.0 - SUCCESS\n"
       "Downloading Mod B@v2.1.0 - SUCCESS\n"
       "Downloading Mod C@v3.0.0 - SUCCESS\n"
       "Finished adding: 3 installed, 0 already installed, 0 failed\n",
       {"a-1.0.0.zip", "b-2.1.0.zip", "c.zip"}},
      {"installed mods are not installed again, named nor needed; an older one is reported",
       [](ModWorld& w) {
         w.AddMod({.entry = "a.zip", .modid = "A", .name = "A", .version = "1.0.0"});
         w.AddMod({.entry = "b.zip", .modid = "b", .name = "B", .version = "1.1.0"});
         // b is installed at 1.1.0, below the 1.2.0 wanted here, which is reported but leaves the
         // status at 0 and is in none of the counts. The 2 already installed are a and the second
         // d, which finds the copy the first d brought in.
         w.AddPage("d", "Mod D", {{.version = "1.0.0", .filename = "d.zip", .extra = deps(R"("a": "*", "b": "1.2.0")")}});
       },
       {"--add", "a@2.0.0,d,d"},
       0,
       "a is already installed: A@v1.0.0 (an update run updates it)\n"
       "Downloading Mod D@v1.0.0 - SUCCESS\n"
       "Mod D@v1.0.0 needs \"b\" v1.2.0 or newer, but only B@v1.1.0 is installed (an update run updates it)\n"
       "d is already installed: Mod D@v1.0.0 (an update run updates it)\n"
       "Finished adding: 1 installed, 2 already installed, 0 failed\n",
       {"a.zip", "b.zip", "d.zip"}},
      {"a release whose archive names another mod",
       [](ModWorld& w) {
         // The page says a while the archive served says z. The download must fail and leave no
         // a.zip in the mods folder, and b, next in the list, is still installed.
         w.AddPage("a", "Mod A", {{.version = "1.0.0", .filename = "a.zip", .archiveModID = "z"}});
         w.AddPage("b", "Mod B", {{.version = "1.0.0", .filename = "b.zip"}});
       },
       {"--add", "a,b"},
       1,
       "Downloading Mod A@v1.0.0 - FAIL\nDownload: the archive holds mod \"z\", not \"a\"\n"
       "Downloading Mod B@v1.0.0 - SUCCESS\n"
       "Finished adding: 1 installed, 0 already installed, 1 failed\n",
       {"b.zip"}},
      {"the game-version filter picks an older release of a dependency, which must meet the minimum",
       [](ModWorld& w) {
         w.AddPage("a", "Mod A", {{.version = "1.0.0", .filename = "a.zip", .extra = deps(R"("b": "1.0.0")")}});
         w.AddPage("e", "Mod E", {{.version = "1.0.0", .filename = "e.zip", .extra = deps(R"("b": "1.6.0")")}});
         // For game 1.20.4 the release tagged 1.20.0 qualifies and the one tagged 1.21.0 does not,
         // so b resolves to 1.5.0. That is below the 1.6.0 e needs, so e's dependency fails and b
         // is not installed for it; a needs only 1.0.0 and gets it. With e named first, b is not
         // yet there when e is handled.
         w.AddPage("b", "Mod B",
                   {{.version = "2.0.0", .filename = "b-2.0.0.zip", .tags = {"1.21.0"}},
                    {.version = "1.5.0", .filename = "b-1.5.0.zip", .tags = {"1.20.0"}}});
       },
       {"--game-version", "1.20.4", "--add", "e,a"},
       1,
       "Downloading Mod E@v1.0.0 - SUCCESS\n"
       "Mod E@v1.0.0 needs \"b\" v1.6.0 or newer, but the release to install is Mod B@v1.5.0\n"
       "Downloading Mod A@v1.0.0 - SUCCESS\n"
       "Downloading Mod B@v1.5.0 - SUCCESS\n"
       "Finished adding: 3 installed, 0 already installed, 1 failed\n",
       {"a.zip", "b-1.5.0.zip", "e.zip"}},
      {"a named mod with no release for the game, and one the database does not know",
       [](ModWorld& w) {
         w.AddPage("a", "Mod A", {{.version = "2.0.0", .filename = "a.zip", .tags = {"1.21.0"}}});
         // Named twice, bare and with a version, because the two forms report the failure in
         // different words. Each counts, so with a there are 3 failed.
         addUnknown(w, "nosuch");
       },
       {"--game-version", "1.20", "--add", "a,nosuch,nosuch@1.0.0"},
       1,
       "Add: no release found for a: skipped release for another game version v2.0.0\n"
       "Add: the mod database knows no mod \"nosuch\"\n"
       "UpdateFromString: no release found for nosuch\n"
       "Finished adding: 0 installed, 0 already installed, 3 failed\n",
       {}},
      {"pre-releases are passed over unless asked for",
       [](ModWorld& w) {
         w.AddPage("p", "Mod P",
                   {{.version = "2.0.0-rc.1", .filename = "p-rc.zip"}, {.version = "1.9.0", .filename = "p.zip"}});
         // Its only release is a pre-release, so the add fails and names what was skipped instead
         // of falling back to it.
         w.AddPage("r", "Mod R", {{.version = "1.0.0-rc.1", .filename = "r-rc.zip"}});
       },
       {"--add", "p,r"},
       1,
       "Downloading Mod P@v1.9.0 - SUCCESS\n"
       "Add: no release found for r: skipped pre-release version v1.0.0-rc.1\n"
       "Finished adding: 1 installed, 0 already installed, 1 failed\n",
       {"p.zip"}},
      {"--pre-release takes the newest",
       [](ModWorld& w) {
         // The same releases as in the row before; only the option differs, and 2.0.0-rc.1 ranks
         // above 1.9.0.
         w.AddPage("p", "Mod P",
                   {{.version = "2.0.0-rc.1", .filename = "p-rc.zip"}, {.version = "1.9.0", .filename = "p.zip"}});
       },
       {"--pre-release", "--add", "p"},
       0,
       "Downloading Mod P@v2.0.0-rc.1 - SUCCESS\n"
       "Finished adding: 1 installed, 0 already installed, 0 failed\n",
       {"p-rc.zip"}},
      {"--no-deps installs only what is named",
       [](ModWorld& w) {
         // b has no page and is not installed, so the exact output also shows that it was not
         // reported as missing.
         w.AddPage("a", "Mod A", {{.version = "1.0.0", .filename = "a.zip", .extra = deps(R"("b": "1.0.0")")}});
       },
       {"--add", "a", "--no-deps"},
       0,
       "Downloading Mod A@v1.0.0 - SUCCESS\n"
       "Finished adding: 1 installed, 0 already installed, 0 failed\n",
       {"a.zip"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each row, so no installed mod or page carries over into the next.
    ModWorld w;
    c.world(w);

    RunResult r = RunTanglethorne(w.Args(c.args), w.Env());

    EXPECT_TRUE(r.ExitedWith(c.status)) << r.Describe();
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(Entries(w.ModsDir()), c.mods);
    for (const auto& name : c.mods) {
      const std::string served = w.ReleaseBytes(name);
      // Mods that AddMod put in place, such as c.zip in the first row, were not downloaded; with
      // no served bytes to compare, their presence in the folder is the whole check. Downloads
      // must match byte for byte.
      if (!served.empty()) {
        EXPECT_EQ(ReadFile(w.ModsDir() + "/" + name), served) << name;
      }
    }
  }
}

TEST(AddE2E, DryRunShowsTheReleasesAndDownloadsNothing) {
  ModWorld w;
  w.AddMod({.entry = "b.zip", .modid = "b", .name = "B", .version = "1.0.0"});
  // c has no page, yet the dry run does not fail over it: it only says that dependencies are
  // looked up on the real run.
  w.AddPage("a", "Mod A", {{.version = "1.0.0", .filename = "a.zip", .extra = deps(R"("c": "1.0.0")")}});
  addUnknown(w, "nosuch");

  RunResult r = RunTanglethorne(w.Args({"--add", "a,b,nosuch", "--dry-run"}), w.Env());

  // Status 1 comes from nosuch alone; a dry run reports failures through its status as a real run
  // does.
  EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
  EXPECT_EQ(r.out,
            "Would download Mod A@v1.0.0; its dependencies are looked up on the real run\n"
            "b is already installed: B@v1.0.0 (an update run updates it)\n"
            "Add: the mod database knows no mod \"nosuch\"\n"
            "Finished dry run: 1 to install, 1 already installed, 1 failed\n");
  EXPECT_EQ(w.Requests(), 0);
  EXPECT_EQ(Entries(w.ModsDir()), Names{"b.zip"});

  // Into a mods folder that is not there yet: nothing is made.
  std::filesystem::remove_all(w.ModsDir());
  // With --no-deps the note about dependencies drops out of the line, since the real run would not
  // look them up either.
  r = RunTanglethorne(w.Args({"--add", "a", "--dry-run", "--no-deps"}), w.Env());
  EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, "Would download Mod A@v1.0.0\nFinished dry run: 1 to install, 0 already installed, 0 failed\n");
  EXPECT_FALSE(std::filesystem::exists(w.ModsDir()));
}

// What the doctor finds missing, the command it names installs.
TEST(AddE2E, TheDoctorsCommandInstallsWhatIsMissing) {
  ModWorld w;
  // Two dependencies are unmet by the folder's contents, but the doctor must count one problem:
  // "game" is not a mod to install.
  w.AddMod({.entry = "app.zip", .modid = "app", .name = "App", .version = "1.0.0",
            .extra = deps(R"("lib": "1.2.0", "game": "1.20.0")")});
  w.AddPage("lib", "Lib", {{.version = "1.2.0", .filename = "lib.zip"}});

  RunResult doc = RunTanglethorne(w.Args({"--doctor"}), w.Env());
  EXPECT_TRUE(doc.ExitedWith(1)) << doc.Describe();
  const std::string command = "Tanglethorne --mod-path " + w.ModsDir() + " --add lib";
  EXPECT_EQ(doc.out, "app.zip (App@v1.0.0) needs \"lib\" v1.2.0 or newer, which is not installed; install it with: " +
                         command + "\n:: 1 problem found\n");

  // With the folder from a settings file named on the command line, the
  // command names that file instead.
  const std::string settings = w.Root() + "/settings.json";
  std::string folder;  // as a JSON string's content: Windows paths hold backslashes
  // For example, C:\mods is written as C:\\mods; other characters are copied as they are.
  for (char c : w.ModsDir()) folder += c == '\\' ? std::string("\\\\") : std::string(1, c);
  WriteFile(settings, R"({"modPath": ")" + folder + R"("})");
  // The arguments are given without w.Args, so the mods folder comes from the settings file and
  // not from --mod-path.
  doc = RunTanglethorne({"--settings", settings, "--doctor"}, w.Env());
  EXPECT_TRUE(doc.ExitedWith(1)) << doc.Describe();
  EXPECT_THAT(doc.out, ::testing::HasSubstr("install it with: Tanglethorne --settings " +
                                            platform::ShellQuoted(settings) + " --add lib\n"));

  // The command the doctor printed, given as separate arguments. No shell takes part, so the path
  // goes in unquoted.
  RunResult add = RunTanglethorne({"--settings", settings, "--add", "lib"}, w.Env());
  EXPECT_TRUE(add.ExitedWith(0)) << add.Describe();
  // Back to naming the folder directly: it is the same folder, so lib.zip must now satisfy app.
  doc = RunTanglethorne(w.Args({"--doctor"}), w.Env());
  EXPECT_TRUE(doc.ExitedWith(0)) << doc.Describe();
  EXPECT_EQ(doc.out, ":: No problems found\n");
}

// Every mod installed, dependencies too, is in the run history: a rollback
// removes them all again.
TEST(AddE2E, ARollbackRemovesWhatWasAdded) {
  ModWorld w;
  w.AddMod({.entry = "c.zip", .modid = "c", .name = "C", .version = "1.0.0"});
  w.AddPage("a", "Mod A", {{.version = "1.0.0", .filename = "a.zip", .extra = deps(R"("b": "", "c": "")")}});
  w.AddPage("b", "Mod B", {{.version = "1.0.0", .filename = "b.zip"}});
  // Taken before the add, so that the end of the test can tell an untouched c.zip from one removed
  // and put back with other contents.
  const std::string before = ReadFile(w.ModsDir() + "/c.zip");

  RunResult add = RunTanglethorne(w.Args({"--add", "a"}), w.Env());
  // Fatal, like the next check: a rollback says nothing if the add did not install both mods
  // first.
  ASSERT_TRUE(add.ExitedWith(0)) << add.Describe();
  ASSERT_EQ(Entries(w.ModsDir()), (Names{"a.zip", "b.zip", "c.zip"}));

  RunResult history = RunTanglethorne(w.Args({"--history"}), w.Env());
  // The 2 are a and its dependency b; c was there already and is not part of the run. Only the end
  // of the entry is matched.
  EXPECT_THAT(history.out, ::testing::HasSubstr(" install: 0 updated, 2 installed, 0 failed\n"));
  RunResult back = RunTanglethorne(w.Args({"--rollback"}), w.Env());
  EXPECT_TRUE(back.ExitedWith(0)) << back.Describe();
  EXPECT_THAT(back.out, ::testing::HasSubstr(":: Rolling back the install of "));
  // c stays although a needed it: the rollback undoes what the run installed, not all that a
  // depends on.
  EXPECT_EQ(Entries(w.ModsDir()), Names{"c.zip"});
  EXPECT_EQ(ReadFile(w.ModsDir() + "/c.zip"), before);
}

}  // namespace
}  // namespace tt::test
