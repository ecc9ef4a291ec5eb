#include "update/recovery.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/special_file.hpp"
#include "platform/paths.hpp"
#include "update/replace_journal.hpp"
#include "update/stored_name.hpp"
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
    std::ostringstream err;
    RecoverInterruptedReplacements(mods, backup, out, err);
    EXPECT_EQ(out.str(), c.printed);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(Entries(mods), c.mods);
    EXPECT_EQ(Entries(backup), c.backup);
    if (!c.newInPlace && (c.movedToBackup || c.copiedToBackup)) {
      EXPECT_EQ(ReadFile(mods + "/foo.zip"), "old");
    }
    if (c.newInPlace && std::string(c.release) != "foo.zip" && !c.newNameTakenBefore) {
      EXPECT_EQ(ReadFile(mods + "/" + c.release), "half") << "the new release is what stays";
    }

    std::ostringstream again;
    RecoverInterruptedReplacements(mods, backup, again, again);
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
  // Cut short: no run of ours leaves that (journals get their name whole), so it stays, and is reported.
  WriteFile(backup + "/.tanglethorne-replace-aaaaaa.journal", full.substr(0, full.size() - 4));
  // Not a journal of ours: it stays, and is reported.
  WriteFile(backup + "/.tanglethorne-replace-bbbbbb.journal", "something else\n");
  // Killed while the journal's temporary file was written: it goes.
  WriteFile(backup + "/..tanglethorne-replace-cccccc.journal.tmp-abc123", full.substr(0, full.find("\nname ") + 1));

  std::ostringstream out, err;
  RecoverInterruptedReplacements(mods, backup, out, err);
  EXPECT_THAT(out.str(), ::testing::StartsWith(":: Could not read an interrupted update's journal: read " +
                                               platform::JoinPath(backup, ".tanglethorne-replace-bbbbbb.journal") +
                                               ": not a replacement journal\n"));
  EXPECT_EQ(err.str(), "Not obeying the journal " + platform::JoinPath(backup, ".tanglethorne-replace-aaaaaa.journal") +
                           ": it is cut short; it names Foo (foo.zip)\n");
  EXPECT_EQ(Entries(backup), (Names{".tanglethorne-replace-aaaaaa.journal", ".tanglethorne-replace-bbbbbb.journal"}));
  EXPECT_EQ(Entries(mods), Names{"foo.zip"});

  // Values with line breaks and "%" survive the round trip.
  r.Mod = "50% more\nlines";
  auto back = ParseJournal(FormatJournal(r));
  ASSERT_TRUE(back) << back.error().Text();
  EXPECT_TRUE(back->Complete);
  EXPECT_EQ(back->Mod, r.Mod);
}

// A journal its run marked finished (it could not remove it) is only removed:
// the update it tells of is not finished again, though the files are in the
// state a run killed just before the journal went leaves.
TEST(Recovery, AJournalMarkedFinishedIsOnlyRemoved) {
  test::TempDir dir;
  const std::string mods = dir / "Mods", backup = dir / "Backups";
  WriteFile(mods + "/foo.zip", "old");
  ReplacementJournal journal;
  ASSERT_TRUE(journal.Begin(backup, mods + "/foo.zip", "Foo", "foo_1.2.0.zip"));
  fs::rename(platform::ToPath(mods + "/foo.zip"), platform::ToPath(backup + "/foo.zip"));
  WriteFile(mods + "/foo_1.2.0.zip", "new");
  const Names journals = Entries(backup);
  ASSERT_EQ(journals.size(), 2u);
  const std::string path = platform::JoinPath(backup, journals[0]);
  // What RemoveJournal writes when the removal fails.
  ASSERT_TRUE(platform::WriteInto(path, "tanglethorne replacement 1\nfinished\n"));
  Result<JournalRecord> read = ParseJournal(ReadFile(path));
  ASSERT_TRUE(read) << read.error().Text();
  EXPECT_TRUE(read->Finished);

  std::ostringstream out, err;
  RecoverInterruptedReplacements(mods, backup, out, err);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(Entries(backup), Names{"foo.zip"});
  EXPECT_EQ(Entries(mods), Names{"foo_1.2.0.zip"});
}

// Two mods folders may share a backup folder, each run under its own mods
// folder's lock: a run deletes only the journal temporaries no run can be
// writing, never one the other folder's run is writing at that moment.
TEST(Recovery, LeavesTheJournalTemporariesOfARunOnAnotherModsFolder) {
  test::TempDir dir;
  const std::string mods = dir / "Mods", other = dir / "OtherMods", backup = dir / "Backups";
  WriteFile(mods + "/foo.zip", "old");
  JournalRecord r;
  r.Name = "foo.zip";
  r.Mod = "Foo";
  r.ModsFolder = other;
  const std::string others = FormatJournal(r);
  r.ModsFolder = mods;
  const std::string ours = FormatJournal(r);
  const std::string tmp = backup + "/..tanglethorne-replace-";
  WriteFile(tmp + "aaaaaa.journal.tmp-abc123", others);                       // being written: stays
  WriteFile(tmp + "bbbbbb.journal.tmp-abc123", "");                           // just made, no text yet: stays
  WriteFile(tmp + "cccccc.journal.tmp-abc123", ours.substr(0, ours.size() - 4));  // this folder's: goes
  WriteFile(tmp + "dddddd.journal.tmp-abc123", others);                       // long left behind: goes
  fs::last_write_time(platform::ToPath(tmp + "dddddd.journal.tmp-abc123"),
                      fs::file_time_type::clock::now() - std::chrono::hours(2));

  std::ostringstream out, err;
  RecoverInterruptedReplacements(mods, backup, out, err);
  EXPECT_EQ(out.str() + err.str(), "");
  EXPECT_EQ(Entries(backup), (Names{"..tanglethorne-replace-aaaaaa.journal.tmp-abc123",
                                    "..tanglethorne-replace-bbbbbb.journal.tmp-abc123"}));
  EXPECT_EQ(Entries(mods), Names{"foo.zip"});
}

