// The interactive mode driven in-process: real mods folders and page-cache
// files, release files from a local server, whole transcripts compared.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "config/settings.hpp"
#include "modes/interactive.hpp"
#include "support/local_server.hpp"
#include "support/mod_world.hpp"
#include "support/mode_run.hpp"
#include "support/temp_dir.hpp"

namespace tt::modes {
namespace {

using test::Entries;
using test::ModWorld;
using test::ReleaseSpec;

std::string run(const config::Settings& s, const std::string& input) { return test::RunMode(Interactive, s, input); }

// The prompt ends without a line break and the answer is not echoed into the transcript, so the
// text expected after it begins with its own "\n".
const std::string kPrompt = "\n=> Mods to EXCLUDE from update: (e.g. 1 2 3, 1-3, ^4)\n=> ";

// Foo (zip, 1.0.0 -> 1.2.0), Baz (folder, up to date), Bar (ignored).
struct Fixture {
  ModWorld w;
  Fixture() {
    w.AddMod({.entry = "bar.zip", .modid = "bar", .name = "Bar", .version = "1.0.0"});
    w.AddMod({.entry = "baz", .modid = "baz", .name = "Baz", .version = "2.0.0"});
    w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
    // Bar's page offers a far newer release on purpose: if the ignore list were not applied, Bar
    // would be listed and the count would be 2 instead of 1.
    w.AddPage("bar", "Bar", {{.version = "9.0.0", .filename = "bar_9.0.0.zip"}});
    // The only release equals the installed 2.0.0, which makes Baz the one mod counted as up to
    // date.
    w.AddPage("baz", "Baz", {{.version = "2.0.0", .filename = "baz_2.0.0.zip"}});
    w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}});
  }
  config::Settings settings() const {
    auto s = w.Settings();
    // The list holds mod ids, while the report prints the display name, Bar.
    s.IgnoredMods = {"bar"};
    return s;
  }
};

// Both counts leave out the ignored mod: of the three installed, Foo has an update, Baz is up to
// date and Bar gets only its own line.
const std::string kReport =
    ":: Searching for updates...\n"
    " Bar@v1.0.0 - Ignored\n"
    ":: 1 updates available (1 are up to date).\n\n"
    "[1] Foo (v1.0.0 -> v1.2.0) - " + test::DefaultPageURL("foo") + "\n";

// A bare line break excludes nothing, so Foo is replaced. The new file takes the release's
// filename, which is why foo.zip gives way to foo_1.2.0.zip instead of being overwritten.
TEST(Interactive, ReplacesTheChosenModsAndWaits) {
  Fixture f;
  EXPECT_EQ(run(f.settings(), "\n"),
            kReport + kPrompt + "\n:: Updating mods...\n Foo@v1.2.0 - OK\nPress any key to exit...");
  EXPECT_EQ(Entries(f.w.ModsDir()), (std::vector<std::string>{"bar.zip", "baz", "foo_1.2.0.zip"}));
  EXPECT_EQ(test::ReadFile(f.w.ModsDir() + "/foo_1.2.0.zip"), f.w.ReleaseBytes("foo_1.2.0.zip"));
  // An empty folder also shows that no journal is left behind after a successful replacement.
  EXPECT_EQ(Entries(f.w.BackupDir()), std::vector<std::string>{}) << "the backup is deleted";
}

