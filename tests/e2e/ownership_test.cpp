// Files another user of the machine could have planted or changed, on the
// real binary: journals in the backup folder are obeyed only when they are
// the player's own, and a backup folder others can write is not used.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>

#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace tt::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Names = std::vector<std::string>;

#ifndef _WIN32
// The measured attack: another user's journal that names a folder of the
// player's and a part prefix would have every entry of that folder with the
// prefix deleted; a FIFO named like a journal hung every later update and
// --doctor. Now both stay where they are, each with one line on standard
// error, the update goes on, and --doctor names them.
TEST(OwnershipE2E, PlantedJournalsAreLeftAloneAndReported) {
  const bool root = ::geteuid() == 0;
  ModWorld w;
  w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
  w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}});
  const std::string documents = w.Root() + "/documents";
  WriteFile(documents + "/important-data/notes.txt", "mine");
  WriteFile(documents + "/important-photo.png", "mine too");
  fs::create_directories(w.BackupDir());
  const std::string planted = w.BackupDir() + "/.tanglethorne-replace-nobody.journal";
  const std::string fifo = w.BackupDir() + "/.tanglethorne-replace-fifo00.journal";
  WriteFile(planted, "tanglethorne replacement 1\nmods " + documents +
                         "\nname gone.zip\nmod Gone\nnew \nnew-existed 0\npart important\nend\n");
  if (root) ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
  else fs::permissions(planted, fs::perms::group_write | fs::perms::others_write, fs::perm_options::add);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto before = Snapshot(documents);

  RunOptions o;
  o.args = w.Args({"-y"});
  o.env = w.Env();
  o.timeout = std::chrono::seconds(20);
  RunResult r = RunProgram(o);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  const std::string why = root ? "it belongs to another user" : "it can be written by other users";
  EXPECT_EQ(r.err, "Not obeying the journal " + fifo + ": it is not a regular file\n" +
                       "Not obeying the journal " + planted + ": " + why + "\n");
  EXPECT_THAT(r.out, HasSubstr(" Foo@v1.2.0 - OK\n"));
  EXPECT_EQ(Entries(w.ModsDir()), Names{"foo_1.2.0.zip"});
  EXPECT_EQ(Snapshot(documents), before);
  EXPECT_EQ(Entries(w.BackupDir()), (Names{".tanglethorne-replace-fifo00.journal",
                                           ".tanglethorne-replace-nobody.journal"}));

  o.args = w.Args({"--doctor"});
  RunResult doctor = RunProgram(o);
  ASSERT_TRUE(doctor.ExitedWith(1)) << doctor.Describe();
  EXPECT_THAT(doctor.out, HasSubstr(".tanglethorne-replace-fifo00.journal: a journal no update obeys, since it is "
                                    "not a regular file; see where it came from, then delete it\n  " +
                                    fifo + "\n"));
  EXPECT_THAT(doctor.out, HasSubstr(".tanglethorne-replace-nobody.journal: a journal no update obeys, since " + why +
                                    "; see where it came from, then delete it\n  " + planted + "\n"));
  EXPECT_THAT(doctor.out, HasSubstr(":: 2 problems found\n"));
  EXPECT_EQ(Snapshot(documents), before);
}

// A backup folder all users can write (a shared --backup-path with mode
// 1777): whoever shares it could swap the old mod for a file of theirs while
// the download runs, and a failed download would put that into the mods
// folder. The replacement stops at its backup step instead.
TEST(OwnershipE2E, SharedBackupFolderIsRefused) {
  for (const bool simple : {false, true}) {
    SCOPED_TRACE(simple ? "simple" : "interactive");
    ModWorld w;
    w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
    w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}});
    const std::string shared = w.Root() + "/shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const auto before = Snapshot(w.ModsDir());
    RunOptions o;
    o.args = w.Args({simple ? "-s" : "-y", "--backup-path", shared});
    o.env = w.Env();
    o.stdinMode = StdinMode::Text;
    o.stdinText = simple ? "a\n" : "";
    RunResult r = RunProgram(o);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::string why = "the backup folder " + shared + " can be written by other users\n";
    EXPECT_THAT(r.out, HasSubstr(simple ? "Foo@v1.0.0 - Backup failed: " + why : " Foo@v1.2.0- " + why));
    EXPECT_EQ(Snapshot(w.ModsDir()), before);
    EXPECT_EQ(Entries(shared), Names{}) << "not even a journal";
  }
}
#endif

}  // namespace
}  // namespace tt::test