// Journals that another user planted, or that would steer the program out of
// its two folders: none is obeyed. Each would otherwise move foo.zip out of
// the backup folder, or delete or move files in a folder of the player's.
TEST(Recovery, ObeysOnlyThePlayersOwnJournals) {
  struct Case {
    const char* name;
    std::function<void(JournalRecord&)> edit;  // of a journal that would restore foo.zip
    // Plants the file at `path` instead of writing the journal there; the
    // text is the journal's. May skip the case (returns false).
    std::function<bool(const std::string& path, const std::string& text, const test::TempDir& dir)> plant;
    const char* why;  // after "Not obeying the journal <path>: "
  };
  auto write = [](const std::string& path, const std::string& text, const test::TempDir&) {
    WriteFile(path, text);
    return true;
  };
  const auto keep = [](JournalRecord&) {};
  std::vector<Case> cases = {
      {"another mods folder", [](JournalRecord& r) { r.ModsFolder = r.ModsFolder + "/../Documents"; }, write,
       "it names another mods folder: "},
      {"a name with ..", [](JournalRecord& r) { r.Name = "../Documents/notes.txt"; }, write,
       "its mod's name is not one file name: ../Documents/notes.txt"},
      {"a name that is ..", [](JournalRecord& r) { r.Name = ".."; }, write, "its mod's name is not one file name: .."},
      {"a name with a separator", [](JournalRecord& r) { r.Name = "sub/foo.zip"; }, write,
       "its mod's name is not one file name: sub/foo.zip"},
      {"a new name with ..", [](JournalRecord& r) {
         r.NewName = "../Documents/notes.txt";
         r.PartPrefix = PartFilePrefix(r.NewName);
       }, write, "its new file's name is not one file name: ../Documents/notes.txt"},
      // "b" would delete bar.zip as a download's leftover.
      {"a part prefix of its own", [](JournalRecord& r) { r.PartPrefix = "b"; }, write,
       "its part prefix b is not its new file's"},
      {"cut short", keep,
       [](const std::string& path, const std::string& text, const test::TempDir&) {
         WriteFile(path, text.substr(0, text.find("new ")));
         return true;
       },
       "it is cut short; it names Foo (foo.zip); foo.zip is only in the backup folder"},
#ifndef _WIN32
      {"group-writable", keep,
       [](const std::string& path, const std::string& text, const test::TempDir&) {
         WriteFile(path, text);
         fs::permissions(path, fs::perms::group_write, fs::perm_options::add);
         return true;
       },
       "it can be written by other users"},
      {"another user's", keep,
       [](const std::string& path, const std::string& text, const test::TempDir&) {
         WriteFile(path, text);
         return ::chown(path.c_str(), 65534, 65534) == 0;
       },
       "it belongs to another user"},
      {"a link to a journal", keep,
       [](const std::string& path, const std::string& text, const test::TempDir& dir) {
         WriteFile(dir / "elsewhere.journal", text);
         fs::create_symlink(dir / "elsewhere.journal", path);
         return true;
       },
       "it is a symbolic link"},
      // Opening it to read would wait for a writer for ever.
      {"a FIFO", keep,
       [](const std::string& path, const std::string&, const test::TempDir&) {
         return ::mkfifo(path.c_str(), 0600) == 0;
       },
       "it is not a regular file"},
      {"in a folder all can write", keep,
       [](const std::string& path, const std::string& text, const test::TempDir&) {
         WriteFile(path, text);
         fs::permissions(fs::path(path).parent_path(), fs::perms::all | fs::perms::sticky_bit);
         return true;
       },
       "the backup folder can be written by other users"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string mods = dir / "Mods", backup = dir / "Backups", documents = dir / "Documents";
    // The old mod waits in the backup folder, as after a killed update.
    WriteFile(backup + "/foo.zip", "old");
    WriteFile(mods + "/bar.zip", "bar");
    WriteFile(mods + "/.foo_1.2.0.zip.part-abc123", "half");
    WriteFile(documents + "/notes.txt", "mine");
    WriteFile(documents + "/.foo_1.2.0.zip.part-abc123", "mine too");
    JournalRecord r;
    r.ModsFolder = platform::FromPath(fs::absolute(mods).lexically_normal());
    r.Name = "foo.zip";
    r.Mod = "Foo";
    r.NewName = "foo_1.2.0.zip";
    r.PartPrefix = PartFilePrefix(r.NewName);
    c.edit(r);
    const std::string journal = platform::JoinPath(backup, ".tanglethorne-replace-abcdef.journal");
    if (!c.plant(journal, FormatJournal(r), dir)) {
      std::cerr << "skipped: " << c.name << " can't be planted here\n";
      continue;
    }
    const auto before = test::Snapshot(dir.path());

    std::ostringstream out, err;
    RecoverInterruptedReplacements(mods, backup, out, err);
    EXPECT_EQ(out.str(), "");
    const std::string said = err.str();
    EXPECT_THAT(said, ::testing::StartsWith("Not obeying the journal " + journal + ": " + c.why));
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(test::Snapshot(dir.path()), before) << "nothing moved, nothing deleted";
    EXPECT_TRUE(fs::exists(fs::symlink_status(journal)));

    auto listed = ListUnfinishedReplacements(backup, mods);
    ASSERT_TRUE(listed) << listed.error().Text();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_THAT(listed->front().Refused, ::testing::StartsWith(c.why));
#ifndef _WIN32
    fs::permissions(backup, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
#endif
  }
}

}  // namespace
}  // namespace tt::update
