/*
 * Pins the exact text of Manifest::Details, tabs and line feeds included, for a readable manifest
 * and for one that carries an error. Each test starts from the same filled-in manifest and changes
 * just the fields its case is about.
 */
#include <gtest/gtest.h>

#include "config/settings.hpp"
#include "installed/manifest.hpp"

namespace tt::installed {
namespace {

Manifest Sample() {
  Manifest m;
  m.Path = "/mods/foo.zip";
  m.Name = "Foo";
  m.ModID = "foo";
  m.Version = base::SemVer("1.2.0");
  m.Authors = {"Ann", "Bo"};
  m.Description = "Does foo";
  return m;
}

TEST(Details, BlockOfAReadableMod) {
  struct Case {
    const char* name;
    std::optional<std::string> game;  // nullopt: no "game" key
    std::string game_line;
  };
  const Case cases[] = {
      {"no game key", std::nullopt, ""},
      {"star means any", "*", "Game Version:\tany\n"},
      {"empty means any", "", "Game Version:\tany\n"},
      {"a range is shown as is", ">=1.20.0", "Game Version:\t>=1.20.0\n"},
  };
  for (const Case& c : cases) {
    Manifest m = Sample();
    m.Dependencies["other"] = "1.0.0";
    // Without the key the game line is left out entirely; an empty value still prints one, as
    // "any".
    if (c.game) m.Dependencies["game"] = *c.game;
    EXPECT_EQ(m.Details("https://db.example/foo"),
              "Name:\t\tFoo\nModID:\t\tfoo\nVersion:\tv1.2.0\n" + c.game_line +
                  "Authors:\tAnn, Bo\nDescription:\tDoes foo\nURL:\t\thttps://db.example/foo")
        << c.name;
  }
}

TEST(Details, NoPageGivesEmptyURLAndNoAuthorsGivesEmptyLine) {
  Manifest m = Sample();
  m.Authors.clear();
  // A default SemVer has empty text, so the version line ends at its tab, without a "v".
  m.Version = base::SemVer();
  EXPECT_EQ(m.Details(""), "Name:\t\tFoo\nModID:\t\tfoo\nVersion:\t\nAuthors:\t\nDescription:\tDoes foo\nURL:\t\t");
}

TEST(Details, FailedManifestShowsFileAndError) {
  Manifest m = Sample();
  m.Path = "/mods/sub/bar.zip";
  m.Error = tt::Error("zip: not a valid zip file");
  // The error form shows the base name of Path and drops the URL passed in.
  EXPECT_EQ(m.Details("https://db.example/"), "File:\t\tbar.zip\nError:\t\tzip: not a valid zip file");
}

}  // namespace
}  // namespace tt::installed
