// The real binary in --doctor mode: on a folder of real manifests taken from
// published mods, and on small folders with one problem of each kind.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/shell_quote.hpp"
#include "support/mod_world.hpp"
#include "support/run_program.hpp"

namespace tt::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Every manifest of tests/data/modinfo as a folder mod named after its file.
// The expected report was checked by hand against the manifests: each line
// is a real problem (manifests that don't read by the game's rules, one mod
// id used by a mod and its fork, libraries that are not part of the set).
TEST(DoctorE2E, RealManifestsGetOnlyRealProblems) {
  ModWorld w;
  w.AddMod({.entry = "placeholder", .name = "P", .version = "1.0.0"});
  fs::remove_all(fs::path(w.ModsDir()) / "placeholder");
  for (const auto& e : fs::directory_iterator(fs::path(TT_TEST_DATA_DIR) / "modinfo")) {
    if (e.path().extension() != ".json") continue;
    fs::path dir = fs::path(w.ModsDir()) / e.path().stem();
    fs::create_directories(dir);
    fs::copy_file(e.path(), dir / "modinfo.json");
  }
  RunResult r = w.Run({"--doctor"}, StdinMode::Closed);
  ASSERT_TRUE(r.ExitedWith(1)) << r.Describe();
  // A missing dependency's line ends with the command that installs it.
  std::string expected = ReadAll(fs::path(TT_TEST_DATA_DIR) / "doctor" / "modinfo-report.txt");
  const std::string add = "Tanglethorne --mod-path " + platform::ShellQuoted(w.ModsDir()) + " --add";
  for (std::size_t at; (at = expected.find("@ADD@")) != std::string::npos;) expected.replace(at, 5, add);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(w.Requests(), 0);
}

TEST(DoctorE2E, HealthyFolderAndUnreadableFolder) {
  ModWorld w;
  w.AddMod({.entry = "app.zip", .modid = "app", .name = "App", .version = "1.0.0",
            .extra = R"("dependencies": {"game": "1.20.0", "lib": "1.0.0-pre.1"})"});
  w.AddMod({.entry = "lib", .modid = "lib", .name = "Lib", .version = "1.0.0-pre.5"});
  w.AddMod({.entry = "solo.zip", .name = "Solo", .version = "2.0.0"});
  RunResult r = w.Run({"--doctor", "--game-version", "1.20.4"}, StdinMode::Closed);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, ":: No problems found\n");
  EXPECT_EQ(Entries(w.ModsDir()), (std::vector<std::string>{"app.zip", "lib", "solo.zip"}));

  RunResult gone = RunTanglethorne({"--doctor", "-m", w.Root() + "/nowhere"}, w.Env());
  ASSERT_TRUE(gone.ExitedWith(1)) << gone.Describe();
  EXPECT_EQ(gone.out.rfind("The mods folder can't be read: ", 0), 0u) << gone.out;
  EXPECT_TRUE(gone.out.ends_with("\n:: 1 problem found\n")) << gone.out;
}

TEST(DoctorE2E, ComesAfterExportAmongTheModes) {
  ModWorld w;
  w.AddMod({.entry = "a.zip", .modid = "a", .name = "A", .version = "1.0.0"});
  RunResult r = w.Run({"--doctor", "--export", w.Root() + "/list.txt"}, StdinMode::Closed);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_TRUE(fs::exists(w.Root() + "/list.txt"));
  EXPECT_EQ(r.out.find("problems found"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tt::test
