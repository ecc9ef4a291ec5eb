// The real binary in the modes that read answers, with standard input that
// is closed, empty, binary, or one endless line. Whatever it reads, it must
// end on its own with status 0 and leave every mod updated or exactly as it
// was: no truncated file, no stray temporary, nothing left in the backups.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace tt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

std::string Binary(std::size_t size) {
  std::mt19937 gen(7);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(gen());
  return out;
}

TEST(HostileStdin, ModesEndCleanlyAndLeaveEveryModWholeOrUntouched) {
  struct Input {
    const char* name;
    StdinMode mode;
    std::string text;
  };
  const Input inputs[] = {
      {"closed", StdinMode::Closed, ""},
      {"empty", StdinMode::DevNull, ""},
      {"binary", StdinMode::Text, Binary(256 * 1024)},
      {"NUL and invalid UTF-8", StdinMode::Text, std::string("\0\xff\xfe 1\0\x80-\xc0\n\0y\n"sv)},
      {"one endless line", StdinMode::Text, std::string(4 * 1024 * 1024, '1')},
      {"numbers past 64 bits", StdinMode::Text, "99999999999999999999 1-18446744073709551616\n"},
  };
  const std::vector<std::string> modes[] = {{}, {"--simple"}};
  for (const auto& modeArgs : modes) {
    for (const Input& in : inputs) {
      SCOPED_TRACE(std::string(modeArgs.empty() ? "interactive" : "simple") + ", " + in.name);
      ModWorld w;
      w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
      w.AddMod({.entry = "gadget", .modid = "gadget", .name = "Gadget", .version = "1.0.0"});
      w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}});
      w.AddPage("gadget", "Gadget", {{.version = "1.1.0", .filename = "gadget_1.1.0.zip"}});
      const std::string oldFoo = ReadFile(w.ModsDir() + "/foo.zip");

      RunOptions o;
      o.args = w.Args(modeArgs);
      o.env = w.Env();
      o.stdinMode = in.mode;
      o.stdinText = in.text;
      RunResult r = RunProgram(o);
      ASSERT_TRUE(r.ExitedWith(0)) << r.Describe().substr(0, 2000);

      // Each mod is in exactly one of its two states.
      const std::vector<std::string> mods = Entries(w.ModsDir());
      for (const std::string& name : mods) {
        EXPECT_FALSE(name.starts_with(".")) << "stray temporary " << name;
      }
      auto has = [&](const std::string& n) { return std::find(mods.begin(), mods.end(), n) != mods.end(); };
      EXPECT_NE(has("foo.zip"), has("foo_1.2.0.zip"));
      EXPECT_NE(has("gadget"), has("gadget_1.1.0.zip"));
      EXPECT_EQ(mods.size(), 2u);
      auto holds = [&](const std::string& name, const std::string& bytes) {
        if (has(name)) {
          EXPECT_EQ(ReadFile(w.ModsDir() + "/" + name), bytes) << name;
        }
      };
      holds("foo.zip", oldFoo);
      holds("foo_1.2.0.zip", w.ReleaseBytes("foo_1.2.0.zip"));
      holds("gadget_1.1.0.zip", w.ReleaseBytes("gadget_1.1.0.zip"));
      EXPECT_TRUE(!has("gadget") || fs::exists(w.ModsDir() + "/gadget/modinfo.json"));
      EXPECT_EQ(Entries(w.BackupDir()), std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace tt::test
