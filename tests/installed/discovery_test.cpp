/*
 * Runs ManifestsFromPath on folders built in a temporary directory and checks which entries become
 * mods, in what order and with which error text. Discover unwraps the result for the tests that
 * expect the scan itself to succeed; a mod that cannot be read is still an entry of the list, with
 * its Error set. The list comes back in bytewise order of file names, and the tests that index
 * into it rely on that. The last test calls ParseModFS directly, through a folder view and a zip
 * view of the same bytes.
 */
#include "installed/discovery.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "installed/mod_fs.hpp"
#include "platform/file.hpp"
#include "platform/paths.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace tt::installed {
namespace {

namespace fs = std::filesystem;

std::string Manifest(const std::string& modid, const std::string& version = "1.0.0") {
  return "{\"modid\":\"" + modid + "\",\"name\":\"" + modid + "\",\"version\":\"" + version + "\"}";
}

// A failed scan is recorded as a test failure and gives an empty list, so callers check the size
// before they index. The streamed message is evaluated only when the expectation fails, so error()
// is not touched on success.
std::vector<std::unique_ptr<installed::Manifest>> Discover(const std::string& folder) {
  auto r = ManifestsFromPath(folder);
  EXPECT_TRUE(r.has_value()) << r.error().Text();
  return r ? std::move(*r) : std::vector<std::unique_ptr<installed::Manifest>>{};
}

TEST(ManifestsFromPath, FoldersAndZipArchivesOnly) {
  test::TempDir dir;
  test::WriteZip(dir / "b.zip", {{"modinfo.json", Manifest("bee")}, {"assets/x.json", "{}"}});
  test::WriteFile(dir / "a/modinfo.json", Manifest("ay", "2.0.0"));
  test::WriteFile(dir / "notes.txt", "hello");
  // The suffix has to match exactly: neither "c.ZIP" nor "d.zip.bak" is among the three mods
  // expected below.
  test::WriteZip(dir / "c.ZIP", {{"modinfo.json", Manifest("sea")}});
  test::WriteZip(dir / "d.zip.bak", {{"modinfo.json", Manifest("dee")}});
  test::WriteZip(dir / "deep/e.zip", {{"modinfo.json", Manifest("nested")}});  // two levels down: not a mod

  auto mods = Discover(dir.path());
  ASSERT_EQ(mods.size(), 3u);
  EXPECT_EQ(mods[0]->Path, platform::JoinPath(dir.path(), "a"));
  EXPECT_EQ(mods[0]->String(), "ay@v2.0.0");
  EXPECT_EQ(mods[1]->Path, platform::JoinPath(dir.path(), "b.zip"));
  EXPECT_EQ(mods[1]->ModID, "bee");
  EXPECT_FALSE(mods[1]->Error);
  // A folder is listed because it is a folder. "deep" has no modinfo.json of its own, so it
  // appears with an open error instead of being skipped.
  EXPECT_EQ(mods[2]->Path, platform::JoinPath(dir.path(), "deep"));
  ASSERT_TRUE(mods[2]->Error);
  EXPECT_EQ(mods[2]->Error->Text(),
            "open " + platform::JoinPath(mods[2]->Path, "modinfo.json") + ": No such file or directory");
}

// What a download or a move between drives cut short leaves is a whole mod
// under a hidden working name: never one more mod.
TEST(ManifestsFromPath, TheProgramsWorkingEntriesAreNoMods) {
  test::TempDir dir;
  test::WriteFile(dir / "foo/modinfo.json", Manifest("foo"));
  for (std::string_view tag : platform::kWorkingTags) {
    // Prefix plus random suffix makes a full working name. Each tag is tried on a folder and on an
    // archive, both with a readable manifest, so nothing but the name can keep them off the list.
    const std::string hidden = platform::HiddenPrefix("foo", tag) + platform::RandomSuffix();
    test::WriteFile(dir / (hidden + "/modinfo.json"), Manifest("foo"));
    test::WriteZip(dir / (platform::HiddenPrefix("bar.zip", tag) + platform::RandomSuffix()),
                   {{"modinfo.json", Manifest("bar")}});
  }
  // The longest names are cut to fit, and are still known.
  const std::string longName = std::string(240, 'l') + ".zip";
  test::WriteZip(dir / "long", {{"modinfo.json", Manifest("long")}});
  // Uncut, this name would be a dot, 244 characters, ".copy-" and a six-character suffix: 257
  // bytes, more than the 255 that common file systems allow.
  fs::rename(dir / "long", dir / (platform::HiddenPrefix(longName, "copy") + platform::RandomSuffix()));
  // Hidden mods of the player's own are mods.
  test::WriteFile(dir / ".mine/modinfo.json", Manifest("mine"));
  test::WriteFile(dir / ".foo.copy-ABCDEF/modinfo.json", Manifest("upper"));

  auto mods = Discover(dir.path());
  std::vector<std::string> ids;
  for (const auto& m : mods) ids.push_back(m->ModID);
  // Upper-case letters in the suffix keep ".foo.copy-ABCDEF" from being taken for a working name.
  // The order is that of the file names, not the ids: '.' sorts before letters, and ".foo" before
  // ".mine".
  EXPECT_EQ(ids, (std::vector<std::string>{"upper", "mine", "foo"}));
}

TEST(ManifestsFromPath, BrokenModsStayInTheList) {
  test::TempDir dir;
  // The first four bytes are the signature of a zip entry header, but no archive structure
  // follows, so a check of the signature alone would let this file through.
  test::WriteFile(dir / "x.zip", "PK\3\4 not really a zip");
  test::WriteZip(dir / "nomanifest.zip", {{"readme.txt", "hi"}});
  // The trailing comma on the first line is accepted. What fails is the comment on the second
  // line, which runs to the end of the text without a line feed.
  test::WriteZip(dir / "syntax.zip", {{"modinfo.json", "{\"modid\": \"s\",}\n// end"}});
  test::WriteZip(dir / "huge.zip", {{"modinfo.json", std::string(kMaxManifestSize + 1, ' ') + "{}"}});
  test::WriteFile(dir / "badbool/modinfo.json", R"({"modid": "bb", "requiredOnClient": "yes"})");
  fs::create_directories(dir / "dirmanifest/modinfo.json");

  auto mods = Discover(dir.path());
  ASSERT_EQ(mods.size(), 6u);
  std::map<std::string, const installed::Manifest*> by_name;
  for (const auto& m : mods) by_name[platform::BaseName(m->Path)] = m.get();
  for (const auto& [name, m] : by_name) ASSERT_TRUE(m->Error) << name;

  EXPECT_EQ(by_name["x.zip"]->Error->Text(), "zip: Not a zip archive");
  EXPECT_EQ(by_name["x.zip"]->Name, "");
  // With no Name read, String() falls back to the file name without its extension.
  EXPECT_EQ(by_name["x.zip"]->String(), "x");
  EXPECT_EQ(by_name["nomanifest.zip"]->Error->Text(), "open modinfo.json: file does not exist");
  EXPECT_EQ(by_name["syntax.zip"]->Error->Text(), "syntax error at line 2, column 1: comment not ended by a line feed");
  EXPECT_EQ(by_name["huge.zip"]->Error->Text(), "open modinfo.json: zip: modinfo.json is larger than 1048576 bytes");
  EXPECT_EQ(by_name["badbool"]->Error->Text(), "mod.Bool: invalid boolean value: yes");
  // A bad value keeps the members that did read, so the mod can still be told by its id.
  EXPECT_EQ(by_name["badbool"]->ModID, "bb");
  EXPECT_EQ(by_name["dirmanifest"]->Error->Text(), "modinfo.json: not a regular file");
}

TEST(ManifestsFromPath, ManifestsAreCappedAndOnlyRegularFilesAreRead) {
  test::TempDir dir;
  test::WriteFile(dir / "big/modinfo.json", std::string(kMaxManifestSize + 1, ' ') + "{}");
  // The JSON is 13 bytes long, so the file is exactly kMaxManifestSize bytes: the cap itself still
  // fits, in a folder and in an archive alike.
  test::WriteFile(dir / "fits/modinfo.json", std::string(kMaxManifestSize - 13, ' ') + R"({"modid":"f"})");
  test::WriteZip(dir / "fits.zip", {{"modinfo.json", std::string(kMaxManifestSize - 13, ' ') + R"({"modid":"z"})"}});
#ifndef _WIN32
  fs::create_directories(dir / "fifo");
  ASSERT_EQ(::mkfifo((dir / "fifo/modinfo.json").c_str(), 0644), 0);  // would block a reader for ever
  fs::create_directories(dir / "device");
  fs::create_symlink("/dev/zero", dir / "device/modinfo.json");  // would never end
#endif
  auto mods = Discover(dir.path());
  std::map<std::string, const installed::Manifest*> by_name;
  for (const auto& m : mods) by_name[platform::BaseName(m->Path)] = m.get();
  ASSERT_TRUE(by_name["big"]->Error);
  // The folder error carries the full path and "read", while the archive error for the same cap,
  // in the test above, names just the entry.
  EXPECT_EQ(by_name["big"]->Error->Text(), "read " + platform::JoinPath(dir / "big", "modinfo.json") +
                                                 ": larger than 1048576 bytes");
  EXPECT_FALSE(by_name["fits"]->Error);
  EXPECT_EQ(by_name["fits"]->ModID, "f");
  EXPECT_FALSE(by_name["fits.zip"]->Error);
  EXPECT_EQ(by_name["fits.zip"]->ModID, "z");
#ifndef _WIN32
  // Both must be turned down by their file type before a read starts. For "device" that means the
  // type of the link's target, since the link itself is not what would be read.
  for (const char* name : {"fifo", "device"}) {
    ASSERT_TRUE(by_name[name]->Error) << name;
    EXPECT_EQ(by_name[name]->Error->Text(), "modinfo.json: not a regular file") << name;
  }
#endif
}

#ifdef _WIN32
// Windows file names ignore case and symbolic links need privileges: only
// the byte order, over names that differ in more than case.
TEST(ManifestsFromPath, SortsBytewise) {
  test::TempDir dir;
  std::string mods_dir = dir / "mods";
  for (const char* name : {"b", "A", "_", "\xC3\xA9", "a.zip"}) test::WriteFile(mods_dir + "/" + name + "/modinfo.json", "{}");
  auto mods = Discover(mods_dir);
  std::vector<std::string> names;
  for (const auto& m : mods) names.push_back(platform::BaseName(m->Path));
  // 0xC3 comes last, so bytes compare as unsigned; as signed values it would be negative and come
  // first.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "_", "a.zip", "b", "\xC3\xA9"}));
}
#else
TEST(ManifestsFromPath, SortsBytewiseAndFollowsSymlinks) {
  test::TempDir dir;
  std::string mods_dir = dir / "mods";
  for (const char* name : {"b", "B", "a", "_", "\xC3\xA9", "a.zip"}) test::WriteFile(mods_dir + "/" + name + "/modinfo.json", "{}");
  test::WriteFile(dir / "elsewhere/real/modinfo.json", Manifest("linked"));
  fs::create_directory_symlink(dir / "elsewhere/real", mods_dir + "/linked");
  // A link to nothing stays in the list with an error; it neither vanishes nor fails the whole
  // scan.
  fs::create_symlink(dir / "nothing-here", mods_dir + "/dangling.zip");

  auto mods = Discover(mods_dir);
  std::vector<std::string> names;
  for (const auto& m : mods) names.push_back(platform::BaseName(m->Path));
  // By byte value 'B' (0x42) comes before '_' (0x5F), 'a' (0x61) and 'b' (0x62), and 0xC3 comes
  // last because bytes compare as unsigned. "a" precedes "a.zip" because it is a prefix of it. The
  // two checks below depend on this order: index 5 is the dangling link and index 6 the linked
  // folder.
  EXPECT_EQ(names, (std::vector<std::string>{"B", "_", "a", "a.zip", "b", "dangling.zip", "linked", "\xC3\xA9"}));
  EXPECT_EQ(mods[6]->ModID, "linked");
  EXPECT_TRUE(mods[5]->Error);
}
#endif

// An empty folder is a success with no mods. A path that is missing, or that is a regular file,
// fails the scan as a whole, so the caller can tell "no mods" from "could not look".
TEST(ManifestsFromPath, EmptyAndMissingFolders) {
  test::TempDir dir;
  auto empty = ManifestsFromPath(dir.path());
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());

