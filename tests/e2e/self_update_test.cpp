// End to end: an older build of the program updates itself from a signed
// release archive served over HTTPS by a local server.
// The fixtures are POSIX programs and scripts; the Windows build runs its own.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/local_server.hpp"
#include "support/run_program.hpp"
#include "support/test_certs.hpp"
#include "support/temp_dir.hpp"
#include "support/test_signing.hpp"
#include "support/zip_builder.hpp"

namespace tt::test {
namespace {

namespace fs = std::filesystem;

const std::string kOld = TT_SELF_UPDATE_OLD_BINARY;
const std::string kNew = TT_SELF_UPDATE_NEW_BINARY;
const std::string kNoKey = TT_SELF_UPDATE_NOKEY_BINARY;
const std::string kUnversioned = TT_SELF_UPDATE_UNVERSIONED_BINARY;  // stamped "build-42"
// Shaped like the database's release addresses, raw blank included.
const std::string kReleasePath = "/files/Tanglethorne_v1.1.0_0123abcd.zip";
const std::string kReleaseQuery = "?dl=Tanglethorne v1.1.0.zip";  // raw blank, as the database writes it

const std::string kChecked = "Checking for update - SUCCESS\n";
const std::string kDownloaded = kChecked + "Downloading: v1.0.0 => v1.1.0 - SUCCESS\n";
const std::string kUnzipped = kDownloaded + "Unzipping - SUCCESS\n";

class SelfUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "tmp");
    release_key_ = ReadFile(TT_TEST_RELEASE_KEY);
    ASSERT_FALSE(release_key_.empty());
    new_program_ = ReadFile(kNew);
    Install(kOld);
  }

  // Puts `binary` in the test's own folder as "Tanglethorne", so the update
  // writes and replaces only files there.
  void Install(const std::string& binary) {
    old_program_ = ReadFile(binary);
    WriteFile(exe_, old_program_);
    chmod(exe_.c_str(), 0755);
  }

  // The cached mod page of the program itself, fresh, offering `version` at `url`.
  void OfferRelease(const std::string& version, const std::string& url) {
    WriteFile(dir_ / ("tmp/Tanglethorne/" TT_SELF_UPDATE_MODID ".json"),
              R"({"mod":{"modid":)" TT_SELF_UPDATE_MODID R"(,"assetid":)" TT_SELF_UPDATE_MODID
              R"(,"name":"Tanglethorne","text":"","author":"t","urlalias":"tanglethorne",)"
              R"("side":null,"type":"externaltool","tags":[""],"releases":[{"releaseid":9,"mainfile":")" +
                  url + R"(","filename":"Tanglethorne_)" + version + R"(.zip","fileid":9,"downloads":1,)"
                  R"("tags":["0.0.0"],"modidstr":null,"modversion":")" + version +
                  R"(","created":"2026-01-01 00:00:00","changelog":""}],"screenshots":[]},"statuscode":"200"})");
  }

  RunResult Run(const std::string& program, std::vector<std::string> args) {
    RunOptions o;
    o.program = program;
    o.args = std::move(args);
    o.env = {{"HOME", dir_ / "home"}, {"TMPDIR", dir_ / "tmp"}, {"CURL_CA_BUNDLE", GetTestCerts().ca_file}};
    o.timeout = std::chrono::seconds(60);
    return RunProgram(o);
  }
  RunResult RunSelf() { return Run(exe_, {"--self"}); }
  std::string VersionOf(const std::string& program) { return Run(program, {"--version"}).out; }

  std::string ReleaseURL() const { return server_.url(kReleasePath) + kReleaseQuery; }

  // The release archive, with or without a declared length.
  void ServeArchive(std::string bytes, bool declared_length = true) {
    if (declared_length) return server_.Serve(kReleasePath, std::move(bytes));
    server_.Handle(kReleasePath, [bytes = std::move(bytes)](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [bytes](std::size_t offset, httplib::DataSink& sink) {
        if (offset < bytes.size()) {
          std::size_t n = std::min<std::size_t>(64 * 1024, bytes.size() - offset);
          sink.write(bytes.data() + offset, n);
        } else {
          sink.done();
        }
        return true;
      });
    });
  }
  std::string NewFile() const { return dir_ / "Tanglethorne_v1.1.0"; }

  // Nothing but the transcript changed: the installed program is the old one
  // and no new program file was written.
  void ExpectUntouched() {
    EXPECT_EQ(ReadFile(exe_), old_program_);
    EXPECT_FALSE(fs::exists(NewFile()));
  }

  TempDir dir_;
  std::string exe_ = dir_ / "Tanglethorne";
  LocalServer server_{LocalServer::Scheme::https};
  std::string release_key_;
  std::string old_program_;
  std::string new_program_;
};

