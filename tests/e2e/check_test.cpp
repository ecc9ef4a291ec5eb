// --check on the real binary: what the exit status says, what goes to
// standard output and standard error, and that it changes nothing and
// reads no input. Pages come from the page cache; a mod without a cached
// page is asked of the database through a proxy on 127.0.0.1 that refuses
// every connection, so it fails without leaving the machine.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/folder_lock.hpp"
#include "platform/paths.hpp"
#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace tt::test {
namespace {

using Json = nlohmann::json;

std::map<std::string, std::string> Unreachable(std::map<std::string, std::string> env) {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    env[name] = "http://127.0.0.1:1";
  }
  return env;
}

RunResult Check(const ModWorld& w, std::vector<std::string> extra = {}) {
  RunOptions o;
  o.args = w.Args({"--check"});
  o.args.insert(o.args.end(), extra.begin(), extra.end());
  o.env = Unreachable(w.Env());
  return RunProgram(o);
}

void AddUpToDate(ModWorld& w) {
  w.AddMod({.entry = "beta.zip", .modid = "beta", .name = "Beta", .version = "2.0.0"});
  w.AddPage("beta", "Beta", {{.version = "2.0.0", .filename = "beta_2.0.0.zip"}});
  // Ignored, and only a pre-release newer: neither is an update.
  w.AddMod({.entry = "gamma", .modid = "gamma", .name = "Gamma", .version = "1.0.0"});
  w.AddPage("gamma", "Gamma", {{.version = "1.1.0", .filename = "gamma_1.1.0.zip"}});
  w.AddMod({.entry = "delta", .modid = "delta", .name = "Delta", .version = "1.0.0"});
  w.AddPage("delta", "Delta", {{.version = "1.1.0-rc.1", .filename = "delta_1.1.0-rc.1.zip"}});
}

// Exit status 0, then 100 once there are updates, then 1 once a mod can't
// be checked, the updates still printed.
TEST(CheckE2E, ExitStatusSaysWhetherThereAreUpdatesAndWhetherEveryModWasChecked) {
  ModWorld w;
  AddUpToDate(w);
  RunResult none = Check(w, {"-x", "gamma"});
  ASSERT_TRUE(none.ExitedWith(0)) << none.Describe();
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "");

  w.AddMod({.entry = "alpha", .modid = "alpha", .name = "Alpha", .version = "1.0.0"});
  w.AddPage("alpha", "Alpha", {{.version = "1.2.0", .filename = "alpha_1.2.0.zip"}});
  w.AddMod({.entry = "omega.zip", .modid = "omega", .name = "Omega", .version = "0.9.0-pre.1"});
  w.AddPage("omega", "Omega", {{.version = "0.9.0", .filename = "omega_0.9.0.zip"}});
  RunResult found = Check(w, {"-x", "gamma"});
  ASSERT_TRUE(found.ExitedWith(100)) << found.Describe();
  EXPECT_EQ(found.out, "alpha v1.0.0 -> v1.2.0\nomega v0.9.0-pre.1 -> v0.9.0\n");
  EXPECT_EQ(found.err, "");

  // No cached page: asked of the database, which can't be reached.
  w.AddMod({.entry = "theta", .modid = "theta", .name = "Theta", .version = "1.0.0"});
  RunResult failed = Check(w, {"-x", "gamma"});
  ASSERT_TRUE(failed.ExitedWith(1)) << failed.Describe();
  EXPECT_EQ(failed.out, found.out);
  EXPECT_TRUE(failed.err.starts_with("theta: Info.CheckUpdates: Get \"")) << failed.err;
  EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;

  w.AddMod({.entry = "bad.zip", .rawFile = "not a zip archive"});
  RunResult unreadable = Check(w, {"-x", "gamma"});
  ASSERT_TRUE(unreadable.ExitedWith(1)) << unreadable.Describe();
  EXPECT_EQ(unreadable.out, found.out);
  EXPECT_TRUE(unreadable.err.starts_with("bad.zip: zip: Not a zip archive\ntheta: Info.CheckUpdates: "))
      << unreadable.err;

  // Without -x gamma has its update.
  RunResult all = Check(w);
  ASSERT_TRUE(all.ExitedWith(1)) << all.Describe();
  EXPECT_EQ(all.out, "alpha v1.0.0 -> v1.2.0\ngamma v1.0.0 -> v1.1.0\nomega v0.9.0-pre.1 -> v0.9.0\n");
}

