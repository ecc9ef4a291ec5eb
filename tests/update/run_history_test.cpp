#include "update/run_history.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "config/settings.hpp"
#include "support/temp_dir.hpp"

namespace tt::update {
namespace {

HistoryRun sample(std::string id) {
  HistoryRun r;
  r.Id = std::move(id);
  r.Started = "2027-01-02T05:47:00Z";
  r.Kind = "update";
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
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_TRUE(line.starts_with(R"({"id":"20270102T054700Z-abc123","started":"2027-01-02T05:47:00Z",)")) << line;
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
  odd.Changes[0].OldFile = "f\xff\xfe.zip";
  Result<HistoryRun> oddBack = ParseRun(FormatRun(odd));
  ASSERT_TRUE(oddBack);
  EXPECT_EQ(oddBack->Changes[0].OldFile, "f\xEF\xBF\xBD\xEF\xBF\xBD.zip");

  // Members a later version may add are passed over.
  std::string later = line;
  later.insert(1, R"("extra":{"a":[1,{"b":null}]},)");
  Result<HistoryRun> laterBack = ParseRun(later);
  ASSERT_TRUE(laterBack) << later;
  EXPECT_EQ(laterBack->Changes.size(), 2u);

  for (const char* bad : {"", "[]", "{\"id\":1}", "{\"mods_folder\":\"/m\"}", "{\"id\":\"x\",\"mods_folder\":\"/m\""}) {
    EXPECT_FALSE(ParseRun(bad)) << bad;
  }
}

TEST(RunHistory, SavingReplacesTheRunsOwnLineAndKeepsTheRest) {
  test::TempDir dir;
  const std::string path = dir / "state/Tanglethorne/history.jsonl";
  EXPECT_TRUE(ReadHistory(path)->empty());
  HistoryRun a = sample("a"), b = sample("b");
  ASSERT_TRUE(SaveRun(path, a));
  // A damaged line stays as it is, and is passed over.
  test::WriteFile(path, test::ReadFile(path) + "{not json\n");
  ASSERT_TRUE(SaveRun(path, b));
  b.Changes.pop_back();
  ASSERT_TRUE(SaveRun(path, b));
  const std::string text = test::ReadFile(path);
  EXPECT_EQ(text, FormatRun(a) + "\n{not json\n" + FormatRun(b) + "\n");
  Result<std::vector<HistoryRun>> runs = ReadHistory(path);
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), 2u);
  EXPECT_EQ((*runs)[1].Changes.size(), 1u);
}

TEST(RunHistory, WritesOnlyARunThatChangedSomething) {
  test::TempDir dir;
  config::Settings s = config::Defaults();
  s.ModPath = dir / "Mods";
  s.BackupPath = dir / "ModBackups";
  s.HistoryFile = dir / "history.jsonl";
  {
    RunHistory nothing(s, "update");
  }
  EXPECT_FALSE(std::filesystem::exists(s.HistoryFile));
  {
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

}  // namespace
}  // namespace tt::update
