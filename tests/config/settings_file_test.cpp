// The settings file as read: every key, relative paths, and each fault with
// the file and the key it names.

#include "config/settings_file.hpp"

#include <gtest/gtest.h>

#include "platform/paths.hpp"
#include "support/temp_dir.hpp"

namespace tt::config {
namespace {

// "BackupPath" is matched without regard to case, and a comma may follow the last element or
// member.
TEST(SettingsFile, ReadsEveryKeyWithCommentsAndTrailingCommas) {
  test::TempDir dir;
  const std::string path = dir / "cfg/settings.json";
  test::WriteFile(path, R"({
    // the server's mods
    "modPath": "../server/Mods",
    "backup": true,
    "BackupPath": "bak", /* keys match like a manifest's members */
    "gameVersion": "1.20",
    "preRelease": false,
    "ignore": ["a", "B",],
  })");
  auto r = ReadSettingsFile(path, true);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  ASSERT_TRUE(r->has_value());
  const FileSettings& f = **r;
  // Relative paths start at the folder of the settings file, not at the working folder:
  // "../server/Mods" in cfg becomes server/Mods beside it.
  EXPECT_EQ(f.ModPath, platform::FromPath(platform::ToPath(dir / "server/Mods").lexically_normal()));
  EXPECT_EQ(f.KeepBackup, true);
  EXPECT_EQ(f.BackupPath, dir / "cfg/bak");
  EXPECT_EQ(f.GameVersion, "v1.20");
  // The field is optional, so a false that was written differs from a key that was left out; this
  // check fails on an unset value.
  EXPECT_EQ(f.AllowPreRelease, false);
  EXPECT_EQ(f.Ignore, (std::vector<std::string>{"a", "B"}));

  // Absolute paths stay; null and a missing key leave a setting unset.
  const std::string abs = dir / "elsewhere";
  // generic_string writes forward slashes, since the backslashes of a Windows path would be read
  // as JSON escapes.
  test::WriteFile(path, "{\"modPath\": \"" + std::string(platform::ToPath(abs).generic_string()) +
                            "\", \"backup\": null}");
  r = ReadSettingsFile(path, true);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  // Compared as paths because the separators may differ from those in abs.
  EXPECT_EQ(platform::ToPath(*(*r)->ModPath), platform::ToPath(abs));
  EXPECT_FALSE((*r)->KeepBackup.has_value());
  EXPECT_FALSE((*r)->BackupPath.has_value());

  // A byte order mark, as Windows editors write it, is no fault.
  test::WriteFile(path, "\xEF\xBB\xBF{\"backup\": true}");
  r = ReadSettingsFile(path, true);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ((*r)->KeepBackup, true);
}

// The second argument says whether the file must exist. Without it, a missing file succeeds with
// an empty optional inside the result, which callers must tell apart from an error.
TEST(SettingsFile, AMissingFileIsNoSettingsUnlessNamed) {
  test::TempDir dir;
  auto r = ReadSettingsFile(dir / "none.json", false);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_FALSE(r->has_value());
  r = ReadSettingsFile(dir / "none.json", true);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(), "settings file " + (dir / "none.json") + ": no such file");
}

TEST(SettingsFile, EachFaultNamesTheFileAndTheKey) {
  struct Case {
    std::string text;
    std::string error;  // after "settings file <path>: "
  } cases[] = {
      {"{\n  \"backup\": true\n  \"modPath\": \"x\"\n}",
       "syntax error at line 3, column 3: unexpected character '\"', looking for ',' or '}' after a member"},
      {"{\"modpaht\": \"x\"}", "unknown key \"modpaht\""},
      {"{\"backup\": \"yes\"}", "key \"backup\": must be true or false, not a text"},
      {"{\"preRelease\": 1}", "key \"preRelease\": must be true or false, not a number"},
      {"{\"modPath\": false}", "key \"modPath\": must be a text, not true or false"},
      {"{\"ignore\": \"a,b\"}", "key \"ignore\": must be an array of mod ids, not a text"},
      {"{\"ignore\": [\"a\", 2]}", "key \"ignore\": must be an array of mod ids, not a number"},
      {"{\"gameVersion\": \"1.x\"}", "key \"gameVersion\": SemVer: '1.x' is not a valid Semantic Version"},
      {"[]", "json: cannot decode array into an object"},
  };
  test::TempDir dir;
  const std::string path = dir / "settings.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    test::WriteFile(path, c.text);
    // Passing false excuses a missing file but not a faulty one.
    auto r = ReadSettingsFile(path, false);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Text(), "settings file " + path + ": " + c.error);
  }
}

}  // namespace
}  // namespace tt::config
