// The real binary with holds and a settings file: --hold and --unhold and
// holds.txt kept in the user's configuration folder (%AppData% on Windows),
// what a hold does to the update modes and the doctor, and the start-up
// errors of a broken settings or holds file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "config/build_info.hpp"
#include "platform/paths.hpp"
#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace tt::test {
namespace {

using Names = std::vector<std::string>;
const std::string kWait = "Press any key to exit...";

// Foo (zip 1.0.0, 1.2.0 out), Primitive Survival (folder 2.0.0; 2.1.0 out,
// 1.9.0 only for an older game), Qux (zip 3.0.0, up to date).
struct World {
  ModWorld w;
  // Built from w.Root(), so it must stay declared after `w`: members are initialised in the order
  // of their declaration.
  std::string config = platform::JoinPath(w.Root(), "cfg");
  World() {
    w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
    // An entry without .zip is a mod in a folder. Updating it puts a zip in its place, which is
    // why later listings show ps_2.1.0.zip or ps_1.9.0.zip and no "ps".
    w.AddMod({.entry = "ps", .modid = "primitivesurvival", .name = "Primitive Survival", .version = "2.0.0"});
    w.AddMod({.entry = "qux.zip", .modid = "qux", .name = "Qux", .version = "3.0.0"});
    w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}, {.version = "1.0.0", .filename = "foo.zip"}});
    w.AddPage("primitivesurvival", "Primitive Survival",
              {{.version = "2.1.0", .filename = "ps_2.1.0.zip"},
               {.version = "2.0.0", .filename = "ps_2.0.0.zip"},
               {.version = "1.9.0", .filename = "ps_1.9.0.zip", .tags = {"1.19.0"}}});
    w.AddPage("qux", "Qux", {{.version = "3.0.0", .filename = "qux.zip"}});
  }
  std::string Holds() const { return platform::JoinPath(platform::JoinPath(config, "Tanglethorne"), "holds.txt"); }
  std::string Settings() const {
    return platform::JoinPath(platform::JoinPath(config, "Tanglethorne"), "settings.json");
  }
  // Runs the program with its configuration folder inside the test's own root, so no run touches
  // the real user's holds or settings. With `withPaths` false the arguments go through as they
  // are, without what w.Args adds, and the mods folder has to come from the settings file.
  RunResult Run(std::vector<std::string> args, std::string input = {}, bool withPaths = true) const {
    RunOptions o;
    o.args = withPaths ? w.Args(std::move(args)) : std::move(args);
    o.env = w.Env();
    // Both variables are set whatever the platform: XDG_CONFIG_HOME serves Linux, APPDATA serves
    // Windows.
    o.env["XDG_CONFIG_HOME"] = config;
    o.env["APPDATA"] = config;
    // Must come before the move below, which may leave `input` empty. Without input, stdin is
    // closed, so a test that answers prompts has to pass some text.
    o.stdinMode = input.empty() ? StdinMode::Closed : StdinMode::Text;
    o.stdinText = std::move(input);
    return RunProgram(o);
  }
};

TEST(HoldsE2E, AHoldIsKeptAcrossRunsUntilReleased) {
  World world;
  // The id is matched without regard to case, and with no @version the mod is held at the version
  // installed, here 1.0.0.
  RunResult r = world.Run({"--hold", "FOO"});
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, "Held Foo (foo) at v1.0.0\n");
  EXPECT_EQ(r.err, "");
  // The file has the id as the mod spells it, not as typed, and no newline after the last hold.
  EXPECT_EQ(ReadFile(world.Holds()), "foo@v1.0.0");

  // The first empty line excludes nothing, the second answers the closing prompt. The held Foo is
  // in neither count: the 1 update is Primitive Survival, the 1 up to date is Qux.
  r = world.Run({}, "\n\n");
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_TRUE(r.out.starts_with(":: Searching for updates...\n Foo@v1.0.0 - Held\n"
                                ":: 1 updates available (1 are up to date).\n\n"
                                "[1] Primitive Survival (v2.0.0 -> v2.1.0) - "))
      << r.out;
  EXPECT_EQ(Entries(world.w.ModsDir()), (Names{"foo.zip", "ps_2.1.0.zip", "qux.zip"}));

  // -x still says Ignored; the simple mode says Held in its own form.
  r = world.Run({"--simple", "-p", "-x", "qux"});
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, "Updating mods: " + world.w.ModsDir() +
                       "\nFoo@v1.0.0 - Held\nPrimitive Survival@v2.1.0 - No updates\nQux@v3.0.0 - Ignore\n"
                       "Finished update\nPress any key ");

  r = world.Run({"--unhold", "Foo", "-p"});
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, "Released Foo (foo)\n");
  // The dry run prints the same line as a real release, so only the file tells the two apart.
  EXPECT_EQ(ReadFile(world.Holds()), "foo@v1.0.0") << "a dry run changes no hold";

  r = world.Run({"--unhold", "Foo"});
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, "Released Foo (foo)\n");
  EXPECT_EQ(ReadFile(world.Holds()), "");
  // With the hold gone, the update to 1.2.0 is found again, so it was the hold that kept Foo back.
  r = world.Run({"--simple", "-p"});
  EXPECT_NE(r.out.find("Foo@v1.0.0 - Update v1.2.0 found!\n"), std::string::npos) << r.out;
}

