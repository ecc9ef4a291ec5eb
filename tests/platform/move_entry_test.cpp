// Copies onto a drive that fills up part-way, on a real small drive: the
// reason is the drive's ("No space left on device", ErrNoSpace), never the
// C++ library's "Input/output error" for a short sendfile, and nothing of
// the copy is left behind.

#include "platform/move_entry.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file.hpp"
#include "platform/paths.hpp"
#include "support/small_drive.hpp"
#include "support/temp_dir.hpp"

namespace tt::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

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
  ASSERT_TRUE(file.Open(JoinPath(drive.path(), "new.zip"), {.tag = "part", .errors_name_target = true}));
  const Status wrote = file.Write(big);
  ASSERT_FALSE(wrote.has_value());
  EXPECT_EQ(wrote.error().Text(), "write " + JoinPath(drive.path(), "new.zip") + ": No space left on device");
  EXPECT_TRUE(Is(wrote.error(), ErrNoSpace));
}

}  // namespace
}  // namespace tt::platform
