// The doctor's rules on small sets of manifests.

#include "installed/doctor_checks.hpp"

#include <gtest/gtest.h>

#include "installed/manifest_decode.hpp"

namespace tt::installed {
namespace {

using Mods = std::vector<std::unique_ptr<Manifest>>;

// One mod per (file, manifest JSON), read by the real decoder.
Mods Read(const std::vector<std::pair<std::string, std::string>>& files) {
  // DecodeManifest leaves a failure in the manifest's Error, and the mod is added either way, so
  // the checks get to see unreadable manifests as well.
  Mods mods;
  for (const auto& [file, json] : files) {
    auto m = std::make_unique<Manifest>();
    m->Path = "/mods/" + file;
    DecodeManifest(json, *m);
    mods.push_back(std::move(m));
  }
  return mods;
}

// The entries are plain file names from the mod folder, hidden ones included. An empty game string
// is passed on as nullopt, meaning that the game's version is not known. Comparing the rendered
// text checks the findings, their order and their wording together.
std::string Report(const Mods& mods, std::vector<std::string> entries = {}, std::string game = {}) {
  std::optional<base::SemVer> v;
  if (!game.empty()) v = base::SemVer(game);
  return RenderProblems(FindProblems(mods, entries, v));
}

// "Foo" and "foo" count as one id, and the heading spells it as the first mod does. The two mods
// without an id are not taken for duplicates of each other.
TEST(DoctorChecks, DuplicateIdsIgnoreCaseAndSkipModsWithoutId) {
  Mods mods = Read({{"a.zip", R"({"modid":"Foo","name":"A","version":"1.0.0"})"},
                    {"b", R"({"modid":"foo","name":"B","version":"1.2.0"})"},
                    {"c.zip", R"({"name":"C","version":"1.0.0"})"},
                    {"d.zip", R"({"name":"D"})"}});
  EXPECT_EQ(Report(mods),
            "Mod id \"Foo\" is installed 2 times; the game loads only one, so keep one of:\n"
            "  a.zip v1.0.0\n"
            "  b v1.2.0\n"
            ":: 1 problem found\n");
}

// A dependency value is a minimum in SemVer order, not an exact match: 2.0.0 meets 2.0.0-rc.1,
// while 1.9.9 does not meet 2.0.0. A value without a version in it ("", "*" or "latest") asks just
// that the mod is installed, so a missing mod is a problem even then.
TEST(DoctorChecks, DependenciesByMinimumVersion) {
  struct Case {
    std::string name;
    std::string need;     // the "lib" value in the dependent's manifest
    std::string libVersion;  // "" : lib not installed
    bool problem;
  } cases[] = {
      {"pre-release meets older pre-release", "1.0.0-pre.1", "1.0.0-pre.5", false},
      {"equal", "2.0.0", "2.0.0", false},
      {"release meets its pre-release", "2.0.0-rc.1", "2.0.0", false},
      {"older", "2.0.0", "1.9.9", true},
      {"empty means any", "", "0.0.1", false},
      {"star means any", "*", "0.0.1", false},
      {"no version means any", "latest", "0.0.1", false},
      {"missing", "1.0.0", "", true},
      {"missing, any version", "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The key is "LIB" while the installed mod calls itself "lib", so every row also needs ids to
    // match without regard to case.
    std::vector<std::pair<std::string, std::string>> files = {
        {"app.zip", R"({"modid":"app","name":"App","version":"1.0.0","dependencies":{"game":"","LIB":")" + c.need +
                        R"("}})"}};
    if (!c.libVersion.empty())
      files.push_back({"lib.zip", R"({"modid":"lib","name":"Lib","version":")" + c.libVersion + R"("})"});
    const std::string report = Report(Read(files));
    // The left side is true when the "no problems" line is absent, that is, when something was
    // reported.
    EXPECT_EQ(report.find(":: No problems found") == std::string::npos, c.problem) << report;
  }

