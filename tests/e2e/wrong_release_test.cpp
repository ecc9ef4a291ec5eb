// Downloads that must not replace a mod, on the real binary: a release that
// is no archive of the mod, and a release named like another mod's file.
// Backups of the same name as an older backup.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/local_server.hpp"
#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace tt::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using Names = std::vector<std::string>;

struct Mode {
  std::string name;
  std::vector<std::string> args;
  std::string input;
  std::string fooFailure;     // how the failure of Foo's download is printed
  std::string gadgetFailure;  // and Gadget's
};

const std::string kNotAZip = "Download: not a mod archive: zip: Not a zip archive";
const std::string kEvil = "Download: the archive holds mod \"evil\", not \"gadget\"";

const std::vector<Mode> kModes = {
    {"interactive", {"-y"}, "", " Foo@v1.1.0- " + kNotAZip + "\n", " Gadget@v1.1.0- " + kEvil + "\n"},
    {"simple", {"-s"}, "a\n", "Downloading Foo: v1.0.0 => v1.1.0 - FAIL\n" + kNotAZip + "\n",
     "Downloading Gadget: v1.0.0 => v1.1.0 - FAIL\n" + kEvil + "\n"},
};

RunResult run(const ModWorld& w, const Mode& mode, std::vector<std::string> extra = {}) {
  RunOptions o;
  o.args = w.Args(mode.args);
  o.args.insert(o.args.end(), extra.begin(), extra.end());
  o.env = w.Env();
  o.stdinMode = StdinMode::Text;
  o.stdinText = mode.input;
  return RunProgram(o);
}

// A captive portal answers Foo's download with a page, and Gadget's release
// is another mod's archive: both mods are put back as they were.
TEST(WrongReleaseE2E, ADownloadThatIsNotTheModPutsTheModBack) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    ModWorld w;
    w.AddMod({.entry = "foo", .modid = "foo", .name = "Foo", .version = "1.0.0"});
    w.AddMod({.entry = "gadget.zip", .modid = "gadget", .name = "Gadget", .version = "1.0.0"});
    w.AddPage("foo", "Foo", {{.version = "1.1.0", .filename = "foo_1.1.0.zip"}});
    w.AddPage("gadget", "Gadget", {{.version = "1.1.0", .filename = "gadget_1.1.0.zip"}});
    w.Server().Serve("/files/foo_1.1.0.zip", "<html><body>Please log in</body></html>\n", 200, "text/html");
    w.Server().Serve("/files/gadget_1.1.0.zip",
                     ZipBytes({{"modinfo.json", R"({"modid": "evil", "version": "1.1.0"})"}}));
    const auto before = Snapshot(w.ModsDir());

    RunResult r = run(w, mode);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_THAT(r.out, HasSubstr(mode.fooFailure));
    EXPECT_THAT(r.out, HasSubstr(mode.gadgetFailure));
    EXPECT_THAT(r.out, Not(HasSubstr(" - OK")));
    EXPECT_THAT(r.out, Not(HasSubstr("SUCCESS")));
    EXPECT_EQ(Snapshot(w.ModsDir()), before);
    EXPECT_EQ(Entries(w.BackupDir()), Names{});

    // The next listing still reads both mods.
    RunResult list = RunTanglethorne(w.Args({"--list"}), w.Env());
    EXPECT_THAT(list.out, Not(HasSubstr("zip:"))) << list.Describe();
  }
}

