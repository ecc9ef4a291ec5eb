// Export and import through the real binary: real mods folders, pages from
// the page cache, release files from a local server.

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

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

#ifndef _WIN32
// Export through links and into things that are not files. Only links and
// FIFOs of the test's own are used: a fault must not replace /dev/stdout.
TEST(ModListE2E, ExportIntoSpecialFilesAndThroughLinks) {
  ModWorld w;
  w.AddMod({.entry = "a.zip", .modid = "a", .name = "A", .version = "1.0.0"});
  const std::string out = w.Root() + "/out", full = w.Root() + "/full", fifo = w.Root() + "/fifo";
  fs::create_symlink("/dev/stdout", out);
  fs::create_symlink("/dev/full", full);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(w.Root() + "/dotfiles");
  WriteFile(w.Root() + "/dotfiles/list.txt", "old@v0.1.0");
  fs::create_symlink("dotfiles/list.txt", w.Root() + "/list.txt");
  fs::create_symlink("dotfiles/new.txt", w.Root() + "/dangling.txt");

  // Standard output is the test's pipe: the list comes out there.
  RunResult r = RunTanglethorne(w.Args({"--export", out}), w.Env());
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, "a@v1.0.0Finished export " + out + "\n");

  r = RunTanglethorne(w.Args({"--export", full}), w.Env());
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, "write " + full + ": No space left on device\n");

  // The reader is there first, so the program's write finds it; the list
  // fits in the pipe's buffer and is read once the program has gone.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  r = RunTanglethorne(w.Args({"--export", fifo}), w.Env());
  char buf[64];
  ssize_t n = ::read(reader, buf, sizeof buf);
  ::close(reader);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "a@v1.0.0");

  for (const char* link : {"list.txt", "dangling.txt"}) {
    r = RunTanglethorne(w.Args({"--export", w.Root() + "/" + link}), w.Env());
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  }
  EXPECT_EQ(ReadFile(w.Root() + "/dotfiles/list.txt"), "a@v1.0.0");
  EXPECT_EQ(ReadFile(w.Root() + "/dotfiles/new.txt"), "a@v1.0.0");
  EXPECT_EQ(Entries(w.Root() + "/dotfiles"), (std::vector<std::string>{"list.txt", "new.txt"}));
  for (const char* link : {"out", "full", "list.txt", "dangling.txt"}) EXPECT_TRUE(fs::is_symlink(w.Root() + "/" + link)) << link;
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}
#endif

}  // namespace
}  // namespace tt::test