TEST(Interactive, AnswersThatUpdateNothing) {
  struct Case {
    std::string input;
    std::string tail;
  };
  // The list has one entry, number 1. "1" excludes it directly; "^2" excludes all but number 2, so
  // 1 goes as well, and its "\r\n" shows that a carriage return does not spoil the number. "abc"
  // is refused, and the run ends without the updating step.
  const std::vector<Case> cases = {
      {"1\n", "\n:: Updating mods...\n"},
      {"^2\r\n", "\n:: Updating mods...\n"},
      {"abc\n", "\nInvalid exclude expression: invalid int: abc\n"},
  };
  for (const auto& c : cases) {
    // A new world for each case keeps the folder contents and the request count from carrying over
    // into the next one.
    Fixture f;
    EXPECT_EQ(run(f.settings(), c.input), kReport + kPrompt + c.tail + "Press any key to exit...") << c.input;
    EXPECT_EQ(Entries(f.w.ModsDir()), (std::vector<std::string>{"bar.zip", "baz", "foo.zip"})) << c.input;
    EXPECT_EQ(f.w.Requests(), 0) << c.input;
  }
}

// The transcript matches that of a real update, down to the OK, so only the folder contents and
// the request count can tell that nothing was done.
TEST(Interactive, DryRunTouchesNothing) {
  Fixture f;
  auto s = f.settings();
  s.DryRun = true;
  EXPECT_EQ(run(s, ""), kReport + kPrompt + "\n:: Updating mods...\n Foo@v1.2.0 - OK\nPress any key to exit...");
  EXPECT_EQ(Entries(f.w.ModsDir()), (std::vector<std::string>{"bar.zip", "baz", "foo.zip"}));
  EXPECT_EQ(Entries(f.w.BackupDir()), std::vector<std::string>{});
  EXPECT_EQ(f.w.Requests(), 0);
}

// Each failure of one mod is printed on its line, the mod stays installed,
// and the next mod is still updated.
TEST(Interactive, FailedReplacementsKeepTheOldModAndGoOn) {
  ModWorld w;
  w.AddMod({.entry = "a.zip", .modid = "a", .name = "A", .version = "1.0.0"});
  w.AddMod({.entry = "b", .modid = "b", .name = "B", .version = "1.0.0"});
  w.AddMod({.entry = "c.zip", .modid = "c", .name = "C", .version = "1.0.0"});
  // A's file is answered with 404 and B's is cut off partway, so one download fails on its status
  // and the other during the transfer. C is served normally and comes last, to show that the loop
  // goes on.
  w.AddPage("a", "A", {{.version = "1.1.0", .filename = "a_1.1.0.zip", .serve = ReleaseSpec::Serve::NotFound}});
  w.AddPage("b", "B", {{.version = "1.1.0", .filename = "b_1.1.0.zip", .serve = ReleaseSpec::Serve::Cut}});
  w.AddPage("c", "C", {{.version = "1.1.0", .filename = "c_1.1.0.zip"}});
  auto s = w.Settings();
  // With NoConfirm the exclude prompt is not printed, so the updating step follows straight after
  // the list.
  s.NoConfirm = true;
  s.KeepBackup = true;
  // The one line left open is the end of B's error, whose wording is not fixed here; the text
  // before and after it is still compared exactly.
  test::ExpectWithOneLine(run(s, ""),
                    ":: Searching for updates...\n"
                    ":: 3 updates available (0 are up to date).\n\n"
                    "[1] A (v1.0.0 -> v1.1.0) - " + test::DefaultPageURL("a") + "\n"
                    "[2] B (v1.0.0 -> v1.1.0) - " + test::DefaultPageURL("b") + "\n"
                    "[3] C (v1.0.0 -> v1.1.0) - " + test::DefaultPageURL("c") + "\n"
                    "\n:: Updating mods...\n"
                    " A@v1.1.0- Download: status: 404 Not Found\n"
                    " B@v1.1.0- ",
                    " C@v1.1.0 - OK\nPress any key to exit...");
  EXPECT_EQ(Entries(w.ModsDir()), (std::vector<std::string>{"a.zip", "b", "c_1.1.0.zip"}));
  // The name b alone would not prove much, so a file inside the folder is read to show that the
  // old contents are there.
  EXPECT_EQ(test::ReadFile(w.ModsDir() + "/b/assets/readme.txt"), "folder mod b\n");
  // KeepBackup keeps only what was really replaced: a.zip and b are back in the mods folder, and
  // no copy or journal of them stays here.
  EXPECT_EQ(Entries(w.BackupDir()), std::vector<std::string>{"c.zip"}) << "kept backup";
}

