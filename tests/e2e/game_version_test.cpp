// The real binary with a game version in force (--game-version or
// TANGLETHORNE_GAME_VERSION): both update modes pass over releases made for
// other games and say so.

#include <gtest/gtest.h>

#include "support/mod_world.hpp"
#include "support/run_program.hpp"

namespace tt::test {
namespace {

using Names = std::vector<std::string>;

// Foo: 2.0.0 only for 1.21, then 1.5.0 for 1.20 (installed 1.0.0).
// Bar: newer only for 1.21 (installed 1.0.0). Qux: up to date.
struct World {
  ModWorld w;
  World() {
    w.AddMod({.entry = "bar.zip", .modid = "bar", .name = "Bar", .version = "1.0.0"});
    w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
    w.AddMod({.entry = "qux.zip", .modid = "qux", .name = "Qux", .version = "3.0.0"});
    // The tags name the game versions a release is for. A run for 1.20, v1.20 or 1.20.4 takes the
    // release tagged 1.20.0 and passes over those tagged 1.21.x, so the patch number need not
    // agree.
    w.AddPage("bar", "Bar", {{.version = "2.0.0", .filename = "bar_2.0.0.zip", .tags = {"1.21.0", "1.21.1"}},
                             {.version = "1.0.0", .filename = "bar.zip", .tags = {"1.20.0"}}});
    w.AddPage("foo", "Foo", {{.version = "2.0.0", .filename = "foo_2.0.0.zip", .tags = {"1.21.0"}},
                             {.version = "1.5.0", .filename = "foo_1.5.0.zip", .tags = {"1.20.0"}}});
    w.AddPage("qux", "Qux", {{.version = "3.0.0", .filename = "qux.zip"}});
  }
  // The default input is two empty lines, enough for the prompts of a run whose questions need no
  // real answer. A test that must answer one passes its own text.
  RunResult Run(std::vector<std::string> extra, std::map<std::string, std::string> env = {},
                std::string input = "\n\n") const {
    RunOptions o;
    o.args = w.Args(std::move(extra));
    o.env = w.Env();
    // insert keeps a key that is already there, so `env` can add variables but can't override one
    // that w.Env() has set.
    o.env.insert(env.begin(), env.end());
    o.stdinMode = StdinMode::Text;
    o.stdinText = std::move(input);
    return RunProgram(o);
  }
};

TEST(GameVersionE2E, InteractiveOffersTheNewestReleaseForTheGame) {
  // Bar stands in the skipped list and in neither count: the 1 update is Foo, the 1 up to date is
  // Qux. Foo is offered at 1.5.0, the newest release for the game, not at 2.0.0.
  const std::string report =
      ":: Searching for updates...\n"
      ":: Updates for other game versions skipped:\n"
      " Bar (v1.0.0 -> v2.0.0) - " + DefaultPageURL("bar") + "\n"
      ":: 1 updates available (1 are up to date).\n\n"
      "[1] Foo (v1.0.0 -> v1.5.0) - " + DefaultPageURL("foo") + "\n"
      "\n:: Updating mods...\n Foo@v1.5.0 - OK\nPress any key to exit...";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
  } cases[] = {
      {"option", {"--game-version", "1.20.4", "-y"}, {}},
      {"variable", {"-y"}, {{"TANGLETHORNE_GAME_VERSION", "v1.20"}}},
      {"option wins over the variable", {"--game-version=1.20", "-y"}, {{"TANGLETHORNE_GAME_VERSION", "1.21.0"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh world, because the run really replaces foo.zip and a second one
    // would find nothing to update.
    World world;
    RunResult r = world.Run(c.args, c.env);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.out, report);
    EXPECT_EQ(Entries(world.w.ModsDir()), (Names{"bar.zip", "foo_1.5.0.zip", "qux.zip"}));
  }

  // Without a game version (an empty option value switches the variable off)
  // the newest release is offered, as always.
  World world;
  // A dry run is enough here, as only the offer is checked. If the variable still counted, 1.20
  // would hide both 2.0.0 releases.
  RunResult r = world.Run({"--game-version=", "-y", "--dry-run"}, {{"TANGLETHORNE_GAME_VERSION", "1.20"}});
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  // Bar, skipped in the cases above, now takes number 1 and moves Foo to 2.
  EXPECT_NE(r.out.find("[1] Bar (v1.0.0 -> v2.0.0)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[2] Foo (v1.0.0 -> v2.0.0)"), std::string::npos) << r.out;
}

TEST(GameVersionE2E, SimpleModeNamesTheSkippedVersion) {
  World world;
  // The "y" answers the question about Foo, the only one asked: Bar is passed over without a
  // prompt and Qux has no update. The empty line is for the closing "Press any key".
  RunResult r = world.Run({"--simple", "--game-version", "1.20"}, {}, "y\n\n");
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  // The line for Bar shows the installed version first and the skipped one after it, so the user
  // sees what was passed over.
  EXPECT_EQ(r.out, "Updating mods: " + world.w.ModsDir() + "\n"
                   "Bar@v1.0.0 - Update v2.0.0 is for another game version\n"
                   "Update Foo: v1.0.0 => v1.5.0? [Y/n/a] "
                   "Downloading Foo: v1.0.0 => v1.5.0 - SUCCESS\n"
                   "Removing Foo@v1.0.0 - SUCCESS\n"
                   "Qux@v3.0.0 - No updates\n"
                   "Finished update\n"
                   "Press any key ");
}

// Passing over a release for another game that is no newer than the
// installed one is no news: such a mod is up to date.
TEST(GameVersionE2E, AReleaseThatIsNotNewerIsNoSkip) {
  ModWorld w;
  // The two mods cover both ways of being no newer: A is installed at 2.0.0 with only 1.0.0 out,
  // Better Smelting has 0.1.1 on both sides. All their releases are for 1.19.8, so the filter for
  // 1.20 leaves neither mod a release.
  w.AddMod({.entry = "a.zip", .modid = "a", .name = "A", .version = "2.0.0"});
  w.AddMod({.entry = "smelting.zip", .modid = "smelting", .name = "Better Smelting", .version = "0.1.1"});
  w.AddPage("a", "A", {{.version = "1.0.0", .filename = "a_1.0.0.zip", .tags = {"1.19.8"}}});
  w.AddPage("smelting", "Better Smelting", {{.version = "0.1.1", .filename = "smelting.zip", .tags = {"1.19.8"}}});
  RunOptions o;
  o.args = w.Args({"--simple", "--game-version", "1.20"});
  o.env = w.Env();
  o.stdinMode = StdinMode::Text;
  o.stdinText = "\n";
  RunResult simple = RunProgram(o);
  ASSERT_TRUE(simple.ExitedWith(0)) << simple.Describe();
  EXPECT_EQ(simple.out, "Updating mods: " + w.ModsDir() + "\n"
                        "A@v2.0.0 - No updates\n"
                        "Better Smelting@v0.1.1 - No updates\n"
                        "Finished update\n"
                        "Press any key ");

  // Only the arguments change; environment and input stay as set above. The same world can serve
  // again because the first run had nothing to update.
  o.args = w.Args({"-y", "--dry-run", "--game-version", "1.20"});
  RunResult interactive = RunProgram(o);
  ASSERT_TRUE(interactive.ExitedWith(0)) << interactive.Describe();
  EXPECT_TRUE(interactive.out.starts_with(":: Searching for updates...\n"
                                          ":: 0 updates available (2 are up to date).\n"))
      << interactive.out;
  // These words are part of the heading ":: Updates for other game versions skipped:", so finding
  // them would mean that a skip was reported.
  EXPECT_EQ(interactive.out.find("other game"), std::string::npos) << interactive.out;
}

TEST(GameVersionE2E, InvalidValueIsAnOptionError) {
  World world;
  // The usage text goes to stderr. It is taken from a run without the variable, so it shows no
  // default for the game version.
  const std::string help = world.Run({"-h"}).err;
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string error;
  } cases[] = {
      {{"--game-version", "1.20.x"}, {},
       "invalid value \"1.20.x\" for option --game-version: SemVer: '1.20.x' is not a valid Semantic Version\n"},
      {{"--list"}, {{"TANGLETHORNE_GAME_VERSION", "latest"}},
       "invalid value \"latest\" in TANGLETHORNE_GAME_VERSION: SemVer: 'latest' is not a valid Semantic Version\n"},
  };
  for (const auto& c : cases) {
    RunResult r = world.Run(c.args, c.env);
    ASSERT_TRUE(r.ExitedWith(2)) << r.Describe();
    EXPECT_EQ(r.out, "");
    // The help shows the variable's value as the default.
    std::string expectedHelp = help;
    // Only the case with the variable set changes the help. The text searched for must occur in
    // it: if find gave npos, replace would throw std::out_of_range.
    if (!c.env.empty()) {
      const std::string plain = "TANGLETHORNE_GAME_VERSION)\n";
      expectedHelp.replace(expectedHelp.find(plain), plain.size(), "TANGLETHORNE_GAME_VERSION) (default \"latest\")\n");
    }
    // The error comes after the whole help text, so it is the last thing on the screen.
    EXPECT_EQ(r.err, expectedHelp + c.error);
  }
  // The variable is not read when the option is given.
  EXPECT_TRUE(world.Run({"--game-version", "1.20", "--list"}, {{"TANGLETHORNE_GAME_VERSION", "junk"}}).ExitedWith(0));
}

}  // namespace
}  // namespace tt::test