TEST_F(SelfUpdate, ReplacesItselfWithTheSignedNewerRelease) {
  // The archive as the release script makes it, carrying a Windows build too
  // (which this build must leave alone).
  const std::string archive = dir_ / "release.zip";
  WriteFile(dir_ / "win/Tanglethorne.exe", "MZ not for this system");
  RunResult packed = Run("/bin/bash", {TT_RELEASE_SCRIPT, TT_TEST_RELEASE_KEY, archive, dir_ / "win/Tanglethorne.exe", kNew});
  ASSERT_TRUE(packed.ExitedWith(0)) << packed.Describe();

  for (bool declared_length : {true, false}) {
    SCOPED_TRACE(declared_length ? "with Content-Length" : "chunked, no declared length");
    Install(kOld);
    // A longer file of the same name left by an earlier attempt.
    WriteFile(NewFile(), new_program_ + std::string(4096, 'x'));
    ServeArchive(ReadFile(archive), declared_length);
    OfferRelease("1.1.0", ReleaseURL());

    RunResult r = RunSelf();
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.out, kUnzipped + "Testing new version - SUCCESS\n"
                                 "Replacing Tanglethorne_v1.1.0 => Tanglethorne - SUCCESS\n");
    EXPECT_EQ(ReadFile(exe_), new_program_);
    EXPECT_FALSE(fs::exists(NewFile()));
    EXPECT_EQ(VersionOf(exe_), "v1.1.0\n");
  }
}

// Nothing newer is success; a passed-over pre-release is reported as the
// check's failure, as for any mod.
TEST_F(SelfUpdate, StopsAfterTheCheckWhenNothingNewerIsAccepted) {
  const struct {
    const char* offered;
    const char* transcript;
  } cases[] = {
      {"1.0.0", "Checking for update - SUCCESS\nNo updates\n"},
      {"0.9.0", "Checking for update - SUCCESS\nNo updates\n"},
      {"1.2.0-rc.1", "Checking for update - FAIL\nskipped pre-release version\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offered);
    OfferRelease(c.offered, ReleaseURL());
    RunResult r = RunSelf();
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.out, c.transcript);
    ExpectUntouched();
  }
  EXPECT_EQ(server_.requests().size(), 0u);
}

// Every archive that can't be trusted fails the unzip stage before a byte is written.
TEST_F(SelfUpdate, RefusesArchivesThatAreNotSignedByTheReleaseKey) {
  const std::string good_sig = SignEd25519(release_key_, new_program_);
  const std::string stranger_sig = SignEd25519(MakeEd25519KeyPair().private_pem, new_program_);
  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    std::string error;
  };
  const std::vector<Case> cases = {
      // A Windows program is never installed by this build.
      {"only the Windows program",
       {{"Tanglethorne.exe", new_program_}, {"Tanglethorne.exe.sig", good_sig}},
       "file does not exist"},
      {"program in a folder", {{"bin/Tanglethorne", new_program_}, {"bin/Tanglethorne.sig", good_sig}}, "file does not exist"},
      {"no signature", {{"Tanglethorne", new_program_}}, "the release archive holds no signature (Tanglethorne.sig)"},
      {"signed by another key",
       {{"Tanglethorne", new_program_}, {"Tanglethorne.sig", stranger_sig}},
       "signature does not match the release key"},
      {"program changed after signing",
       {{"Tanglethorne", new_program_ + "\n"}, {"Tanglethorne.sig", good_sig}},
       "signature does not match the release key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServeArchive(ZipBytes(c.entries, ZipMethod::Store));
    OfferRelease("1.1.0", ReleaseURL());
    RunResult r = RunSelf();
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.out, kDownloaded + "Unzipping - FAIL\n" + c.error + "\n");
    ExpectUntouched();
  }
}

