// A file replaced whole or not at all: what the target and its folder hold
// after each way an AtomicFile can end.

#include "platform/atomic_file.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

#include "platform/errno_text.hpp"
#include "platform/hidden_name.hpp"
#include "platform/paths.hpp"
#include "support/mod_world.hpp"
#include "support/temp_dir.hpp"

namespace tt::platform {
namespace {

using Names = std::vector<std::string>;
using test::Entries;
using test::ReadFile;
using test::WriteFile;

TEST(AtomicFile, CommitReplacesTheTargetWholeAndLeavesNothingBeside) {
  for (const bool sync : {false, true}) {
    SCOPED_TRACE(sync ? "durable" : "sealed");
    test::TempDir dir;
    const std::string target = dir / "mods.txt";
    WriteFile(target, "old");
    AtomicFile file;
    ASSERT_TRUE(file.Open(target, {.Tag = "tmp", .Mode = 0644, .Sync = sync}));
    ASSERT_TRUE(file.Write("new "));
    ASSERT_TRUE(file.Write(std::string(300'000, 'x')));
    EXPECT_EQ(file.Written(), 300'004u);
    EXPECT_TRUE(file.TemporaryPath().starts_with(dir / ".mods.txt.tmp-")) << file.TemporaryPath();
    EXPECT_EQ(WorkingNameTag(BaseName(file.TemporaryPath())), "tmp");
    // Sealed, the bytes can be read back while the target is still the old one.
    ASSERT_TRUE(file.Seal());
    EXPECT_EQ(ReadFile(file.TemporaryPath()).size(), 300'004u);
    EXPECT_EQ(ReadFile(target), "old");
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadFile(target), "new " + std::string(300'000, 'x'));
    EXPECT_EQ(Entries(dir.path()), Names{"mods.txt"});
  }
}

TEST(AtomicFile, AbandonedBeforeCommitLeavesTheTargetAsItWas) {
  test::TempDir dir;
  const std::string target = dir / "mods.txt";
  WriteFile(target, "old");
  {
    AtomicFile file;
    ASSERT_TRUE(file.Open(target, {.Tag = "part", .Sync = true}));
    ASSERT_TRUE(file.Write("half of it"));
    EXPECT_EQ(Entries(dir.path()).size(), 2u);
  }
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(Entries(dir.path()), Names{"mods.txt"});
  {
    AtomicFile sealed;
    ASSERT_TRUE(sealed.Open(dir / "new.txt", {}));
    ASSERT_TRUE(sealed.Write("all of it"));
    ASSERT_TRUE(sealed.Seal());
  }
  EXPECT_EQ(Entries(dir.path()), Names{"mods.txt"}) << "a sealed file that was never committed goes too";
}

TEST(AtomicFile, ErrorsNameTheTemporaryFileOrTheTarget) {
  test::TempDir dir;
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "target" : "temporary");
    AtomicFile file;
    const std::string target = dir / "missing/mods.txt";
    Status opened = file.Open(target, {.ErrorsNameTarget = named});
    ASSERT_FALSE(opened);
    const std::string shown = named ? target : dir / "missing/.mods.txt.tmp-";
    EXPECT_TRUE(opened.error().Text().starts_with("open " + shown)) << opened.error().Text();
    EXPECT_EQ(Entries(dir.path()), Names{});
  }
}

#ifndef _WIN32
// A write the system refuses half-way (here the file size limit, as a full
// drive would): the error says so, and abandoning the file leaves nothing.
TEST(AtomicFile, AFailingWriteIsAnErrorAndLeavesNothing) {
  test::TempDir dir;
  const std::string target = dir / "big.zip";
  WriteFile(target, "old");
  auto file = std::make_unique<AtomicFile>();
  ASSERT_TRUE(file->Open(target, {.Tag = "part", .ErrorsNameTarget = true}));
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Status wrote = file->Write(std::string(64 * 1024, 'b'));
  // Put back before anything is printed: the test's own output may be a file.
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_FALSE(wrote);
  EXPECT_EQ(wrote.error().Text(), "write " + target + ": " + ErrnoText(EFBIG));
  file.reset();
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(Entries(dir.path()), Names{"big.zip"});
}
#endif

}  // namespace
}  // namespace tt::platform