TEST(WrongReleaseE2E, AnImportKeepsOnlyArchivesOfTheListedMod) {
  ModWorld w;
  w.AddPage("foo", "Foo", {{.version = "1.1.0", .filename = "foo_1.1.0.zip"}});
  w.AddPage("bar", "Bar", {{.version = "2.0.0", .filename = "bar_2.0.0.zip"}});
  w.Server().Serve("/files/foo_1.1.0.zip", "", 200, "text/html");
  WriteFile(w.Root() + "/list.txt", "foo@1.1.0\nbar@2.0.0\n");
  RunResult r = RunTanglethorne(w.Args({"--import", w.Root() + "/list.txt"}), w.Env());
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out,
            "Downloading Foo@v1.1.0 - FAIL\nDownload: not a mod archive: zip: Not a zip archive\n"
            "Downloading Bar@v2.0.0 - SUCCESS\nFinished import\n");
  EXPECT_EQ(Entries(w.ModsDir()), Names{"bar_2.0.0.zip"});
  EXPECT_EQ(ReadFile(w.ModsDir() + "/bar_2.0.0.zip"), w.ReleaseBytes("bar_2.0.0.zip"));
}

// Foo's release is stored under a name discovery would never read back;
// Gadget's archive holds an older version than its page lists: both mods are
// put back, and the next run offers the same updates again.
TEST(WrongReleaseE2E, AReleaseUnderAHiddenNameOrOfAnotherVersionPutsTheModBack) {
  const std::string badName = "Download: invalid file name \"foo-1.1.0.ZIP\"";
  const std::string oldVersion = "Download: the archive holds gadget v1.0.0, not v1.1.0";
  const std::vector<Mode> modes = {
      {"interactive", {"-y"}, "", " Foo@v1.1.0- " + badName + "\n", " Gadget@v1.1.0- " + oldVersion + "\n"},
      {"simple", {"-s"}, "a\n", "Downloading Foo: v1.0.0 => v1.1.0 - FAIL\n" + badName + "\n",
       "Downloading Gadget: v1.0.0 => v1.1.0 - FAIL\n" + oldVersion + "\n"},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    ModWorld w;
    w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
    w.AddMod({.entry = "gadget.zip", .modid = "gadget", .name = "Gadget", .version = "1.0.0"});
    w.AddPage("foo", "Foo", {{.version = "1.1.0", .filename = "foo-1.1.0.ZIP"}});
    w.AddPage("gadget", "Gadget", {{.version = "1.1.0", .filename = "gadget_1.1.0.zip"}});
    w.Server().Serve("/files/gadget_1.1.0.zip",
                     ZipBytes({{"modinfo.json", R"({"modid": "gadget", "version": "1.0.0"})"}}));
    const auto before = Snapshot(w.ModsDir());

    RunResult r = run(w, mode);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_THAT(r.out, HasSubstr(mode.fooFailure));
    EXPECT_THAT(r.out, HasSubstr(mode.gadgetFailure));
    EXPECT_THAT(r.out, Not(HasSubstr(" - OK")));
    EXPECT_EQ(Snapshot(w.ModsDir()), before);
    EXPECT_EQ(Entries(w.BackupDir()), Names{});
  }

  // The import refuses another version the same way.
  ModWorld w;
  w.AddPage("gadget", "Gadget", {{.version = "1.1.0", .filename = "gadget_1.1.0.zip"}});
  w.Server().Serve("/files/gadget_1.1.0.zip",
                   ZipBytes({{"modinfo.json", R"({"modid": "gadget", "version": "1.0.0"})"}}));
  WriteFile(w.Root() + "/list.txt", "gadget@1.1.0\n");
  RunResult r = RunTanglethorne(w.Args({"--import", w.Root() + "/list.txt"}), w.Env());
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, "Downloading Gadget@v1.1.0 - FAIL\n" + oldVersion + "\nFinished import\n");
  EXPECT_EQ(Entries(w.ModsDir()), Names{});
}

