#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "config/settings.hpp"
#include "mod/page_cache.hpp"
#include "modes/modes.hpp"
#include "platform/http_client.hpp"
#include "support/fake_http_client.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace fs = std::filesystem;

namespace tt::modes {
namespace {

// The release archive the fake database serves for `id` at `version`.
std::string ReleaseZip(const std::string& id, const std::string& version) {
  return test::ZipBytes({{"modinfo.json", R"({"modid": ")" + id + R"(", "version": ")" + version + R"("})"}});
}

test::FakeHttpClient::Response Body(std::string body, long status = 200) {
  test::FakeHttpClient::Response r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

class ModListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::umask(022);  // the permission checks below assume the usual mask
    auto s = config::Defaults();
    s.ModPath = dir_ / "Mods";
    s.CacheDir = dir_ / "cache";
    s.ModDBBase = "https://db.test/";
    config::Set(s);
  }
  void TearDown() override { mod::WaitForCacheWrites(); }

  void AddFolderMod(const std::string& entry, const std::string& modinfo) {
    test::WriteFile(dir_ / ("Mods/" + entry + "/modinfo.json"), modinfo);
  }
  std::string RunExport(const std::string& path) {
    std::ostringstream out;
    Export(path, out);
    return out.str();
  }
  std::string RunImport(const std::string& path) {
    platform::ScopedHttpClient use(client_);
    std::ostringstream out;
    Import(path, out);
    return out.str();
  }
  // A page for `id` named `name` with one release per version; the release
  // file is served at https://files.test/<id>-<version>.zip.
  void ServePage(const std::string& id, const std::string& name, const std::vector<std::string>& versions) {
    std::string releases;
    for (const std::string& v : versions) {
      if (!releases.empty()) releases += ",";
      std::string file = id + "-" + v + ".zip";
      releases += R"({"mainfile": "https://files.test/)" + file + R"(", "filename": ")" + file +
                  R"(", "modidstr": ")" + id + R"(", "modversion": ")" + v + R"(", "tags": ["1.20.0"]})";
      client_.Serve("https://files.test/" + file, Body(ReleaseZip(id, v)));
    }
    client_.Serve("https://db.test/api/mod/" + id,
                  Body(R"({"mod": {"name": ")" + name + R"(", "releases": [)" + releases + R"(]}, "statuscode": "200"})"));
  }

  test::TempDir dir_;
  test::FakeHttpClient client_;
};

TEST_F(ModListTest, ExportWritesModsWithIdsInDiscoveryOrder) {
  AddFolderMod("a", R"({"modid": "a", "name": "A", "version": "1.0.0"})");
  AddFolderMod("b", R"({"name": "B", "version": "2.0.0"})");
  // Failed to read, but its mod id was read: still exported.
  AddFolderMod("c", R"({"modid": "c", "version": "3.0.0", "requiredOnClient": "yes"})");
  AddFolderMod("d", R"({"modid": "d"})");
  test::WriteFile(dir_ / "out/mods.txt", "old list that is longer than the new one");

  EXPECT_EQ(RunExport(dir_ / "out/mods.txt"), "B@v2.0.0 - no modid\nFinished export " + (dir_ / "out/mods.txt") + "\n");
  EXPECT_EQ(test::ReadFile(dir_ / "out/mods.txt"), "a@v1.0.0\nc@v3.0.0\nd@");
}