// The database out of reach fails every check the same way: one line, not
// one per mod; a manifest that doesn't read still has its own.
TEST(CheckE2E, UnreachableDatabaseIsOneLine) {
  ModWorld w;
  for (const char* id : {"one", "two", "three"}) w.AddMod({.entry = id, .modid = id, .name = id, .version = "1.0.0"});
  w.AddMod({.entry = "bad.zip", .rawFile = "not a zip archive"});
  RunResult r = Check(w);
  ASSERT_TRUE(r.ExitedWith(1)) << r.Describe();
  EXPECT_EQ(r.out, "");
  const std::string once = "None of the 3 mods could be checked: ";
  EXPECT_TRUE(r.err.starts_with("bad.zip: zip: Not a zip archive\n" + once)) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  EXPECT_EQ(r.err.find("api/mod"), std::string::npos) << "no mod's own address: " << r.err;

  // Failures of another kind beside them: each mod on its line.
  w.AddMod({.entry = "noid", .name = "No id", .version = "1.0.0"});
  RunResult mixed = Check(w);
  ASSERT_TRUE(mixed.ExitedWith(1)) << mixed.Describe();
  EXPECT_EQ(mixed.err.find(once), std::string::npos) << mixed.err;
  EXPECT_NE(mixed.err.find("\nnoid: no modid\n"), std::string::npos) << mixed.err;
  EXPECT_EQ(std::count(mixed.err.begin(), mixed.err.end(), '\n'), 5) << mixed.err;

  // One mod checked: the others' failures are their own, each on its line.
  w.AddPage("two", "two", {{.version = "1.0.0", .filename = "two.zip"}});
  RunResult some = Check(w);
  ASSERT_TRUE(some.ExitedWith(1)) << some.Describe();
  EXPECT_TRUE(some.err.starts_with("bad.zip: zip: Not a zip archive\nnoid: no modid\none: Info.CheckUpdates: Get "))
      << some.err;
  EXPECT_NE(some.err.find("\nthree: Info.CheckUpdates: Get "), std::string::npos) << some.err;
  EXPECT_EQ(some.err.find(once), std::string::npos) << some.err;
}

// A cron job may run it beside a player's own run: it never writes the mods
// or backup folders, downloads nothing, takes no lock (one is held here, as
// by a run in progress), and never waits for input (the input here stays
// open, so a read would hang until the timeout).
TEST(CheckE2E, ChangesNothingAndReadsNoInput) {
  ModWorld w;
  w.AddMod({.entry = "alpha.zip", .modid = "alpha", .name = "Alpha", .version = "1.0.0"});
  w.AddPage("alpha", "Alpha", {{.version = "1.2.0", .filename = "alpha_1.2.0.zip"}});
  // A journal that does not read: an update would report it, the check
  // leaves it alone.
  WriteFile(w.BackupDir() + "/.tanglethorne-replace-abc123.journal", "garbage\n");
  auto lock = platform::FolderLock::Acquire(w.ModsDir());
  ASSERT_TRUE(lock.has_value()) << lock.error().Text();
  const auto mods = Snapshot(w.ModsDir());
  const auto backups = Snapshot(w.BackupDir());

  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"-y"}, {"--json"}}) {
    RunOptions o;
    o.args = w.Args({"--check"});
    o.args.insert(o.args.end(), extra.begin(), extra.end());
    o.env = Unreachable(w.Env());
    o.stdinMode = StdinMode::Text;
    o.stdinText = "1\n\n";
    o.keepStdinOpen = true;
    o.timeout = std::chrono::seconds(20);
    RunResult r = RunProgram(o);
    ASSERT_TRUE(r.ExitedWith(100)) << r.Describe();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Snapshot(w.ModsDir()), mods);
    EXPECT_EQ(Snapshot(w.BackupDir()), backups);
  }
  EXPECT_EQ(w.Requests(), 0);
}

