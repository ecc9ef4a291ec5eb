/*
 * Tests the update history at three levels: one run as a line of JSON and back, the file of such
 * lines as runs are saved into it, and the object that gathers a run's changes. Runs built by
 * sample() go in through FormatRun or SaveRun and come back through ParseRun or ReadHistory. The
 * tests across processes start this same binary again, filtered to HistoryRaceChild.Write and
 * steered by two environment variables, then count the records left in the file.
 */
#include "update/run_history.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "config/settings.hpp"
#include "platform/native_io.hpp"
#include "platform/self_path.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace tt::update {
namespace {

// Samples differ only in their id, which is what SaveRun goes by when it replaces a line. The two
// changes cover an update that worked and a new install that failed.
HistoryRun sample(std::string id) {
  HistoryRun r;
  r.Id = std::move(id);
  r.Started = "2027-01-02T05:47:00Z";
  r.Kind = "update";
  // The quotes and line break here, like the backslash and control byte in the first change's
  // name, read back only if the writer escapes them.
  r.ModsFolder = "/games/VS \"Mods\"\n";
  r.BackupFolder = "/games/ModBackups";
  r.KeptBackups = true;
  r.Changes.push_back({.ModID = "foo", .Name = "Foo \\ \x01", .OldVersion = "v1.0.0", .OldFile = "foo.zip",
                       .NewVersion = "v1.2.0", .NewFile = "foo_1.2.0.zip", .Backup = "/games/ModBackups/foo.zip",
                       .Ok = true, .Error = ""});
  r.Changes.push_back({.ModID = "bar", .Name = "Bar", .OldVersion = "", .OldFile = "", .NewVersion = "v2.0.0",
                       .NewFile = "bar.zip", .Backup = "", .Ok = false, .Error = "Download: status: 404 Not Found"});
  return r;
}

TEST(RunHistory, ALineReadsBackAsTheRunItRecords) {
  const HistoryRun r = sample("20270102T054700Z-abc123");
  const std::string line = FormatRun(r);
  // The file holds one run a line, so a raw line break from ModsFolder would split the record in
  // two.
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_TRUE(line.starts_with(R"({"id":"20270102T054700Z-abc123","started":"2027-01-02T05:47:00Z",)")) << line;
  // The empty old version and file of the second change are written as null, and come back as
  // empty strings.
  EXPECT_NE(line.find(R"("old_version":null,"old_file":null)"), std::string::npos) << line;
  Result<HistoryRun> back = ParseRun(line);
  ASSERT_TRUE(back) << back.error().Text();
  EXPECT_EQ(back->ModsFolder, r.ModsFolder);
  EXPECT_TRUE(back->KeptBackups);
  ASSERT_EQ(back->Changes.size(), 2u);
  EXPECT_EQ(back->Changes[0].Name, r.Changes[0].Name);
  EXPECT_EQ(back->Changes[0].Backup, r.Changes[0].Backup);
  EXPECT_TRUE(back->Changes[0].Ok);
  EXPECT_EQ(back->Changes[1].OldFile, "");
  EXPECT_EQ(back->Changes[1].Error, r.Changes[1].Error);

  // Bytes that are no UTF-8 (file names need not be) are no failure.
  HistoryRun odd = r;
  // Each of the two bad bytes comes back as the three-byte replacement character, so the 7-byte
  // name grows to 11.
  odd.Changes[0].OldFile = "f\xff\xfe.zip";
  Result<HistoryRun> oddBack = ParseRun(FormatRun(odd));
  ASSERT_TRUE(oddBack);
  EXPECT_EQ(oddBack->Changes[0].OldFile, "f\xEF\xBF\xBD\xEF\xBF\xBD.zip");

  // Members a later version may add are passed over.
  std::string later = line;
  // Goes in just after the opening brace, its trailing comma keeping the JSON valid. The nesting
  // checks that a whole value is skipped, not just up to the first closing bracket.
  later.insert(1, R"("extra":{"a":[1,{"b":null}]},)");
  Result<HistoryRun> laterBack = ParseRun(later);
  ASSERT_TRUE(laterBack) << later;
  EXPECT_EQ(laterBack->Changes.size(), 2u);

  // In turn: nothing, not an object, an id that is a number, no id, and an object never closed.
  for (const char* bad : {"", "[]", "{\"id\":1}", "{\"mods_folder\":\"/m\"}", "{\"id\":\"x\",\"mods_folder\":\"/m\""}) {
    EXPECT_FALSE(ParseRun(bad)) << bad;
  }
}

TEST(RunHistory, SavingReplacesTheRunsOwnLineAndKeepsTheRest) {
  test::TempDir dir;
  const std::string path = dir / "state/Tanglethorne/history.jsonl";
  // A history not yet written reads as no runs rather than as an error.
  EXPECT_TRUE(ReadHistory(path)->empty());
  HistoryRun a = sample("a"), b = sample("b");
  ASSERT_TRUE(SaveRun(path, a));
  // A damaged line stays as it is, and is passed over.
  test::WriteFile(path, test::ReadFile(path) + "{not json\n");
  ASSERT_TRUE(SaveRun(path, b));
  // Same id with one change fewer: the second save must replace b's line, not add a third run.
  b.Changes.pop_back();
  ASSERT_TRUE(SaveRun(path, b));
  const std::string text = test::ReadFile(path);
  EXPECT_EQ(text, FormatRun(a) + "\n{not json\n" + FormatRun(b) + "\n");
  Result<std::vector<HistoryRun>> runs = ReadHistory(path);
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), 2u);
  EXPECT_EQ((*runs)[1].Changes.size(), 1u);
}