TEST_F(ModListTest, ExportEdgeFolders) {
  // No exportable mod: an empty list is still written.
  AddFolderMod("b", R"({"name": "B", "version": "2.0.0"})");
  EXPECT_EQ(RunExport(dir_ / "x/y/mods.txt"), "B@v2.0.0 - no modid\nFinished export " + (dir_ / "x/y/mods.txt") + "\n");
  EXPECT_TRUE(fs::exists(dir_ / "x/y/mods.txt"));
  EXPECT_EQ(test::ReadFile(dir_ / "x/y/mods.txt"), "");
#ifndef _WIN32
  EXPECT_EQ(fs::status(dir_ / "x/y").permissions() & fs::perms::mask, fs::perms(0755));
#endif

  // The parent can't be made: nothing else happens.
  test::WriteFile(dir_ / "plain", "");
#ifdef _WIN32
  const char* not_a_dir = ": File exists\n";
#else
  const char* not_a_dir = ": Not a directory\n";
#endif
  EXPECT_EQ(RunExport(dir_ / "plain/mods.txt"), "mkdir " + (dir_ / "plain") + not_a_dir);

  // No mods at all: no list is written.
  fs::remove_all(dir_ / "Mods/b");
  EXPECT_EQ(RunExport(dir_ / "none.txt"), "No Mods found\n");
  EXPECT_FALSE(fs::exists(dir_ / "none.txt"));
}

TEST_F(ModListTest, ImportDownloadsEachListedRelease) {
  ServePage("a", "Mod A", {"1.1.0", "1.0.0"});
  ServePage("b", "Mod B", {"2.0.0"});
  ServePage("c", "Mod C", {"1.0.0"});
  client_.Serve("https://files.test/c-1.0.0.zip", Body("gone", 404));
  test::WriteFile(dir_ / "list.txt", "a@1.0.0\r\n\r\nb@v2.0\nabc@x\na@9.9.9\nc@1.0.0\nb@2.0.0 ");
  auto s = config::Get();
  s.DryRun = true;  // import ignores it
  config::Set(s);

  EXPECT_EQ(RunImport(dir_ / "list.txt"),
            "Downloading Mod A@v1.0.0 - SUCCESS\n"
            "failed to parse info\n"
            "Downloading Mod B@v2.0.0 - SUCCESS\n"
            "UpdateFromString: SemVer: 'x' is not a valid Semantic Version\n"
            "UpdateFromString: no release found for a\n"
            "Downloading Mod C@v1.0.0 - FAIL\nDownload: status: 404\n"
            "UpdateFromString: SemVer: '2.0.0 ' is not a valid Semantic Version\n"
            "Finished import\n");
  EXPECT_EQ(test::ReadFile(dir_ / "Mods/a-1.0.0.zip"), ReleaseZip("a", "1.0.0"));
  EXPECT_EQ(test::ReadFile(dir_ / "Mods/b-2.0.0.zip"), ReleaseZip("b", "2.0.0"));
  EXPECT_FALSE(fs::exists(dir_ / "Mods/c-1.0.0.zip"));
#ifndef _WIN32
  EXPECT_EQ(fs::status(dir_ / "Mods").permissions() & fs::perms::mask, fs::perms(0755));
#endif
}

TEST_F(ModListTest, ImportSplitsLongLines) {
  // 4096 bytes of "a@1.0.0" padding and then "b@2.0.0": the second piece is
  // looked up as a line of its own.
  ServePage("b", "Mod B", {"2.0.0"});
  test::WriteFile(dir_ / "list.txt", std::string(4096, 'z') + "b@2.0.0\n");
  EXPECT_EQ(RunImport(dir_ / "list.txt"), "failed to parse info\nDownloading Mod B@v2.0.0 - SUCCESS\nFinished import\n");
}

TEST_F(ModListTest, ImportOfUnreadableList) {
  EXPECT_EQ(RunImport(dir_ / "nope.txt"), "open " + (dir_ / "nope.txt") + ": No such file or directory\n");
  // A folder opens but can't be read: the read error ends the import.
  fs::create_directories(dir_ / "folder.txt");
#ifdef _WIN32
  // Windows won't even open it.
  EXPECT_EQ(RunImport(dir_ / "folder.txt"), "open " + (dir_ / "folder.txt") + ": Permission denied\n");
#else
  EXPECT_EQ(RunImport(dir_ / "folder.txt"), "read " + (dir_ / "folder.txt") + ": Is a directory\n");
#endif
  EXPECT_TRUE(client_.Requests().empty());
}

}  // namespace
}  // namespace tt::modes