TEST(HoldsE2E, AHeldModIsBroughtBackToItsVersion) {
  World world;
  // By the name the screen shows, at a version the game filter would skip.
  RunResult r = world.Run({"--hold", "Primitive Survival@1.9.0,foo"});
  // The comma separates two holds, and a name may contain a space. One gives its version after the
  // @, the other takes the installed one.
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, "Held Primitive Survival (primitivesurvival) at v1.9.0\nHeld Foo (foo) at v1.0.0\n");

  // The hold wins over two rules at once: 1.9.0 is tagged for 1.19.0, not for the 1.20.0 in force,
  // and it is older than the installed 2.0.0. It is still listed and counted as an update.
  r = world.Run({"--game-version", "1.20.0"}, "\n\n");
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, ":: Searching for updates...\n Foo@v1.0.0 - Held\n"
                   ":: 1 updates available (1 are up to date).\n\n"
                   "[1] Primitive Survival (v2.0.0 -> v1.9.0) - " + DefaultPageURL("primitivesurvival") + "\n"
                   "\n=> Mods to EXCLUDE from update: (e.g. 1 2 3, 1-3, ^4)\n=> \n"
                   ":: Updating mods...\n Primitive Survival@v1.9.0 - OK\n" + kWait);
  EXPECT_EQ(Entries(world.w.ModsDir()), (Names{"foo.zip", "ps_1.9.0.zip", "qux.zip"}));
  EXPECT_EQ(ReadFile(world.w.ModsDir() + "/ps_1.9.0.zip"), world.w.ReleaseBytes("ps_1.9.0.zip"));

  // Now where it is held: left alone.
  r = world.Run({"--simple"});
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_NE(r.out.find("\nPrimitive Survival@v1.9.0 - Held\n"), std::string::npos) << r.out;
  // Carrying out a hold doesn't use it up: both entries remain, in the order they were given.
  EXPECT_EQ(ReadFile(world.Holds()), "primitivesurvival@v1.9.0\nfoo@v1.0.0");

  // A held version the database lacks fails that mod only.
  WriteFile(world.Holds(), "foo@v1.1.0\n");
  // The file now holds Foo alone, so Primitive Survival is free again and is offered 2.1.0. The
  // missing 1.1.0 leaves the exit code at 0.
  r = world.Run({"--simple", "-p"});
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_NE(r.out.find("\nFoo@v1.0.0 - held version v1.1.0 not found in the mod database\n"
                       "Primitive Survival@v1.9.0 - Update v2.1.0 found!\n"),
            std::string::npos)
      << r.out;
}

TEST(HoldsE2E, AnIdThatMatchesNoModOrMoreThanOneChangesNothing) {
  World world;
  // A second mod with the name Qux makes that name ambiguous. That it also matches the id "qux" of
  // the first doesn't settle the matter.
  world.w.AddMod({.entry = "tools.zip", .modid = "tools", .name = "Qux", .version = "1.0.0"});
  WriteFile(world.Holds(), "gone@v1.0.0\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--hold", "foo,nothere"}, "No installed mod matches \"nothere\"\n"},
      {{"--hold", "Qux"}, "\"Qux\" matches more than one mod: Qux (qux), Qux (tools)\n"},
      {{"--unhold", "foo"}, "No held mod matches \"foo\"\n"},
      {{"--unhold", "gone,Primitive Survival"}, "No held mod matches \"Primitive Survival\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    RunResult r = world.Run(c.args);
    ASSERT_TRUE(r.ExitedWith(2)) << r.Describe();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err + "No hold changed\n");
    // The newline at the end matters too: the program writes its holds without one, so a file
    // written anew with the same hold would differ.
    EXPECT_EQ(ReadFile(world.Holds()), "gone@v1.0.0\n");
  }
}

TEST(HoldsE2E, AHoldOnAModNotInstalledIsReportedAndCanBeReleased) {
  World world;
  // The hold on Qux matches what is installed and is no problem, so the doctor counts only the one
  // on Gone.
  WriteFile(world.Holds(), "Gone@v1.0.0\nqux@v3.0.0\n");
  RunResult r = world.Run({"--doctor"});
  ASSERT_TRUE(r.ExitedWith(1)) << r.Describe();
  EXPECT_EQ(r.out, "Gone: held at v1.0.0, but not installed; release it with --unhold Gone\n  " + world.Holds() +
                       "\n:: 1 problem found\n");
  // The listing pays no heed to it.
  r = world.Run({"--list"});
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out.find("Held"), std::string::npos) << r.out;

  r = world.Run({"--unhold", "gone"});
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  // No mod is installed to give a name, so the id stands alone, unlike "Released Foo (foo)".
  EXPECT_EQ(r.out, "Released Gone\n");
  EXPECT_EQ(ReadFile(world.Holds()), "qux@v3.0.0");
  EXPECT_TRUE(world.Run({"--doctor"}).ExitedWith(0));
}