TEST(Interactive, FailedRestoreLeavesTheModInTheBackupFolder) {
  ModWorld w;
  w.AddMod({.entry = "a", .modid = "a", .name = "A", .version = "1.0.0"});
  w.AddPage("a", "A", {{.version = "1.1.0", .filename = "a_1.1.0.zip"}});
  // While the mod is away, something else takes its name in the mods folder.
  w.Server().Handle("/files/a_1.1.0.zip", [&w](const httplib::Request&, httplib::Response& res) {
    // The download may start ahead of the backup.
    for (int i = 0; i < 500 && !std::filesystem::exists(w.BackupDir() + "/a"); ++i) {
      // Waits at most 500 times 10 ms, about five seconds, for the backup to appear. Without the
      // wait the file below could be written into the mod's own folder before it is moved away.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Writing this file creates a new folder named a, so the name is taken and not empty when the
    // mod should be moved back.
    test::WriteFile(w.ModsDir() + "/a/other.txt", "squatter");
    // The failed download is what sets off the restore; both errors then appear in the transcript,
    // the download's first.
    res.status = 404;
  });
  auto s = w.Settings();
  s.NoConfirm = true;
  test::ExpectWithOneLine(run(s, ""),
                    ":: Searching for updates...\n"
                    ":: 1 updates available (0 are up to date).\n\n"
                    "[1] A (v1.0.0 -> v1.1.0) - " + test::DefaultPageURL("a") + "\n"
                    "\n:: Updating mods...\n"
                    " A@v1.1.0- Download: status: 404 Not Found\n"
                    "Restore: ",
                    "Press any key to exit...");
  // The journal stays: the next start tries again to put the mod back.
  EXPECT_THAT(Entries(w.BackupDir()), ::testing::ElementsAre(::testing::StartsWith(".tanglethorne-replace-"), "a"));
  // The mod's own file is still whole in the backup folder, so a failed restore loses nothing.
  EXPECT_EQ(test::ReadFile(w.BackupDir() + "/a/assets/readme.txt"), "folder mod a\n");
}

TEST(Interactive, BackupFailureLeavesTheModInPlace) {
  Fixture f;
  // A plain file at this path means that the backup folder can't be created or used.
  test::WriteFile(f.w.BackupDir(), "a file where the backup folder should be");
  test::ExpectWithOneLine(run(f.settings(), "\n"), kReport + kPrompt + "\n:: Updating mods...\n Foo@v1.2.0- ",
                    "Press any key to exit...");
  EXPECT_EQ(Entries(f.w.ModsDir()), (std::vector<std::string>{"bar.zip", "baz", "foo.zip"}));
  // No request at all means the backup problem stops the replacement before the download is asked
  // for.
  EXPECT_EQ(f.w.Requests(), 0);
}

// The report: errors keyed by name (failed manifests share ""), both kinds
// of skipped pre-releases, and the counts.
TEST(Interactive, ReportSections) {
  ModWorld w;
  // The two mods without a usable manifest have no name, so they share one key and one line. That
  // line's text is left open below.
  w.AddMod({.entry = "broken1.zip", .rawFile = "not a zip"});
  w.AddMod({.entry = "broken2", .noManifest = true});
  w.AddMod({.entry = "noid.zip", .name = "NoId", .version = "1.0.0"});
  w.AddMod({.entry = "pre.zip", .modid = "pre", .name = "Pre", .version = "1.0.0"});
  w.AddMod({.entry = "unstable", .modid = "unstable", .name = "Unstable", .version = "1.0.0"});
  // Here the version itself is a pre-release; the stable 1.0.0 is what is installed already, so it
  // offers no update.
  w.AddPage("pre", "Pre", {{.version = "1.1.0-rc.1", .filename = "pre.zip"}, {.version = "1.0.0", .filename = "p.zip"}});
  // Version 2.0.0 looks stable, but its tag names a pre-release, which puts it in the other
  // section of the report.
  w.AddPage("unstable", "Unstable",
            {{.version = "2.0.0", .filename = "u.zip", .tags = {"1.21.0-pre.1"}}, {.version = "1.0.0", .filename = "o.zip"}});
  // Skipped and failed mods are in neither count, hence 0 and 0. With nothing to update there is
  // no prompt and no updating step.
  test::ExpectWithOneLine(run(w.Settings(), ""),
                    ":: Searching for updates...\n:: Errors encountered during check:\n : ",
                    " NoId: no modid\n"
                    ":: Pre-release updates skipped:\n"
                    " Pre (v1.0.0 -> v1.1.0-rc.1) - " + test::DefaultPageURL("pre") + "\n"
                    ":: Unstable updates skipped:\n"
                    " Unstable (v1.0.0 -> v2.0.0) - " + test::DefaultPageURL("unstable") + "\n"
                    ":: 0 updates available (0 are up to date).\n\n"
                    "Press any key to exit...");
}

TEST(Interactive, NothingToCheck) {
  test::TempDir dir;
  auto s = config::Defaults();
  s.ModPath = dir / "missing";
  s.BackupPath = dir / "backup";
  std::string out = run(s, "");
  EXPECT_TRUE(out.starts_with("Error loading mods: ")) << out;
  EXPECT_TRUE(out.ends_with("\nPress any key to exit...")) << out;

  // The temporary folder exists but holds no mods, which is reported with its own message and not
  // as a loading error.
  s.ModPath = dir.path();
  EXPECT_EQ(run(s, ""), "No Mods found\nPress any key to exit...");
}

// A page that can't be fetched is a check error keyed by the mod's name.
TEST(Interactive, FetchErrorIsReportedUnderTheName) {
  // No page is added for foo, so the check has to ask this server, which answers 500. The mod is
  // then counted neither as an update nor as up to date.
  test::LocalServer db;
  db.Serve("/api/mod/foo", "<html>down</html>", 500, "text/html");
  ModWorld w;
  w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
  auto s = w.Settings();
  s.ModDBBase = db.base_url();
  std::string out = run(s, "");
  test::ExpectWithOneLine(out, ":: Searching for updates...\n:: Errors encountered during check:\n Foo: Info.CheckUpdates: ",
                    ":: 0 updates available (0 are up to date).\n\nPress any key to exit...");
}

// A name can't forge a line of the list or the transcript: its line breaks
// and bidirectional controls print as U+FFFD, on the mod's own line.
TEST(Interactive, NamesFromOutsideStayOnTheirLine) {
  ModWorld w;
  w.AddMod({.entry = "foo.zip",
            .manifest = R"({"modid": "foo", "version": "1.0.0",
                            "name": "Foo\n[2] Evil (v1.0.0 -> v9.9.9) - x\u202e\r"})"});
  w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}});
  auto s = w.Settings();
  s.DryRun = true;
  // These are the UTF-8 bytes of U+FFFD. Each of the three characters becomes one of them: the
  // line break after Foo, then the bidirectional control and the carriage return at the end.
  const std::string R = "\xEF\xBF\xBD";
  const std::string shown = "Foo" + R + "[2] Evil (v1.0.0 -> v9.9.9) - x" + R + R;
  EXPECT_EQ(run(s, "\n"), ":: Searching for updates...\n:: 1 updates available (0 are up to date).\n\n[1] " + shown +
                              " (v1.0.0 -> v1.2.0) - " + test::DefaultPageURL("foo") + "\n" + kPrompt +
                              "\n:: Updating mods...\n " + shown + "@v1.2.0 - OK\nPress any key to exit...");
}

}  // namespace
}  // namespace tt::modes