  // Needs come out sorted by id, not in the order of the JSON. A missing mod gets an install
  // command and a hint naming the .dll and .cs entries, matched without regard to case; "lib" is
  // there but too old, so its copy is listed instead. An id with shell characters is quoted in the
  // platform's way, so that a pasted command takes it as one argument.
  EXPECT_EQ(Report(Read({{"app.zip", R"({"modid":"app","name":"App","version":"1.0.0",)"
                                     R"("dependencies":{"lib":"2.0.0","gone":"","x;rm -rf ~":""}})"},
                         {"lib.zip", R"({"modid":"lib","name":"Lib","version":"1.0.0"})"}}),
                   {"app.zip", "Helper.DLL", "lib.zip", "script.cs"}),
            "app.zip (App@v1.0.0) needs \"gone\" (any version), which is not installed; install it with: "
            "Tanglethorne --add gone\n"
            "  it may be one of the mods shipped as a bare file: Helper.DLL, script.cs\n"
            "app.zip (App@v1.0.0) needs \"lib\" v2.0.0 or newer, but only an older one is installed:\n"
            "  lib.zip v1.0.0\n"
#ifdef _WIN32
            "app.zip (App@v1.0.0) needs \"x;rm -rf ~\" (any version), which is not installed; install it with: "
            "Tanglethorne --add \"x;rm -rf ~\"\n"
#else
            "app.zip (App@v1.0.0) needs \"x;rm -rf ~\" (any version), which is not installed; install it with: "
            "Tanglethorne --add 'x;rm -rf ~'\n"
#endif
            "  it may be one of the mods shipped as a bare file: Helper.DLL, script.cs\n"
            ":: 3 problems found\n");
}

TEST(DoctorChecks, TheGameAndItsOwnModsAreNotLookedFor) {
  Mods mods = Read({{"a.zip", R"({"modid":"a","name":"A","version":"1.0.0",)"
                              R"("dependencies":{"game":"1.20.5","Survival":"1.21.0","creative":"","essentials":"*"}})"},
                    {"b.zip", R"({"modid":"b","name":"B","version":"1.0.0","dependencies":{"game":"1.20.0-rc.1"}})"}});
  // Without a game version the needs on the game are not compared at all, and "Survival",
  // "creative" and "essentials" are not reported as missing mods.
  EXPECT_EQ(Report(mods), ":: No problems found\n");
  EXPECT_EQ(Report(mods, {}, "v1.21.0"), ":: No problems found\n");
  // The short form v1.21 counts as 1.21.0, so it meets the need for 1.21.0.
  EXPECT_EQ(Report(mods, {}, "v1.21"), ":: No problems found\n");
  // The highest need of the game's parts, once per mod.
  EXPECT_EQ(Report(mods, {}, "v1.20.4"),
            "a.zip (A@v1.0.0) needs game version v1.21.0 or newer; the game is v1.20.4\n"
            ":: 1 problem found\n");
  // The pre-release tags compare as text, "pre" before "rc", so 1.20.0-pre.1 is older than the
  // 1.20.0-rc.1 that b.zip needs. The release 1.20.4 above did meet it.
  EXPECT_EQ(Report(mods, {}, "v1.20.0-pre.1"),
            "a.zip (A@v1.0.0) needs game version v1.21.0 or newer; the game is v1.20.0-pre.1\n"
            "b.zip (B@v1.0.0) needs game version v1.20.0-rc.1 or newer; the game is v1.20.0-pre.1\n"
            ":: 2 problems found\n");
}

TEST(DoctorChecks, UnreadableManifestsAndLeftoverDownloads) {
  Mods mods = Read({{"bad.zip", R"({"modid":"bad","version":"1.0.0","type":"mod"})"},
                    {"lib.zip", R"({"modid":"lib","name":"Lib","version":"1.0.0"})"}});
  // A failed manifest neither counts as installed nor has its needs checked.
  EXPECT_EQ(Report(mods, {".foo.zip.part-a1b2c3", ".hidden", "lib.zip", "x.part-abcdef", ".y.part-abc"}),
            "bad.zip: the manifest does not read: mod.Type: unknown value: mod\n"
            ".foo.zip.part-a1b2c3: left over from a download that did not finish; no mod uses it, delete it "
            "(once no Tanglethorne is running)\n"
            ":: 2 problems found\n");
}

TEST(DoctorChecks, LeftoversOfMovesAndWritesWithWhatToDo) {
  const std::string tail = "; no mod uses it, delete it (once no Tanglethorne is running)\n";
  // Each tag has its own wording, and the findings stand in the order in which the entries were
  // given. The last two entries miss the pattern, one by upper-case letters and one by a suffix of
  // five characters; the lock file is not a leftover either.
  EXPECT_EQ(Report({}, {".foo.copy-abc123", ".bar.zip.gone-z9y8x7", ".list.txt.tmp-000000", ".tanglethorne-lock",
                        ".foo.copy-ABC123", ".foo.zip.copy-abc12"}),
            ".foo.copy-abc123: a partial copy left over from a move between drives that did not finish" + tail +
                ".bar.zip.gone-z9y8x7: the old place of a mod moved between drives, left over from a removal that "
                "did not finish" + tail +
                ".list.txt.tmp-000000: left over from a file write that did not finish" + tail +
                ":: 3 problems found\n");
}

}  // namespace
}  // namespace tt::installed
