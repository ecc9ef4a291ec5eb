// Hidden leftovers of a move between drives or a download cut short hold a
// whole mod: the modes never take them for one more mod, and the doctor says
// what they are.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace tt::test {
namespace {

namespace fs = std::filesystem;

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(WorkingEntriesE2E, LeftoversOfMovesAreNoModsAndTheDoctorNamesThem) {
  ModWorld w;
  w.AddMod({.entry = "foo", .modid = "foo", .name = "Foo", .version = "1.0.0"});
  w.AddMod({.entry = "bar.zip", .modid = "bar", .name = "Bar", .version = "1.0.0"});
  // Both pages offer the installed version, so a normal run finds nothing to update and its
  // summary shows how many mods it saw.
  w.AddPage("foo", "Foo", {{.version = "1.0.0", .filename = "foo_1.0.0.zip"}});
  w.AddPage("bar", "Bar", {{.version = "1.0.0", .filename = "bar_1.0.0.zip"}});
  const fs::path mods = w.ModsDir();
  // The leftovers are full copies with valid mod data inside. Nothing but their names tells them
  // from real mods, which is what the program has to go by.
  fs::copy(mods / "foo", mods / ".foo.gone-abc123", fs::copy_options::recursive);
  fs::copy(mods / "foo", mods / ".foo.copy-x1y2z3", fs::copy_options::recursive);
  fs::copy_file(mods / "bar.zip", mods / ".bar.zip.copy-q1w2e3");

  RunResult list = w.Run({"-l"}, StdinMode::DevNull);
  ASSERT_TRUE(list.ExitedWith(0)) << list.Describe();
  // Exactly one hit each: two or more would mean a leftover was listed as a mod of its own.
  EXPECT_EQ(count(list.out, "ModID:\t\tfoo\n"), 1) << list.out;
  EXPECT_EQ(count(list.out, "ModID:\t\tbar\n"), 1) << list.out;

  RunResult update = w.Run({"-y"}, StdinMode::DevNull);
  ASSERT_TRUE(update.ExitedWith(0)) << update.Describe();
  // Five entries lie in the folder, but just foo and bar may be counted.
  EXPECT_THAT(update.out, ::testing::HasSubstr("(2 are up to date)")) << update.out;

  RunResult doc = w.Run({"--doctor"}, StdinMode::Closed);
  // The doctor exits with 1 when it has found problems, here one for each leftover.
  EXPECT_TRUE(doc.ExitedWith(1)) << doc.Describe();
  const std::string tail = "; no mod uses it, delete it (once no Tanglethorne is running)\n";
  // The whole report is compared, so the order by name counts as well, and so does the silence
  // about the two healthy mods.
  EXPECT_EQ(doc.out,
            ".bar.zip.copy-q1w2e3: a partial copy left over from a move between drives that did not finish" + tail +
                ".foo.copy-x1y2z3: a partial copy left over from a move between drives that did not finish" + tail +
                ".foo.gone-abc123: the old place of a mod moved between drives, left over from a removal that did "
                "not finish" + tail + ":: 3 problems found\n");
}

}  // namespace
}  // namespace tt::test
