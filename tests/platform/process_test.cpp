#include "platform/process.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>

#include "support/temp_dir.hpp"

namespace tt::platform {
namespace {

#ifdef _WIN32
// The probes are the program itself: its help exits 0, an unknown option 2.
TEST(RunQuietly, GivesTheExitCodeOfAWindowsProgram) {
  Result<int> help = RunQuietly(TT_BINARY_PATH, {"--help"});
  ASSERT_TRUE(help.has_value()) << help.error().Text();
  EXPECT_EQ(*help, 0);
  Result<int> bad = RunQuietly(TT_BINARY_PATH, {"--no-such-option", "a b"});
  ASSERT_TRUE(bad.has_value()) << bad.error().Text();
  EXPECT_EQ(*bad, 2);
}

// Its version goes to standard output, which is kept; a limit cuts it.
TEST(RunForOutput, KeepsWhatAWindowsProgramPrints) {
  Result<ProgramOutput> r = RunForOutput(TT_BINARY_PATH, {"--version"}, 4096);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->status, 0);
  EXPECT_EQ(r->output.substr(0, 1), "v");
  EXPECT_EQ(r->output.back(), '\n');
  r = RunForOutput(TT_BINARY_PATH, {"--version"}, 2);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->output.size(), 2u);
  EXPECT_EQ(r->output[0], 'v');
}

TEST(RunQuietly, FailsWhenTheFileIsNoProgram) {
  test::TempDir dir;
  const std::string text = dir / "Tanglethorne_v9.9.9.exe";
  test::WriteFile(text, "not a program");
  for (const std::string& path : {dir / "nothing-here.exe", text}) {
    Result<int> r = RunQuietly(path, {"--help"});
    ASSERT_FALSE(r.has_value()) << "exit code " << *r;
    EXPECT_EQ(r.error().Text().rfind("start " + path + ": ", 0), 0u) << r.error().Text();
  }
}
#else
// The fixtures are POSIX shell scripts.

std::string WriteScript(const test::TempDir& dir, const std::string& name, const std::string& body, mode_t mode = 0755) {
  std::string path = dir / name;
  test::WriteFile(path, body);
  chmod(path.c_str(), mode);
  return path;
}

TEST(RunQuietly, GivesTheExitCode) {
  test::TempDir dir;
  for (int code : {0, 1, 3, 255}) {
    SCOPED_TRACE(code);
    std::string prog = WriteScript(dir, "exit" + std::to_string(code), "#!/bin/sh\nexit " + std::to_string(code) + "\n");
    Result<int> r = RunQuietly(prog, {});
    ASSERT_TRUE(r.has_value()) << r.error().Text();
    EXPECT_EQ(*r, code);
  }
}

// Arguments reach the program verbatim (nothing a shell would expand), and
// its standard streams are the null device, so it can neither wait for input
// nor write into our console.
TEST(RunQuietly, PassesArgumentsVerbatimWithStreamsOnTheNullDevice) {
  test::TempDir dir;
  const std::string record = dir / "record.txt";
  std::string prog = WriteScript(dir, "probe",
                                 "#!/bin/sh\n"
                                 "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                                 "out=\"$1\"; shift\n"
                                 "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$out\"; done\n"
                                 "echo \"$fds\" >> \"$out\"\n"
                                 "read line && echo got-input >> \"$out\"\n"
                                 "echo to-stdout; echo to-stderr >&2\n"
                                 "exit 0\n");
  Result<int> r = RunQuietly(prog, {record, "--help", "a b", "$(touch pwned)", "*", ""});
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(*r, 0);
  EXPECT_EQ(test::ReadFile(record),
            "[--help]\n[a b]\n[$(touch pwned)]\n[*]\n[]\n/dev/null\n/dev/null\n/dev/null\n");
}

TEST(RunQuietly, FailsWhenTheProgramCannotStartOrIsKilled) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::string path;
    std::string error_starts;
  };
  const Case cases[] = {
      {"missing", dir / "nothing-here", "start " + (dir / "nothing-here") + ": "},
      {"not executable", WriteScript(dir, "plain", "#!/bin/sh\nexit 0\n", 0644), "start " + (dir / "plain") + ": "},
      // Without "#!" the system can't run it; no shell steps in.
      {"script without #! line", WriteScript(dir, "noshebang", "exit 0\n"), "start " + (dir / "noshebang") + ": "},
      {"killed", WriteScript(dir, "killed", "#!/bin/sh\nkill -9 $$\n"), "signal: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<int> r = RunQuietly(c.path, {"--help"});
    ASSERT_FALSE(r.has_value()) << "exit code " << *r;
    EXPECT_EQ(r.error().Text().rfind(c.error_starts, 0), 0u) << r.error().Text();
  }
}

// Standard output is kept up to the limit; the program never waits on a
// full pipe for the rest, and its other streams stay on the null device.
TEST(RunForOutput, KeepsStandardOutputUpToTheLimit) {
  test::TempDir dir;
  std::string prog = WriteScript(dir, "talker",
                                 "#!/bin/sh\n"
                                 "echo \"$1\"; echo to-stderr >&2\n"
                                 "read line && echo got-input\n"
                                 "head -c 1000000 /dev/zero\n"
                                 "exit 3\n");
  Result<ProgramOutput> r = RunForOutput(prog, {"v1.2.3"}, 10);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->status, 3);
  EXPECT_EQ(r->output, std::string("v1.2.3\n\0\0\0", 10));
  r = RunForOutput(prog, {"v1.2.3"}, 1u << 21);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->output.size(), 7u + 1000000u);
  EXPECT_FALSE(RunForOutput(dir / "nothing-here", {}, 10).has_value());
}

#endif

}  // namespace
}  // namespace tt::platform
