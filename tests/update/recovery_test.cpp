#include "update/recovery.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/paths.hpp"
#include "update/replace_journal.hpp"
#include "support/mod_world.hpp"
#include "support/temp_dir.hpp"

namespace tt::update {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using test::Entries;
using test::ReadFile;
using test::WriteFile;

// The states a run killed during the replacement of foo.zip can leave, and
// what the next start makes of them.
TEST(Recovery, FinishesWhatAKilledReplacementLeft) {
  struct Case {
    const char* name;
    const char* release;                 // the new release's file name
    bool newNameTakenBefore;             // something had the release's name before the backup
    bool movedToBackup;                  // the old mod had reached the backup folder
    bool newInPlace;                     // the new file had taken its name
    const char* printed;
    Names mods;
    Names backup;
    bool copiedToBackup = false;  // a backup folder on another drive: the old mod was copied there
  } cases[] = {
      {"download cut", "foo_1.2.0.zip", false, true, false, ":: Restored Foo from an interrupted update\n",
       {"foo.zip"}, {}},
      {"new file in place", "foo_1.2.0.zip", false, true, true,
       ":: Finished the interrupted update of Foo; the old version stays in the backup folder\n", {"foo_1.2.0.zip"},
       {"foo.zip"}},
      {"killed before the backup", "foo_1.2.0.zip", false, false, false, "", {"foo.zip"}, {}},
      {"same name, not yet replaced", "foo.zip", false, true, false, ":: Restored Foo from an interrupted update\n",
       {"foo.zip"}, {}},
      {"same name, replaced", "foo.zip", false, true, true, "", {"foo.zip"}, {"foo.zip"}},
      // The name was not the new release's doing: the old mod comes back.
      {"release name held by a copy", "foo_1.2.0.zip", true, true, false,
       ":: Restored Foo from an interrupted update\n", {"foo.zip", "foo_1.2.0.zip"}, {}},
      // Across drives the old mod stays until the new file is in place.
      {"copied, download cut", "foo_1.2.0.zip", false, false, false, "", {"foo.zip"}, {"foo.zip"}, true},
      {"copied, new file in place", "foo_1.2.0.zip", false, false, true,
       ":: Finished the interrupted update of Foo; the old version stays in the backup folder\n", {"foo_1.2.0.zip"},
       {"foo.zip"}, true},
      {"copied, same name replaced", "foo.zip", false, false, true, "", {"foo.zip"}, {"foo.zip"}, true},
      {"copied, release name held by a copy", "foo_1.2.0.zip", true, false, true, "", {"foo.zip", "foo_1.2.0.zip"},
       {"foo.zip"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string mods = dir / "Mods", backup = dir / "Backups";
    WriteFile(mods + "/foo.zip", "old");
    if (c.newNameTakenBefore) WriteFile(mods + "/" + c.release, "copy");
    ReplacementJournal journal;
    auto begun = journal.Begin(backup, mods + "/foo.zip", "Foo", c.release);
    ASSERT_TRUE(begun) << begun.error().Text();
    if (c.movedToBackup) fs::rename(mods + "/foo.zip", backup + "/foo.zip");
    if (c.copiedToBackup) fs::copy_file(mods + "/foo.zip", backup + "/foo.zip");
    WriteFile(mods + "/." + c.release + ".part-abc123", "half");
    if (c.newInPlace) fs::rename(mods + "/." + c.release + ".part-abc123", mods + "/" + c.release);
    // The process dies here: the journal is never finished.

    std::ostringstream out;
    RecoverInterruptedReplacements(backup, out);
    EXPECT_EQ(out.str(), c.printed);
    EXPECT_EQ(Entries(mods), c.mods);
    EXPECT_EQ(Entries(backup), c.backup);
    if (!c.newInPlace && (c.movedToBackup || c.copiedToBackup)) {
      EXPECT_EQ(ReadFile(mods + "/foo.zip"), "old");
    }
    if (c.newInPlace && std::string(c.release) != "foo.zip" && !c.newNameTakenBefore) {
      EXPECT_EQ(ReadFile(mods + "/" + c.release), "half") << "the new release is what stays";
    }

    std::ostringstream again;
    RecoverInterruptedReplacements(backup, again);
    EXPECT_EQ(again.str(), "") << "a second start has nothing left to do";
  }
}

TEST(Recovery, JournalsThatAreCutShortOrForeign) {
  test::TempDir dir;
  const std::string mods = dir / "Mods", backup = dir / "Backups";
  WriteFile(mods + "/foo.zip", "old");
  JournalRecord r;
  r.ModsFolder = mods;
  r.Name = "foo.zip";
  r.Mod = "Foo";
  const std::string full = FormatJournal(r);
  // Cut short while written: nothing had moved yet, and it goes without a word.
  WriteFile(backup + "/.tanglethorne-replace-aaaaaa.journal", full.substr(0, full.size() - 4));
  // Not a journal of ours: it stays, and is reported.
  WriteFile(backup + "/.tanglethorne-replace-bbbbbb.journal", "something else\n");
  // Killed while the journal's temporary file was written: it goes too.
  WriteFile(backup + "/..tanglethorne-replace-cccccc.journal.tmp-abc123", full.substr(0, 10));

  std::ostringstream out;
  RecoverInterruptedReplacements(backup, out);
  EXPECT_THAT(out.str(), ::testing::StartsWith(":: Could not read an interrupted update's journal: read " +
                                               platform::JoinPath(backup, ".tanglethorne-replace-bbbbbb.journal") +
                                               ": not a replacement journal\n"));
  EXPECT_EQ(Entries(backup), Names{".tanglethorne-replace-bbbbbb.journal"});
  EXPECT_EQ(Entries(mods), Names{"foo.zip"});

  // Values with line breaks and "%" survive the round trip.
  r.Mod = "50% more\nlines";
  auto back = ParseJournal(FormatJournal(r));
  ASSERT_TRUE(back) << back.error().Text();
  EXPECT_TRUE(back->Complete);
  EXPECT_EQ(back->Mod, r.Mod);
}

}  // namespace
}  // namespace tt::update
