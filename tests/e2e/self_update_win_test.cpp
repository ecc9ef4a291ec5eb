// End to end on Windows: an older Tanglethorne.exe updates itself from a
// signed release archive served over HTTPS by a local server. A running
// executable can't be overwritten there, so it is moved aside first and the
// leftover is removed by the next start.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.hpp"
#include "support/local_server.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/test_certs.hpp"
#include "support/test_signing.hpp"
#include "support/zip_builder.hpp"

namespace tt::test {
namespace {

namespace fs = std::filesystem;

// The cached page names this path as the release's mainfile and each test serves its archive
// there, so both sides have to use the one constant.
const std::string kReleasePath = "/files/Tanglethorne_v1.1.0_0123abcd.zip";
// Output shared by the three tests: the download itself succeeds in each, and they part ways at
// the unzipping or the version check. Each test appends its own ending, since the output is
// compared as a whole.
const std::string kDownloaded =
    "Checking for update - SUCCESS\n"
    "Downloading: v1.0.0 => v1.1.0 - SUCCESS\n";

class SelfUpdateWindows : public ::testing::Test {
 protected:
  // Puts the old build in place as the installed program before each test. The failing cases
  // depend on this, because they check that exe_ still equals old_program_ afterwards.
  void SetUp() override {
    fs::create_directories(platform::ToPath(dir_ / "tmp"));
    key_ = ReadFile(TT_TEST_RELEASE_KEY);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so an unreadable key shows up
    // here and not as a puzzling signature error later.
    ASSERT_FALSE(key_.empty());
    old_program_ = ReadFile(TT_SELF_UPDATE_OLD_BINARY);
    new_program_ = ReadFile(TT_SELF_UPDATE_NEW_BINARY);
    WriteFile(exe_, old_program_);
    // The page of the program itself, fresh in the cache, offering 1.1.0.
    WriteFile(dir_ / ("tmp/Tanglethorne/" TT_SELF_UPDATE_MODID ".json"),
              R"({"mod":{"modid":)" TT_SELF_UPDATE_MODID R"(,"assetid":1,"name":"Tanglethorne","urlalias":"t",)"
              R"("releases":[{"releaseid":9,"mainfile":")" +
                  server_.url(kReleasePath) + R"(","filename":"Tanglethorne_1.1.0.zip","tags":["0.0.0"],)"
                  R"("modversion":"1.1.0"}]},"statuscode":"200"})");
  }

  // Starts whatever lies at exe_ at that moment: the old build first, and the new one once an
  // update has gone through. The environment keeps settings and cache inside dir_, and
  // CURL_CA_BUNDLE lets the child accept the local server's test certificate.
  RunResult Run(std::vector<std::string> args) {
    RunOptions o;
    o.program = exe_;
    o.args = std::move(args);
    o.env = {{"APPDATA", dir_ / "appdata"}, {"TMPDIR", dir_ / "tmp"}, {"CURL_CA_BUNDLE", GetTestCerts().ca_file}};
    o.timeout = std::chrono::seconds(60);
    return RunProgram(o);
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(platform::ToPath(program_dir_))) {
      names.push_back(platform::FromPath(e.path().filename()));
    }
    // Directory iteration has no fixed order, so the names are sorted to be comparable with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Members are initialised in the order of their declaration, so dir_ must stay above the two
  // paths built from it.
  TempDir dir_;
  // The program's folder has a non-ASCII name, as under a player's profile.
  std::string program_dir_ = dir_ / "J\xC3\xBCrgen";
  std::string exe_ = dir_ / "J\xC3\xBCrgen/Tanglethorne.exe";
  LocalServer server_{LocalServer::Scheme::https};
  std::string key_, old_program_, new_program_;
};

TEST_F(SelfUpdateWindows, ReplacesTheRunningExecutableAndCleansUpOnTheNextStart) {
  server_.Serve(kReleasePath, ZipBytes({{"Tanglethorne.exe", new_program_},
                                        {"Tanglethorne.exe.sig", SignEd25519(key_, new_program_)}}));
  RunResult r = Run({"--self"});
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, kDownloaded +
                       "Unzipping - SUCCESS\n"
                       "Testing new version - SUCCESS\n"
                       "Replacing Tanglethorne_v1.1.0.exe => Tanglethorne.exe - SUCCESS\n");
  EXPECT_EQ(ReadFile(exe_), new_program_);
  // The old image is still running while it is replaced, so it can be renamed but not deleted, and
  // a second file remains after the update.
  EXPECT_EQ(Files(), (std::vector<std::string>{"Tanglethorne.exe", "Tanglethorne.exe.old"}));

  // This run starts the new build from the same path. Even a plain version query has to clear away
  // the .old file.
  RunResult version = Run({"--version"});
  ASSERT_TRUE(version.ExitedWith(0)) << version.Describe();
  EXPECT_EQ(version.out, "v1.1.0\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"Tanglethorne.exe"});
}

// An older signed build served as the newer release is not installed.
TEST_F(SelfUpdateWindows, KeepsTheRunningExecutableWhenTheNewOneIsNotTheReleasedVersion) {
  // The signature is made with the right key over the old bytes, so it matches them. What stops
  // the update is the version the program prints: v1.0.0 where the page promised 1.1.0.
  server_.Serve(kReleasePath, ZipBytes({{"Tanglethorne.exe", old_program_},
                                        {"Tanglethorne.exe.sig", SignEd25519(key_, old_program_)}}));
  RunResult r = Run({"--self"});
  // A refused update still exits with 0; the failure is told in the output alone.
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, kDownloaded +
                       "Unzipping - SUCCESS\n"
                       "Testing new version - FAIL\n"
                       "the new program's --version printed \"v1.0.0\", not v1.1.0\n");
  EXPECT_EQ(ReadFile(exe_), old_program_);
}

TEST_F(SelfUpdateWindows, TakesOnlyTheWindowsProgramFromTheArchive) {
  const std::string sig = SignEd25519(key_, new_program_);
  // Program bytes and signature are good in both cases and just the entry names are wrong. The
  // second case shows that names in the archive are matched by exact case, although Windows file
  // names ignore case.
  const struct {
    const char* name;
    std::vector<ZipEntry> entries;
  } cases[] = {
      {"only the Linux program", {{"Tanglethorne", new_program_}, {"Tanglethorne.sig", sig}}},
      {"other case", {{"tanglethorne.exe", new_program_}, {"tanglethorne.exe.sig", sig}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Serve(kReleasePath, ZipBytes(c.entries));
    RunResult r = Run({"--self"});
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.out, kDownloaded + "Unzipping - FAIL\nfile does not exist\n");
    // Neither case may change the program or leave files beside it, which is also why the cases
    // can share one fixture without a reset.
    EXPECT_EQ(ReadFile(exe_), old_program_);
    EXPECT_EQ(Files(), std::vector<std::string>{"Tanglethorne.exe"});
  }
}

}  // namespace
}  // namespace tt::test
#endif
