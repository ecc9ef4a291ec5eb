// Export and import through the real binary: real mods folders, pages from
// the page cache, release files from a local server.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/paths.hpp"
#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace tt::test {
namespace {

TEST(ModListE2E, ExportToRelativePathFromAnotherFolder) {
  ModWorld w;
  w.AddMod({.entry = "a.zip", .modid = "a", .name = "A", .version = "1.0.0"});
  w.AddMod({.entry = "b", .name = "B", .version = "2.0.0"});
  const std::string work = platform::JoinPath(w.Root(), "elsewhere");
  fs::create_directories(work);

  ::umask(022);  // the child inherits it; the mode check below assumes it
  RunResult r = RunTanglethorne(w.Args({"--export", "lists/mods.txt"}), w.Env(), work);

  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, "B@v2.0.0 - no modid\nFinished export " + platform::JoinPath(platform::JoinPath(work, "lists"), "mods.txt") +
                       "\n");
  EXPECT_EQ(ReadFile(work + "/lists/mods.txt"), "a@v1.0.0");
#ifndef _WIN32
  EXPECT_EQ(fs::status(work + "/lists/mods.txt").permissions() & fs::perms::mask, fs::perms(0644));
#endif
  EXPECT_EQ(Entries(w.ModsDir()), (std::vector<std::string>{"a.zip", "b"}));
}

TEST(ModListE2E, ImportListWithCrlfBlankUnknownVersionAndMissingFile) {
  ModWorld w;
  w.AddPage("a", "Mod A", {{.version = "1.1.0", .filename = "a-1.1.0.zip"}, {.version = "1.0.0", .filename = "a-1.0.0.zip"}});
  w.AddPage("b", "Mod B", {{.version = "2.0.0", .filename = "b-2.0.0.zip"}});
  w.AddPage("c", "Mod C", {{.version = "1.0.0", .filename = "c-1.0.0.zip", .serve = ReleaseSpec::Serve::NotFound}});
  WriteFile(w.Root() + "/list.txt", "a@1.0.0\r\n\r\nb@2.0\na@9.9.9\nc@1.0.0");
  fs::remove_all(w.ModsDir());  // import makes the mods folder

  // A dry run changes nothing for an import: it downloads for real.
  RunResult r = RunTanglethorne(w.Args({"--import", w.Root() + "/list.txt", "--dry-run"}), w.Env());

  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out,
            "Downloading Mod A@v1.0.0 - SUCCESS\n"
            "failed to parse info\n"
            "Downloading Mod B@v2.0.0 - SUCCESS\n"
            "UpdateFromString: no release found for a\n"
            "Downloading Mod C@v1.0.0 - FAIL\nDownload: status: 404 Not Found\n"
            "Finished import\n");
  EXPECT_EQ(Entries(w.ModsDir()), (std::vector<std::string>{"a-1.0.0.zip", "b-2.0.0.zip"}));
  EXPECT_EQ(ReadFile(w.ModsDir() + "/a-1.0.0.zip"), w.ReleaseBytes("a-1.0.0.zip"));
  EXPECT_EQ(ReadFile(w.ModsDir() + "/b-2.0.0.zip"), w.ReleaseBytes("b-2.0.0.zip"));
}

TEST(ModListE2E, CutDownloadKeepsTheInstalledFileOfTheSameName) {
  ModWorld w;
  w.AddMod({.entry = "a-1.0.0.zip", .modid = "a", .name = "Mod A", .version = "1.0.0"});
  const std::string installed = ReadFile(w.ModsDir() + "/a-1.0.0.zip");
  w.AddPage("a", "Mod A", {{.version = "1.0.0", .filename = "a-1.0.0.zip", .serve = ReleaseSpec::Serve::Cut}});
  WriteFile(w.Root() + "/list.txt", "a@1.0.0\n");

  RunResult r = RunTanglethorne(w.Args({"--import", w.Root() + "/list.txt"}), w.Env());

  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_TRUE(r.out.starts_with("Downloading Mod A@v1.0.0 - FAIL\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("\nFinished import\n")) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << "one line for the download error: " << r.out;
  EXPECT_EQ(Entries(w.ModsDir()), (std::vector<std::string>{"a-1.0.0.zip"}));
  EXPECT_EQ(ReadFile(w.ModsDir() + "/a-1.0.0.zip"), installed);
}

}  // namespace
}  // namespace tt::test
