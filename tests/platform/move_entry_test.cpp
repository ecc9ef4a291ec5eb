// Moving a mod between folders, across drives by copying: at the end the
// whole mod is in one place and nothing hidden is left in either; and
// copies onto a drive that fills up part-way, on a real small drive: the
// reason is the drive's ("No space left on device", ErrNoSpace), never the
// C++ library's "Input/output error" for a short sendfile, and nothing of
// the copy is left behind.

#include "platform/move_entry.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/atomic_file.hpp"
#include "platform/errno_text.hpp"
#include "platform/folders.hpp"
#include "platform/hidden_name.hpp"
#include "platform/paths.hpp"
#include "support/mod_world.hpp"
#include "support/small_drive.hpp"
#include "support/temp_dir.hpp"

namespace tt::platform {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using test::Entries;
using test::ReadFile;
using test::Snapshot;
using test::WriteFile;

// A folder mod and a zip mod in `mods`.
void makeMods(const std::string& mods) {
  WriteFile(mods + "/gadget/modinfo.json", R"({"modid":"gadget"})");
  WriteFile(mods + "/gadget/assets/big.bin", std::string(200'000, 'b'));
  WriteFile(mods + "/gadget/assets/empty.txt", "");
  WriteFile(mods + "/foo.zip", "zip bytes");
}

// Moves both mods from `a` to `b` with `move` and back again; checks that
// each arrives whole and nothing else is left.
void moveThereAndBack(const std::string& a, const std::string& b,
                      const std::function<Status(const std::string&, const std::string&)>& move) {
  makeMods(a);
  const auto before = Snapshot(a);
  for (const char* name : {"gadget", "foo.zip"}) {
    SCOPED_TRACE(name);
    Status there = move(JoinPath(a, name), JoinPath(b, name));
    ASSERT_TRUE(there) << there.error().Text();
  }
  EXPECT_EQ(Entries(a), Names{});
  EXPECT_EQ(Snapshot(b), before);
  // Back onto a file of the same name, which it replaces.
  WriteFile(JoinPath(a, "foo.zip"), "older");
  Status back = move(JoinPath(b, "foo.zip"), JoinPath(a, "foo.zip"));
  ASSERT_TRUE(back) << back.error().Text();
  EXPECT_EQ(ReadFile(JoinPath(a, "foo.zip")), "zip bytes");
  EXPECT_EQ(Entries(b), Names{"gadget"});
}

TEST(MoveEntry, ByCopyMovesTheWholeModAndLeavesNoLeftover) {
  test::TempDir dir;
  fs::create_directories(platform::ToPath(dir / "backup"));
  moveThereAndBack(dir / "mods", dir / "backup", MoveByCopy);
}

TEST(MoveEntry, AFailedCopyLeavesTheOriginalAndNoPartialCopy) {
  test::TempDir dir;
  makeMods(dir / "mods");
  const auto before = Snapshot(dir / "mods");
  Status moved = MoveByCopy(dir / "mods/gadget", dir / "missing/gadget");
  ASSERT_FALSE(moved);
  EXPECT_TRUE(moved.error().Text().starts_with("copy " + (dir / "mods/gadget") + " " + (dir / "missing/gadget") + ": "))
      << moved.error().Text();
  EXPECT_EQ(Snapshot(dir / "mods"), before);
  EXPECT_EQ(Entries(dir.path()), Names{"mods"});
}

// A folder on another drive than the build tree: TANGLETHORNE_TEST_OTHER_DRIVE
// when set (any folder there, also on Windows), else /dev/shm when it is a
// file system of its own; "" when there is none.
std::string otherDrive() {
  if (const char* given = std::getenv("TANGLETHORNE_TEST_OTHER_DRIVE"); given != nullptr && *given != '\0') return given;
#ifndef _WIN32
  struct stat shm {}, here {};
  if (::stat("/dev/shm", &shm) == 0 && ::stat(test::TempDir().path().c_str(), &here) == 0 && shm.st_dev != here.st_dev) {
    return "/dev/shm";
  }
#endif
  return "";
}

TEST(MoveEntry, AcrossDrivesCopies) {
  const std::string drive = otherDrive();
  if (drive.empty()) {
    GTEST_SKIP() << "no other drive: set TANGLETHORNE_TEST_OTHER_DRIVE to a folder on one";
  }
  test::TempDir dir;
  const std::string there = JoinPath(drive, "tt-move-" + RandomSuffix());
  ASSERT_TRUE(MakeDirs(there, 0700));
  struct Gone {
    std::string path;
    ~Gone() { (void)RemoveTree(path); }  // only tidying up
  } gone{there};
  moveThereAndBack(dir / "mods", there, MoveEntry);
}

TEST(MoveEntry, AFullDriveSaysNoSpaceLeft) {
  test::TempDir tmp;
  test::SmallDrive drive(tmp / "small", 1 << 20);
  if (!drive.skip().empty()) GTEST_SKIP() << drive.skip();
  const std::string big(2 << 20, 'x');
  WriteFile(tmp / "mods/file.zip", big);
  WriteFile(tmp / "mods/folder/modinfo.json", "{}");
  WriteFile(tmp / "mods/folder/assets/big.bin", big);

  struct Case {
    const char* name;
    bool move;  // MoveEntry (across drives) instead of CopyEntry
  } cases[] = {{"file.zip", false}, {"folder", false}, {"file.zip", true}, {"folder", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.move ? ", moved" : ", copied"));
    const std::string from = tmp / (std::string("mods/") + c.name);
    const std::string to = JoinPath(drive.path(), c.name);
    const Status st = c.move ? MoveEntry(from, to) : CopyEntry(from, to);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().Text(), "copy " + from + " " + to + ": No space left on device");
    EXPECT_TRUE(Is(st.error(), ErrNoSpace));
    EXPECT_TRUE(fs::is_empty(drive.path())) << "the partial copy is gone";
    EXPECT_TRUE(fs::exists(from));
  }
  EXPECT_EQ(ReadFile(tmp / "mods/folder/assets/big.bin"), big);

  // A download's file says the same.
  AtomicFile file;
  ASSERT_TRUE(file.Open(JoinPath(drive.path(), "new.zip"), {.Tag = "part", .ErrorsNameTarget = true}));
  const Status wrote = file.Write(big);
  ASSERT_FALSE(wrote.has_value());
  EXPECT_EQ(wrote.error().Text(), "write " + JoinPath(drive.path(), "new.zip") + ": No space left on device");
  EXPECT_TRUE(Is(wrote.error(), ErrNoSpace));
}

}  // namespace
}  // namespace tt::platform
