// The simple mode driven in-process: real mods folders and page-cache files,
// release files from a local server, whole transcripts compared.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <sstream>

#include "config/settings.hpp"
#include "modes/modes.hpp"
#include "support/mod_world.hpp"
#include "support/mode_run.hpp"
#include "support/temp_dir.hpp"

namespace tt::modes {
namespace {

using test::Entries;
using test::ModWorld;
using test::ReleaseSpec;

// All answers are handed over up front, so input that runs out counts as end of input at the next
// question, not as a wait.
std::string run(const config::Settings& s, const std::string& input) { return test::RunMode(Simple, s, input); }

// One mod of every outcome; answers 'n' for A, 'A' for B, so C is replaced
// without a question.
TEST(Simple, OneLinePerModAndQuestionsUntilAll) {
  ModWorld w;
  w.AddMod({.entry = "a.zip", .modid = "a", .name = "A", .version = "1.0.0"});
  w.AddMod({.entry = "b.zip", .modid = "b", .name = "B", .version = "1.0.0"});
  // The extra "type" value makes the modinfo unreadable. Its place between B and C also shows that
  // an "all" answer outlives a failed mod in between.
  w.AddMod({.entry = "bar.zip", .modid = "bar", .name = "Bar", .version = "1.0.0", .extra = R"("type": "mod")"});
  // An entry without ".zip" is a folder mod. It is replaced by a zip, so "c" goes and c_1.0.1.zip
  // takes its place.
  w.AddMod({.entry = "c", .modid = "c", .name = "C", .version = "1.0.0"});
  w.AddMod({.entry = "d.zip", .modid = "d", .name = "D", .version = "1.0.0"});
  w.AddMod({.entry = "e.zip", .modid = "e", .name = "E", .version = "1.0.0"});
  w.AddMod({.entry = "f.zip", .modid = "f", .name = "F", .version = "1.0.0"});
  // Without a modid there is nothing to look a page up by, so this mod gets none.
  w.AddMod({.entry = "g.zip", .name = "G", .version = "1.0.0"});
  w.AddMod({.entry = "h.zip", .modid = "h", .name = "H", .version = "1.0.0"});
  w.AddPage("a", "A", {{.version = "1.1.0", .filename = "a_1.1.0.zip"}});
  w.AddPage("b", "B", {{.version = "2.0.0", .filename = "b_2.0.0.zip"}});
  w.AddPage("c", "C", {{.version = "1.0.1", .filename = "c_1.0.1.zip"}});
  w.AddPage("d", "D", {{.version = "1.0.0", .filename = "d.zip"}});
  w.AddPage("e", "E", {{.version = "1.1.0-rc.1", .filename = "e_rc.zip"}});
  // The release version itself is stable and newer (1.0.0 to 1.1.0). Only its game version tag is
  // a pre-release, and that alone keeps it from being offered.
  w.AddPage("f", "F", {{.version = "1.1.0", .filename = "f.zip", .tags = {"1.21.0-rc.1"}}});
  // A newer release exists for H, so the "Ignore" line can only come from the IgnoredMods setting
  // and not from a lack of updates.
  w.AddPage("h", "H", {{.version = "2.0.0", .filename = "h.zip"}});
  auto s = w.Settings();
  s.IgnoredMods = {"h"};
  s.NoConfirm = true;  // not consulted: the questions are still asked

  EXPECT_EQ(run(s, "n\nA\n"),
            "Updating mods: " + w.ModsDir() + "\n"
            "Update A: v1.0.0 => v1.1.0? [Y/n/a] "
            "Update B: v1.0.0 => v2.0.0? [Y/n/a] "
            "Downloading B: v1.0.0 => v2.0.0 - SUCCESS\n"
            "Removing B@v1.0.0 - SUCCESS\n"
            "\x1b[0;31m!!! bar.zip - Failed: mod.Type: unknown value: mod\n\x1b[0m"
            "Downloading C: v1.0.0 => v1.0.1 - SUCCESS\n"
            "Removing C@v1.0.0 - SUCCESS\n"
            "D@v1.0.0 - No updates\n"
            "E@v1.0.0 - Pre-release version available\n"
            "F@v1.0.0 - Pre-release game version support available\n"
            "G@v1.0.0 - no modid\n"
            "H@v1.0.0 - Ignore\n"
            "Finished update\n"
            "Press any key ");
  // A keeps its old file because its question got "n". B and C now carry the file names of their
  // releases, and the old entries are gone.
  EXPECT_EQ(Entries(w.ModsDir()), (std::vector<std::string>{"a.zip", "b_2.0.0.zip", "bar.zip", "c_1.0.1.zip",
                                                             "d.zip", "e.zip", "f.zip", "g.zip", "h.zip"}));
  EXPECT_EQ(test::ReadFile(w.ModsDir() + "/c_1.0.1.zip"), w.ReleaseBytes("c_1.0.1.zip"));
  EXPECT_EQ(Entries(w.BackupDir()), std::vector<std::string>{});
}

// A folder mod and a zip mod each lose their download in a different way, and both must come back
// from the backup. The lowercase "a" also means "all": B is tried without a question.
TEST(Simple, FailedDownloadRestoresTheMod) {
  ModWorld w;
  w.AddMod({.entry = "a", .modid = "a", .name = "A", .version = "1.0.0"});
  w.AddMod({.entry = "b.zip", .modid = "b", .name = "B", .version = "1.0.0"});
  w.AddPage("a", "A", {{.version = "1.1.0", .filename = "a.zip", .serve = ReleaseSpec::Serve::NotFound}});
  w.AddPage("b", "B", {{.version = "1.1.0", .filename = "b_new.zip", .serve = ReleaseSpec::Serve::Cut}});
  // Read before the run, as the restored zip is compared with it byte for byte.
  const std::string before = test::ReadFile(w.ModsDir() + "/b.zip");
  // The reason for B's broken transfer is the one line left open here; everything before and after
  // it is fixed text.
  test::ExpectWithOneLine(run(w.Settings(), "a\n"),
                    "Updating mods: " + w.ModsDir() + "\n"
                    "Update A: v1.0.0 => v1.1.0? [Y/n/a] "
                    "Downloading A: v1.0.0 => v1.1.0 - FAIL\n"
                    "Download: status: 404 Not Found\n"
                    "Downloading B: v1.0.0 => v1.1.0 - FAIL\n",
                    "Finished update\nPress any key ");
  // Neither a.zip nor b_new.zip may show up, so a failed download leaves no partial file behind.
  EXPECT_EQ(Entries(w.ModsDir()), (std::vector<std::string>{"a", "b.zip"}));
  EXPECT_EQ(test::ReadFile(w.ModsDir() + "/a/assets/readme.txt"), "folder mod a\n");
  EXPECT_EQ(test::ReadFile(w.ModsDir() + "/b.zip"), before);
  EXPECT_EQ(Entries(w.BackupDir()), std::vector<std::string>{});
}

TEST(Simple, FailedRestoreLeavesTheModInTheBackupFolder) {
  ModWorld w;
  w.AddMod({.entry = "a", .modid = "a", .name = "A", .version = "1.0.0"});
  w.AddPage("a", "A", {{.version = "1.1.0", .filename = "a_1.1.0.zip"}});
  // The request arrives after the mod has moved to the backup folder. Writing into Mods/a at that
  // moment makes the folder exist again with a file in it, so when the 404 triggers the restore,
  // the old place is taken.
  w.Server().Handle("/files/a_1.1.0.zip", [&w](const httplib::Request&, httplib::Response& res) {
    test::WriteFile(w.ModsDir() + "/a/other.txt", "squatter");
    res.status = 404;
  });
  // With no input at all the question is still printed, and end of input takes the default, yes.
  test::ExpectWithOneLine(run(w.Settings(), ""),
                    "Updating mods: " + w.ModsDir() + "\n"
                    "Update A: v1.0.0 => v1.1.0? [Y/n/a] "
                    "Downloading A: v1.0.0 => v1.1.0 - FAIL\n"
                    "Download: status: 404 Not Found\n"
                    "A@v1.0.0 - Restore failed: ",
                    "Finished update\nPress any key ");
  // The journal stays: the next start tries again to put the mod back.
  EXPECT_THAT(Entries(w.BackupDir()), ::testing::ElementsAre(::testing::StartsWith(".tanglethorne-replace-"), "a"));
  EXPECT_EQ(test::ReadFile(w.BackupDir() + "/a/assets/readme.txt"), "folder mod a\n");
}

// An empty answer line accepts the update, so the run gets as far as the backup step and fails
// there.
TEST(Simple, FailedBackupIsPrintedAndTheModStays) {
  ModWorld w;
  w.AddMod({.entry = "a.zip", .modid = "a", .name = "A", .version = "1.0.0"});
  w.AddPage("a", "A", {{.version = "1.1.0", .filename = "a_1.1.0.zip"}});
  // A plain file at the backup path keeps a folder from being made or used there.
  test::WriteFile(w.BackupDir(), "a file where the backup folder should be");
  test::ExpectWithOneLine(run(w.Settings(), "\n"),
                    "Updating mods: " + w.ModsDir() + "\n"
                    "Update A: v1.0.0 => v1.1.0? [Y/n/a] "
                    "A@v1.0.0 - Backup failed: ",
                    "Finished update\nPress any key ");
  EXPECT_EQ(Entries(w.ModsDir()), std::vector<std::string>{"a.zip"});
  // The backup comes before the download: when it fails, the release is never requested.
  EXPECT_EQ(w.Requests(), 0);
}

// A missing mods folder gives an error line whose wording is left open, while an existing folder
// without mods gives the fixed "No Mods found". Neither run prints "Finished update", but both end
// with the key prompt.
TEST(Simple, NothingToWalk) {
  test::TempDir dir;
  auto s = config::Defaults();
  s.ModPath = dir / "missing";
  s.BackupPath = dir / "backup";
  test::ExpectWithOneLine(run(s, ""), "Updating mods: " + s.ModPath + "\n", "Press any key ");

  s.ModPath = dir.path();
  EXPECT_EQ(run(s, ""), "Updating mods: " + dir.path() + "\nNo Mods found\nPress any key ");
}

}  // namespace
}  // namespace tt::modes