// The directory claims a 4 EiB program: nothing of that size is reserved,
// the stage fails, and the program ends normally.
TEST_F(SelfUpdate, AnArchiveClaimingAHugeProgramFailsTheUnzipStage) {
  ServeArchive(ZipDeclaringSize("Tanglethorne", new_program_.substr(0, 1000), 1ULL << 62));
  OfferRelease("1.1.0", ReleaseURL());
  RunResult r = RunSelf();
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_TRUE(r.out.starts_with(kDownloaded + "Unzipping - FAIL\n")) << r.Describe();
  ExpectUntouched();
}

TEST_F(SelfUpdate, ABuildWithoutReleaseKeyUpdatesNothing) {
  Install(kNoKey);
  ServeArchive(ZipBytes({{"Tanglethorne", new_program_}, {"Tanglethorne.sig", SignEd25519(release_key_, new_program_)}},
                        ZipMethod::Store));
  OfferRelease("1.1.0", ReleaseURL());
  RunResult r = RunSelf();
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, kDownloaded + "Unzipping - FAIL\nthis build has no release key\n");
  ExpectUntouched();
}

TEST_F(SelfUpdate, KeepsTheRunningProgramWhenTheNewOneFailsItsTestRun) {
  const std::string failing = "#!/bin/sh\nexit 1\n";
  ServeArchive(ZipBytes({{"Tanglethorne", failing}, {"Tanglethorne.sig", SignEd25519(release_key_, failing)}}));
  OfferRelease("1.1.0", ReleaseURL());
  RunResult r = RunSelf();
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, kUnzipped + "Testing new version - FAIL\nexit status 1\n");
  EXPECT_EQ(ReadFile(exe_), old_program_);
  EXPECT_EQ(ReadFile(NewFile()), failing);  // left for the user to look at
}

// The signature covers the bytes, not the version: a signed program that is
// not the release's version (an older build served as a newer release) stays
// where it was written, and the running program stays.
TEST_F(SelfUpdate, KeepsTheRunningProgramWhenTheNewOneIsNotTheReleasedVersion) {
  const std::string talking = "#!/bin/sh\nprintf 'v1.2.0 \\033[2J\\nforged line\\n'\n";
  const struct {
    const char* name;
    std::string program;
    std::string error;
  } cases[] = {
      {"an older build", old_program_, "the new program's --version printed \"v1.0.0\", not v1.2.0"},
      {"the running build itself", new_program_, "the new program's --version printed \"v1.1.0\", not v1.2.0"},
      // What it printed is shown on the error's one line, its controls replaced.
      {"a program printing more", talking,
       "the new program's --version printed \"v1.2.0 \xEF\xBF\xBD[2J\xEF\xBF\xBD" "forged line\", not v1.2.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Install(kNew);
    ServeArchive(ZipBytes({{"Tanglethorne", c.program}, {"Tanglethorne.sig", SignEd25519(release_key_, c.program)}}));
    OfferRelease("1.2.0", ReleaseURL());
    RunResult r = RunSelf();
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.out, kChecked +
                         "Downloading: v1.1.0 => v1.2.0 - SUCCESS\n"
                         "Unzipping - SUCCESS\n"
                         "Testing new version - FAIL\n" +
                         c.error + "\n");
    EXPECT_EQ(ReadFile(exe_), new_program_);
    EXPECT_EQ(ReadFile(dir_ / "Tanglethorne_v1.2.0"), c.program);  // left for the user to look at
  }
}