// An id that is not one segment of the database address, from a list line or
// from a manifest, is an error for that mod and is never asked for.
TEST(WrongReleaseE2E, AModIdThatIsNotOneAddressSegmentIsNeverRequested) {
  ModWorld w;
  w.AddMod({.entry = "up.zip", .modid = "%2e%2e%2ffiles%2fx", .name = "Up", .version = "1.0.0"});
  w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
  w.AddPage("foo", "Foo", {{.version = "1.0.0", .filename = "foo.zip"}});
  RunResult list = RunTanglethorne(w.Args({"-y", "--dry-run"}), w.Env());
  ASSERT_TRUE(list.ExitedWith(0)) << list.Describe();
  EXPECT_THAT(list.out, HasSubstr("invalid mod id \"%2e%2e%2ffiles%2fx\""));

  WriteFile(w.Root() + "/list.txt", "../../files/x@1.0.0\nfoo@1.0.0\n");
  RunResult imported = RunTanglethorne(w.Args({"--import", w.Root() + "/list.txt"}), w.Env());
  ASSERT_TRUE(imported.ExitedWith(0)) << imported.Describe();
  EXPECT_THAT(imported.out, HasSubstr("invalid mod id \"../../files/x\""));
  for (const auto& req : w.Server().requests()) {
    EXPECT_TRUE(req.target == "/api/mod/foo" || req.target.starts_with("/files/foo")) << req.target;
  }
}

// Mod a's page names its release like mod b's installed file. Even with -b
// (b would never have been backed up), a's download fails and b stays; b's
// own update later in the run goes through.
TEST(WrongReleaseE2E, AReleaseNamedLikeAnotherModsFileLeavesBothMods) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    ModWorld w;
    w.AddMod({.entry = "a.zip", .modid = "a", .name = "A", .version = "1.0.0"});
    w.AddMod({.entry = "b_1.0.0.zip", .modid = "b", .name = "B", .version = "1.0.0"});
    w.AddPage("a", "A", {{.version = "1.1.0", .filename = "b_1.0.0.zip"}});
    w.AddPage("b", "B", {{.version = "1.1.0", .filename = "b_1.1.0.zip"}});
    const std::string a = ReadFile(w.ModsDir() + "/a.zip");
    const std::string b = ReadFile(w.ModsDir() + "/b_1.0.0.zip");

    RunResult r = run(w, mode, {"-b"});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_THAT(r.out, HasSubstr("Download: b_1.0.0.zip would replace another mod's file\n"));
    EXPECT_EQ(Entries(w.ModsDir()), (Names{"a.zip", "b_1.1.0.zip"}));
    EXPECT_EQ(ReadFile(w.ModsDir() + "/a.zip"), a);
    EXPECT_EQ(ReadFile(w.ModsDir() + "/b_1.1.0.zip"), w.ReleaseBytes("b_1.1.0.zip"));
    EXPECT_EQ(Entries(w.BackupDir()), Names{"b_1.0.0.zip"});
    EXPECT_EQ(ReadFile(w.BackupDir() + "/b_1.0.0.zip"), b);
  }
}

// An earlier backup of a folder mod is replaced by the newer one, as an
// earlier backup of a file is.
TEST(WrongReleaseE2E, AFolderBackupReplacesAnOlderOneOfTheSameName) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    ModWorld w;
    w.AddMod({.entry = "gadget", .modid = "gadget", .name = "Gadget", .version = "1.0.0"});
    w.AddPage("gadget", "Gadget", {{.version = "1.1.0", .filename = "gadget_1.1.0.zip"}});
    WriteFile(w.BackupDir() + "/gadget/modinfo.json", R"({"modid": "gadget", "version": "0.9.0"})");
    WriteFile(w.BackupDir() + "/gadget/stale.txt", "from the older backup");
    const auto current = Snapshot(w.ModsDir() + "/gadget");

    RunResult r = run(w, mode, {"-b"});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_THAT(r.out, Not(HasSubstr("FAIL")));
    EXPECT_THAT(r.out, Not(HasSubstr("Backup failed")));
    EXPECT_EQ(Entries(w.ModsDir()), Names{"gadget_1.1.0.zip"});
    EXPECT_EQ(Entries(w.BackupDir()), Names{"gadget"});
    EXPECT_EQ(Snapshot(w.BackupDir() + "/gadget"), current);
  }
}

}  // namespace
}  // namespace tt::test