// Every mod in the JSON form, in discovery order, with its status and the
// fields that apply to it.
TEST(CheckE2E, JsonNamesEveryModWithItsStatus) {
  ModWorld w;
  w.AddMod({.entry = "alpha", .modid = "alpha", .name = "Alpha \"A\"", .version = "1.0.0"});
  w.AddPage("alpha", "Alpha", {{.version = "1.2.0", .filename = "alpha_1.2.0.zip"}});
  w.AddMod({.entry = "bad.zip", .rawFile = "not a zip archive"});
  AddUpToDate(w);
  w.AddMod({.entry = "eps", .modid = "eps", .name = "Eps", .version = "1.0.0"});
  w.AddPage("eps", "Eps", {{.version = "1.1.0", .filename = "eps_1.1.0.zip", .tags = {"1.20.0-rc.2"}}});
  w.AddMod({.entry = "theta", .modid = "theta", .name = "Theta", .version = "1.0.0"});
  w.AddMod({.entry = "zeta", .modid = "zeta", .name = "Zeta", .version = "1.0.0"});
  w.AddPage("zeta", "Zeta", {{.version = "1.1.0", .filename = "zeta_1.1.0.zip", .tags = {"1.19.0"}}});

  RunResult r = Check(w, {"--json", "-x", "gamma", "--game-version", "1.20.0"});
  ASSERT_TRUE(r.ExitedWith(1)) << r.Describe();
  EXPECT_TRUE(r.err.starts_with("bad.zip: zip: Not a zip archive\ntheta: Info.CheckUpdates: Get ")) << r.err;
  const Json doc = Json::parse(r.out);
  const auto page = [](const std::string& id) { return Json(DefaultPageURL(id)); };
  const Json want = Json::array({
      {{"modid", "alpha"}, {"name", "Alpha \"A\""}, {"entry", "alpha"}, {"installed", "v1.0.0"}, {"status", "update"},
       {"available", "v1.2.0"}, {"file", "alpha_1.2.0.zip"}, {"page", page("alpha")}},
      {{"modid", ""}, {"name", ""}, {"entry", "bad.zip"}, {"installed", ""}, {"status", "error"},
       {"error", "zip: Not a zip archive"}},
      {{"modid", "beta"}, {"name", "Beta"}, {"entry", "beta.zip"}, {"installed", "v2.0.0"}, {"status", "up_to_date"},
       {"page", page("beta")}},
      {{"modid", "delta"}, {"name", "Delta"}, {"entry", "delta"}, {"installed", "v1.0.0"},
       {"status", "skipped_pre_release"}, {"available", "v1.1.0-rc.1"}, {"page", page("delta")}},
      {{"modid", "eps"}, {"name", "Eps"}, {"entry", "eps"}, {"installed", "v1.0.0"}, {"status", "skipped_unstable"},
       {"available", "v1.1.0"}, {"page", page("eps")}},
      {{"modid", "gamma"}, {"name", "Gamma"}, {"entry", "gamma"}, {"installed", "v1.0.0"}, {"status", "ignored"}},
      {{"modid", "theta"}, {"name", "Theta"}, {"entry", "theta"}, {"installed", "v1.0.0"}, {"status", "error"},
       {"error", doc[6].value("error", "")}},
      {{"modid", "zeta"}, {"name", "Zeta"}, {"entry", "zeta"}, {"installed", "v1.0.0"}, {"status", "other_game"},
       {"available", "v1.1.0"}, {"page", page("zeta")}},
  });
  EXPECT_EQ(doc, want) << r.out;
  EXPECT_TRUE(doc[6]["error"].get<std::string>().starts_with("Info.CheckUpdates: Get \"")) << r.out;
}

// An empty folder has nothing to update; a folder that can't be read is a
// failure a script must see, not an empty list.
TEST(CheckE2E, EmptyAndMissingModsFolder) {
  ModWorld w;
  w.AddMod({.entry = "placeholder", .name = "P", .version = "1.0.0"});
  std::filesystem::remove_all(std::filesystem::path(w.ModsDir()) / "placeholder");
  const struct {
    std::vector<std::string> args;
    std::string out;
  } empty[] = {{{"--check"}, ""}, {{"--check", "--json"}, "[]\n"}, {{"--list", "--json"}, "[]\n"}};
  for (const auto& c : empty) {
    RunResult r = RunTanglethorne(w.Args(c.args), w.Env());
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.err, "") << c.args.back();
  }

  const std::string gone = w.Root() + "/nowhere";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--check"}, {"--check", "--json"}, {"--list", "--json"}}) {
    std::vector<std::string> words = {"-m", gone};
    words.insert(words.end(), args.begin(), args.end());
    RunResult r = RunTanglethorne(words, w.Env());
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();
    EXPECT_EQ(r.out, "") << args.back();
    EXPECT_NE(r.err.find("nowhere"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// Holds count as the update modes count them: a mod held at its version is
// not asked about; one held at another version is offered exactly that one,
// whatever the game version.
TEST(CheckE2E, HeldModsAsTheUpdateModesSeeThem) {
  ModWorld w;
  w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
  w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}});
  w.AddMod({.entry = "ps", .modid = "primitivesurvival", .name = "Primitive Survival", .version = "2.0.0"});
  w.AddPage("primitivesurvival", "Primitive Survival",
            {{.version = "2.1.0", .filename = "ps_2.1.0.zip"},
             {.version = "1.9.0", .filename = "ps_1.9.0.zip", .tags = {"1.19.0"}}});
  WriteFile(platform::JoinPath(w.Root(), "home/.config/Tanglethorne/holds.txt"),
            "foo@v1.0.0\nprimitivesurvival@v1.9.0\n");

  RunResult r = Check(w, {"--game-version", "1.20.0"});
  ASSERT_TRUE(r.ExitedWith(100)) << r.Describe();
  EXPECT_EQ(r.out, "primitivesurvival v2.0.0 -> v1.9.0\n");
  EXPECT_EQ(r.err, "");

  RunResult j = Check(w, {"--game-version", "1.20.0", "--json"});
  ASSERT_TRUE(j.ExitedWith(100)) << j.Describe();
  EXPECT_EQ(Json::parse(j.out),
            Json::array({{{"modid", "foo"}, {"name", "Foo"}, {"entry", "foo.zip"}, {"installed", "v1.0.0"},
                          {"status", "held"}},
                         {{"modid", "primitivesurvival"}, {"name", "Primitive Survival"}, {"entry", "ps"},
                          {"installed", "v2.0.0"}, {"status", "update"}, {"available", "v1.9.0"},
                          {"file", "ps_1.9.0.zip"}, {"page", DefaultPageURL("primitivesurvival")}}}))
      << j.out;
}

}  // namespace
}  // namespace tt::test