  auto missing = ManifestsFromPath(dir / "no-such-folder");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Text(), "open " + (dir / "no-such-folder") + ": No such file or directory");

  test::WriteFile(dir / "file", "");
  EXPECT_FALSE(ManifestsFromPath(dir / "file").has_value());
}

#ifndef _WIN32  // named pipes in the file system are POSIX only
// Named pipes no writer will ever open: a reader that opened one to read
// would wait for ever. (The bound of 128 readers at once is the pool's,
// covered by its own test.)
TEST(ManifestsFromPath, NamedPipesNeverBlockDiscovery) {
  test::TempDir dir;
  // More folders than the 128 readers of the pool, so pipes that blocked their readers would use
  // up every one of them.
  constexpr int kFolders = 300;
  for (int i = 0; i < kFolders; ++i) {
    // Starting at 1000 gives each name four digits, m1000 to m1299, so bytewise order is also
    // numeric order. With the archives named "z...", the pipes take indexes 0 to 299 and the
    // archives 300 to 329, which the loops below count on.
    std::string sub = dir / ("m" + std::to_string(1000 + i));
    fs::create_directories(sub);
    ASSERT_EQ(::mkfifo((sub + "/modinfo.json").c_str(), 0600), 0);
  }
  for (int i = 0; i < 30; ++i) test::WriteZip(dir / ("z" + std::to_string(i) + ".zip"), {{"modinfo.json", "{}"}});

  auto result = std::async(std::launch::async, [&] { return ManifestsFromPath(dir.path()); });
  ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto mods = result.get();
  ASSERT_TRUE(mods.has_value());
  ASSERT_EQ(mods->size(), 330u);
  for (int i = 0; i < kFolders; ++i) {
    ASSERT_TRUE((*mods)[i]->Error);
    EXPECT_EQ((*mods)[i]->Error->Text(), "modinfo.json: not a regular file");
  }
  for (std::size_t i = kFolders; i < mods->size(); ++i) EXPECT_FALSE((*mods)[i]->Error);
}
#endif

TEST(ParseModFS, FolderAndArchiveViewsReadTheSame) {
  test::TempDir dir;
  // A byte order mark, a bare number as version and a trailing comma. The version must come out as
  // v1.20; going through a number would lose the last zero.
  const std::string bytes = "\xEF\xBB\xBF{\"modid\":\"same\",\"version\":1.20,}";
  test::WriteFile(dir / "f/modinfo.json", bytes);
  FolderModFS folder(dir / "f");
  auto za = platform::ZipArchive::OpenBytes(test::ZipBytes({{"modinfo.json", bytes}}));
  ASSERT_TRUE(za.has_value());
  ZipModFS archive(*za);
  // Both views are used through the ModFS interface, so one set of checks covers them. Path is the
  // string handed to ParseModFS, not the place the view reads from.
  for (ModFS* fs : std::initializer_list<ModFS*>{&folder, &archive}) {
    installed::Manifest m = ParseModFS(*fs, "mods/same.zip");
    EXPECT_EQ(m.Path, "mods/same.zip");
    EXPECT_FALSE(m.Error) << m.Error->Text();
    EXPECT_EQ(m.ModID, "same");
    EXPECT_EQ(m.Version.Text(), "v1.20");
  }
}

}  // namespace
}  // namespace tt::installed
