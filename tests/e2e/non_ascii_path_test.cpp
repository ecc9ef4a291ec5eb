// The default run for a player whose folders have non-ASCII names: the mods
// folder found through the user configuration folder (%AppData% on Windows)
// under "Jürgen", the page cache in a temp folder under it too, and answers
// typed with Windows line endings. The transcript is one constant for every
// system: the console bytes must not depend on where the program runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.hpp"
#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace tt::test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const std::string kTranscript =
    ":: Searching for updates...\n"
    ":: 2 updates available (1 are up to date).\n"
    "\n"
    "[1] F\xC3\xA4hre (v1.0.0 -> v1.2.0) - " + DefaultPageURL("faehre") + "\n"
    "[2] Gadget (v1.0.0 -> v1.1.0) - " + DefaultPageURL("gadget") + "\n"
    "\n"
    "=> Mods to EXCLUDE from update: (e.g. 1 2 3, 1-3, ^4)\n"
    "=> \n"
    ":: Updating mods...\n"
    " F\xC3\xA4hre@v1.2.0 - OK\n"
    " Gadget@v1.1.0 - OK\n"
    "Press any key to exit...";

void CopyTree(const std::string& from, const std::string& to) {
  fs::create_directories(platform::ToPath(to).parent_path());
  fs::copy(platform::ToPath(from), platform::ToPath(to), fs::copy_options::recursive);
}

TEST(NonAsciiPathE2E, UpdatesTheModsUnderTheUsersConfigFolder) {
  ModWorld w;
  w.AddMod({.entry = "f\xC3\xA4hre.zip", .modid = "faehre", .name = "F\xC3\xA4hre", .version = "1.0.0"});
  w.AddMod({.entry = "gadget", .modid = "gadget", .name = "Gadget", .version = "1.0.0"});
  w.AddMod({.entry = "qux.zip", .modid = "qux", .name = "Qux", .version = "3.0.0"});
  w.AddPage("faehre", "F\xC3\xA4hre", {{.version = "1.2.0", .filename = "f\xC3\xA4hre_1.2.0.zip"}});
  w.AddPage("gadget", "Gadget", {{.version = "1.1.0", .filename = "gadget_1.1.0.zip"}});
  w.AddPage("qux", "Qux", {{.version = "3.0.0", .filename = "qux.zip"}});

  const std::string home = platform::JoinPath(w.Root(), "J\xC3\xBCrgen");
  const std::string config = platform::JoinPath(home, "AppData");
  const std::string data = platform::JoinPath(config, "VintagestoryData");
  const std::string mods = platform::JoinPath(data, "Mods");
  const std::string temp = platform::JoinPath(home, "Temp");
  CopyTree(w.ModsDir(), mods);
  CopyTree(w.TmpDir(), temp);

  RunOptions o;
  o.env = {{"XDG_CONFIG_HOME", config}, {"APPDATA", config}, {"TMPDIR", temp}};
  o.stdinMode = StdinMode::Text;
  o.stdinText = "\r\n\r\n";
  RunResult r = RunProgram(o);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, kTranscript);
  EXPECT_EQ(r.err, "");

  EXPECT_EQ(Entries(mods), (Names{"f\xC3\xA4hre_1.2.0.zip", "gadget_1.1.0.zip", "qux.zip"}));
  EXPECT_EQ(ReadFile(platform::JoinPath(mods, "f\xC3\xA4hre_1.2.0.zip")), w.ReleaseBytes("f\xC3\xA4hre_1.2.0.zip"));
  EXPECT_EQ(Entries(platform::JoinPath(data, "ModBackups")), Names{});
}

}  // namespace
}  // namespace tt::test