TEST(SettingsE2E, TheFileSetsWhatTheCommandLineLeavesOut) {
  World world;
  // The comment and the trailing commas are accepted. The file lies in cfg/Tanglethorne under the
  // root, so ../../Mods leads to Mods directly under the root.
  WriteFile(world.Settings(), "{\n  // relative to this file\n  \"modPath\": \"../../Mods\",\n  \"ignore\": [\"qux\"],\n}\n");
  // Run without the usual paths, so the mods folder can only come from the file.
  RunResult r = world.Run({"--simple", "-p"}, {}, false);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, "Updating mods: " + world.w.ModsDir() +
                       "\nFoo@v1.0.0 - Update v1.2.0 found!\nPrimitive Survival@v2.0.0 - Update v2.1.0 found!\n"
                       "Qux@v3.0.0 - Ignore\nFinished update\nPress any key ");
}

TEST(SettingsE2E, ABrokenFileStopsEveryModeButVersionAndHelp) {
  World world;
  WriteFile(world.Settings(), "{\"modPath\": \"../Mods\", \"backups\": true}");
  // Compared at the very end, so it covers all the runs of this test.
  const auto mods = Snapshot(world.w.ModsDir());
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"--list"}, {"--hold", "foo"}, {"--doctor"}}) {
    RunResult r = world.Run(args);
    ASSERT_TRUE(r.ExitedWith(2)) << r.Describe();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "settings file " + world.Settings() + ": unknown key \"backups\"\n");
  }
  // A file named with --settings has to exist, while the default one may be absent, as in the
  // tests of holds above.
  RunResult r = world.Run({"--settings", "missing.json"});
  ASSERT_TRUE(r.ExitedWith(2)) << r.Describe();
  EXPECT_NE(r.err.find("missing.json: no such file\n"), std::string::npos) << r.err;

  // The default settings file is still the broken one here, which is what makes these two runs
  // worth checking.
  r = world.Run({"--version"});
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, config::BuildVersion() + "\n");
  r = world.Run({"--help"});
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_NE(r.err.find("      --hold strings "), std::string::npos) << r.err;

  // The settings must be valid again, or their error would stop the run before the one in the
  // holds file could show. An empty object will do.
  WriteFile(world.Settings(), "{}");
  WriteFile(world.Holds(), "foo 1.0.0\n");
  r = world.Run({"--simple"});
  ASSERT_TRUE(r.ExitedWith(2)) << r.Describe();
  EXPECT_EQ(r.err, "holds file " + world.Holds() + ", line 1: \"foo 1.0.0\" is not modid@version\n");
  EXPECT_EQ(Snapshot(world.w.ModsDir()), mods);
}

#ifndef _WIN32
// Run as another user with HOME left as it was (sudo -u, a service), the
// default settings folder may be one this user can't look into: that is no
// settings, not a broken file.
TEST(HoldsE2E, ADefaultSettingsFolderThatCantBeLookedIntoIsNoSettings) {
  // Root is needed to switch to another user, and the permission check needs that other user,
  // since root may enter any folder. The shell is started only if the first test passes.
  if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs root and setpriv to run the program as nobody";
  }
  World world;
  // If nobody can't reach the mods folder either, the run would fail for a reason that has nothing
  // to do with the settings.
  if (!OthersCanReach(world.w.ModsDir())) GTEST_SKIP() << "nobody may not walk down to " << world.w.ModsDir();
  namespace fs = std::filesystem;
  fs::create_directories(fs::path(world.Settings()).parent_path());
  WriteFile(world.Settings(), "{\"backup\": true}");
  // Closes the configuration folder to everyone but its owner, root, so nobody can't even find out
  // whether a settings file is there.
  fs::permissions(world.config, fs::perms::owner_all);
  RunOptions o;
  o.args = world.w.Args({"-l"});
  o.env = world.w.Env();
  o.env["XDG_CONFIG_HOME"] = world.config;
  o.user = "nobody";
  RunResult r = RunProgram(o);
  EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.err.find("settings file"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Foo"), std::string::npos) << r.out;

  // Named on the command line, the same file is an error.
  o.args = world.w.Args({"-l", "--settings", world.Settings()});
  // Environment and user are the same as before, so only --settings makes the difference between
  // exit codes 0 and 2.
  r = RunProgram(o);
  EXPECT_TRUE(r.ExitedWith(2)) << r.Describe();
  EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
}
#endif

}  // namespace
}  // namespace tt::test