// A history only grows: past its bound the oldest runs make room, so it never
// reaches the size beyond which it could no longer be read, and every later
// run is still recorded.
TEST(RunHistory, TheOldestRunsMakeRoomOnceItIsLong) {
  test::TempDir dir;
  const std::string path = dir / "history.jsonl";
  HistoryRun big = sample("big");
  // Long lines reach the bound with few runs.
  big.Changes.resize(1500, big.Changes[0]);
  const std::size_t line = FormatRun(big).size() + 1;
  const std::size_t fit = kHistoryKept / line;
  std::string text;
  for (std::size_t i = 0; i < fit + 5; ++i) {
    big.Id = "old" + std::to_string(i);
    text += FormatRun(big) + "\n";
  }
  test::WriteFile(path, text);
  big.Id = "new";
  ASSERT_TRUE(SaveRun(path, big));
  Result<std::vector<HistoryRun>> runs = ReadHistory(path);
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), fit);
  // The file starts with old0 to old(fit + 4); with the new run that makes fit + 6. Keeping fit of
  // them drops the six oldest, old0 to old5.
  EXPECT_EQ(runs->front().Id, "old" + std::to_string(6));
  EXPECT_EQ(runs->back().Id, "new");
  EXPECT_LE(std::filesystem::file_size(path), kHistoryKept);
}

TEST(RunHistory, WritesOnlyARunThatChangedSomething) {
  test::TempDir dir;
  config::Settings s = config::Defaults();
  s.ModPath = dir / "Mods";
  s.BackupPath = dir / "ModBackups";
  s.HistoryFile = dir / "history.jsonl";
  {
    // Destroyed at the closing brace without a change added, so no file may appear.
    RunHistory nothing(s, "update");
  }
  EXPECT_FALSE(std::filesystem::exists(s.HistoryFile));
  {
    // The block ends the object's life before the file is read: CutShort is checked on a run that
    // ended normally.
    RunHistory one(s, "import");
    one.Add(HistoryChange{.ModID = "foo", .Name = "Foo", .OldVersion = "", .OldFile = "", .NewVersion = "v1.0.0", .NewFile = "foo.zip", .Backup = "", .Ok = true, .Error = ""});
  }
  Result<std::vector<HistoryRun>> runs = ReadHistory(s.HistoryFile);
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), 1u);
  EXPECT_EQ((*runs)[0].Kind, "import");
  EXPECT_EQ((*runs)[0].ModsFolder, s.ModPath);
  EXPECT_FALSE((*runs)[0].CutShort);
}

