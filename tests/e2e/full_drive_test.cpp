// A mods folder on a nearly full drive of its own, the backup folder on
// another, on the real binary: putting a mod back never needs room, the
// downloads ahead never cost an update that one at a time would make, and
// a full drive is named as such.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/small_drive.hpp"
#include "support/zip_builder.hpp"

namespace tt::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Names = std::vector<std::string>;

// A stored (so not smaller) archive of mod `id` at `version`, of about
// `bytes` bytes.
std::string bigMod(const std::string& id, const std::string& version, std::size_t bytes, std::mt19937& random) {
  std::string pad(bytes, '\0');
  for (char& c : pad) c = static_cast<char>(random());
  const std::string manifest = "{\"modid\": \"" + id + "\", \"name\": \"" + id + "\", \"version\": \"" + version + "\"}";
  return ZipBytes({{"modinfo.json", manifest}, {"pad.bin", pad}}, ZipMethod::Store);
}

// Ten updates of 1 MB on a 14 MB drive with 4 MB free, the first release
// missing: the first mod never leaves its place, and the nine others are all
// updated, as they would be one at a time.
TEST(FullDriveE2E, TenUpdatesOnANearlyFullDrive) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* input;
  } modes[] = {{"interactive", {"-y"}, ""}, {"simple", {"-s"}, "a\n"}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.name);
    ModWorld w;
    SmallDrive drive(w.ModsDir(), 14 << 20);
    if (!drive.skip().empty()) GTEST_SKIP() << drive.skip();
    std::mt19937 random(7);
    Names want;
    for (int i = 0; i < 10; ++i) {
      const std::string id = "m" + std::to_string(i);
      w.AddMod({.entry = id + ".zip", .rawFile = bigMod(id, "1.0.0", (1 << 20) - (8 << 10), random)});
      const std::string release = id + "_1.1.0.zip";
      w.AddPage(id, id, {{.version = "1.1.0", .filename = release,
                          .serve = i == 0 ? ReleaseSpec::Serve::NotFound : ReleaseSpec::Serve::File}});
      // A little larger than the old ones: four never fit at once.
      if (i > 0) w.Server().Serve("/files/" + release, bigMod(id, "1.1.0", (1 << 20) + (8 << 10), random));
      want.push_back(i == 0 ? "m0.zip" : release);
    }
    ASSERT_LT(drive.Free(), 5u << 20);
    ASSERT_GT(drive.Free(), 3u << 20);
    const std::string m0 = ReadFile(w.ModsDir() + "/m0.zip");

    RunResult r = w.Run(mode.args, StdinMode::Text, mode.input);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_THAT(r.out, HasSubstr("Download: status: 404 Not Found"));
    EXPECT_THAT(r.out, Not(HasSubstr("Restore")));
    EXPECT_THAT(r.out, Not(HasSubstr("Input/output error")));
    EXPECT_THAT(r.out, Not(HasSubstr("No space left on device")));
    EXPECT_EQ(Entries(w.ModsDir()), want);
    EXPECT_TRUE(ReadFile(w.ModsDir() + "/m0.zip") == m0) << "m0 is as it was";
    EXPECT_EQ(Entries(w.BackupDir()), Names{}) << "nothing is left only in the backup folder";
  }
}

}  // namespace
}  // namespace tt::test