// A release over HTTPS that redirects to plain HTTP is not followed there.
TEST_F(SelfUpdate, FollowsRedirectsToHttpsOnly) {
  LocalServer plain;
  plain.Serve(kReleasePath, ZipBytes({{"Tanglethorne", new_program_},
                                      {"Tanglethorne.sig", SignEd25519(release_key_, new_program_)}}));
  server_.Redirect(kReleasePath, plain.url(kReleasePath));
  OfferRelease("1.1.0", ReleaseURL());
  RunResult r = RunSelf();
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  const std::string failed = kChecked + "Downloading: v1.0.0 => v1.1.0 - FAIL\nGet \"";
  EXPECT_EQ(r.out.substr(0, failed.size()), failed) << r.out;
  EXPECT_TRUE(r.out.ends_with("\": refusing an address that is not HTTPS (redirected there)\n")) << r.out;
  EXPECT_EQ(plain.requests().size(), 0u);
  ExpectUntouched();

  // An HTTPS redirect is still followed.
  server_.Redirect(kReleasePath, server_.url("/files/moved.zip"));
  server_.Serve("/files/moved.zip", ZipBytes({{"Tanglethorne", new_program_},
                                              {"Tanglethorne.sig", SignEd25519(release_key_, new_program_)}}));
  r = RunSelf();
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, kUnzipped + "Testing new version - SUCCESS\n"
                               "Replacing Tanglethorne_v1.1.0 => Tanglethorne - SUCCESS\n");
}

// An endless body, or one declared larger than a program may be, is given up
// at the entries' cap instead of filling memory.
TEST_F(SelfUpdate, GivesUpABodyLargerThanTheCap) {
  for (bool declared : {false, true}) {
    SCOPED_TRACE(declared ? "declared 300 MiB" : "endless");
    server_.Handle(kReleasePath, [declared](const httplib::Request&, httplib::Response& res) {
      auto provide = [](std::size_t, httplib::DataSink& sink) {
        static const std::string zeros(1 << 20, '\0');
        return sink.write(zeros.data(), zeros.size());
      };
      if (declared) {
        res.set_content_provider(300u << 20, "application/octet-stream",
                                 [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   return provide(offset, sink);
                                 });
      } else {
        res.set_chunked_content_provider("application/octet-stream", provide);
      }
    });
    OfferRelease("1.1.0", ReleaseURL());
    RunResult r = RunSelf();
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.out, kDownloaded + "Unzipping - FAIL\nbody larger than 268435456 bytes\n");
    ExpectUntouched();
  }
}

TEST_F(SelfUpdate, FailsTheDownloadOnPlainHttpOrAnErrorStatus) {
  OfferRelease("1.1.0", "http://127.0.0.1:" + std::to_string(server_.port()) + kReleasePath + kReleaseQuery);
  RunResult r = RunSelf();
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, kChecked + "Downloading: v1.0.0 => v1.1.0 - FAIL\n"
                              "refusing to download the release over an address that is not HTTPS: http://127.0.0.1:" +
                       std::to_string(server_.port()) + kReleasePath + kReleaseQuery + "\n");
  EXPECT_EQ(server_.requests().size(), 0u);
  ExpectUntouched();

  OfferRelease("1.1.0", server_.url("/files/gone.zip"));
  r = RunSelf();
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, kChecked + "Downloading: v1.0.0 => v1.1.0 - FAIL\nHTTP status: 404 Not Found\n");
  ExpectUntouched();
}

TEST_F(SelfUpdate, ADownloadCutShortWritesNothing) {
  server_.ServeCut(kReleasePath, ZipBytes({{"Tanglethorne", new_program_},
                                           {"Tanglethorne.sig", SignEd25519(release_key_, new_program_)}},
                                          ZipMethod::Store));
  OfferRelease("1.1.0", ReleaseURL());
  RunResult r = RunSelf();
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  const std::string expected = kDownloaded + "Unzipping - FAIL\n";
  EXPECT_EQ(r.out.substr(0, expected.size()), expected) << r.out;
  EXPECT_GT(r.out.size(), expected.size() + 1) << "no error line";
  ExpectUntouched();
}

// A build stamped with something that is no version counts as v0.0.0.
TEST_F(SelfUpdate, AnUnversionedBuildTakesAnyRelease) {
  Install(kUnversioned);
  OfferRelease("0.0.1", server_.url("/files/gone.zip"));
  RunResult r = RunSelf();
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, kChecked + "Downloading: v0.0.0 => v0.0.1 - FAIL\nHTTP status: 404 Not Found\n");
}

}  // namespace
}  // namespace tt::test

#endif  // _WIN32