// The writer of HistoryAcrossProcesses: TT_HISTORY_RACE runs saved to the
// history file TT_HISTORY_RACE_FILE, one after another as fast as it can.
TEST(HistoryRaceChild, Write) {
  std::optional<std::string> file = platform::GetEnv("TT_HISTORY_RACE_FILE");
  std::optional<std::string> prefix = platform::GetEnv("TT_HISTORY_RACE");
  // A plain run of the whole suite comes through here too, without the variables.
  if (!file || !prefix) GTEST_SKIP() << "only run as a child of HistoryAcrossProcesses";
  for (int i = 0; i < 60; ++i) {
    // Ids run from a0 to a59 for prefix a, all distinct, so no save replaces an earlier one and
    // the parent can count records.
    if (Status st = SaveRun(*file, sample(*prefix + std::to_string(i))); !st) {
      std::fprintf(stderr, "%s\n", st.error().Text().c_str());
      std::_Exit(3);
    }
  }
  // _Exit skips the flushing of a normal exit.
  std::fflush(nullptr);
  std::_Exit(0);
}

// Two runs on different mods folders hold different folder locks, yet save
// into the one history: neither may write back a history that misses the
// other's record.
TEST(HistoryAcrossProcesses, TwoWritersAtOnceLoseNoRecord) {
  test::TempDir dir;
  const std::string path = dir / "state/Tanglethorne/history.jsonl";
  ASSERT_TRUE(SaveRun(path, sample("first")));
  auto writer = [&](const std::string& prefix) {
    test::RunOptions o;
    o.program = *platform::ExecutablePath();
    o.args = {"--gtest_filter=HistoryRaceChild.Write"};
    o.env = {{"TT_HISTORY_RACE_FILE", path}, {"TT_HISTORY_RACE", prefix}};
    o.timeout = std::chrono::seconds(60);
    return test::RunProgram(o);
  };
  // One writer runs on this thread and one on the other, so both processes save at once; b is read
  // only after the join.
  test::RunResult a, b;
  std::thread other([&] { b = writer("b"); });
  a = writer("a");
  other.join();
  ASSERT_TRUE(a.ExitedWith(0)) << a.Describe();
  ASSERT_TRUE(b.ExitedWith(0)) << b.Describe();
  Result<std::vector<HistoryRun>> runs = ReadHistory(path);
  ASSERT_TRUE(runs);
  // The first run plus 60 from each writer. A child that skipped its test would also exit with 0,
  // so only this count shows that both wrote.
  EXPECT_EQ(runs->size(), 121u);
}

// A lock file this user can't write (left by a run as root, say) still
// locks: the history stays writable wherever it was before.
TEST(HistoryAcrossProcesses, ALockFileOfAnotherUserStillLocks) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX permission bits";
#else
  if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs root and setpriv to leave a file of another user";
  test::TempDir dir;
  if (!test::OthersCanReach(dir.path())) GTEST_SKIP() << "nobody may not walk down to " << dir.path();
  const std::string state = dir / "state";
  std::filesystem::create_directories(state);
  const std::string path = state + "/history.jsonl";
  test::WriteFile(path + ".lock", "");
  // Only the folder changes hands. The lock file made above stays root's, while nobody can still
  // create the history beside it.
  ASSERT_EQ(std::system(("chown nobody: '" + state + "'").c_str()), 0);
  test::RunOptions o;
  o.program = *platform::ExecutablePath();
  o.args = {"--gtest_filter=HistoryRaceChild.Write"};
  o.env = {{"TT_HISTORY_RACE_FILE", path}, {"TT_HISTORY_RACE", "a"}};
  o.user = "nobody";
  test::RunResult r = test::RunProgram(o);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  Result<std::vector<HistoryRun>> runs = ReadHistory(path);
  ASSERT_TRUE(runs);
  // No run was saved beforehand, so the child's 60 are all there is.
  EXPECT_EQ(runs->size(), 60u);
#endif
}

}  // namespace
}  // namespace tt::update
