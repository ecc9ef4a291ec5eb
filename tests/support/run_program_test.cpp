// These drive /bin/sh; the Windows ones are in run_program_win_test.cpp.
#ifndef _WIN32
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "support/temp_dir.hpp"

namespace tt::test {
namespace {

RunOptions Shell(std::string script) {
  RunOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", std::move(script)};
  return o;
}

// Megabytes through all three pipes at once would stall a helper that writes
// stdin fully before reading, or reads one output to its end first.
TEST(RunProgram, MovesLargeStreamsBothWaysWithoutStalling) {
  // cat runs until end of file, so the helper has to close the pipe after the text. The odd status
  // 3 shows that the shell got past both big transfers to its last command.
  RunOptions o = Shell("cat; head -c 1000000 /dev/zero >&2; exit 3");
  o.stdinMode = StdinMode::Text;
  o.stdinText = std::string(3'000'000, 'x');
  o.timeout = std::chrono::seconds(20);
  RunResult r = RunProgram(o);
  ASSERT_TRUE(r.ExitedWith(3)) << r.error << " timedOut=" << r.timedOut;
  EXPECT_EQ(r.out, o.stdinText);
  EXPECT_EQ(r.err.size(), 1'000'000u);
}

TEST(RunProgram, EnvironmentIsOnlyTheGivenMapPlusPath) {
  ::setenv("TT_RUN_PROGRAM_LEAK", "leaked", 1);
  // test comes last, so its status becomes the shell's exit code: an empty PATH fails the
  // ExitedWith(0) check below.
  RunOptions o = Shell("echo \"[$HOME][$TT_RUN_PROGRAM_LEAK][$A]\"; test -n \"$PATH\"");
  o.env = {{"A", "b c"}};
  RunResult r = RunProgram(o);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, "[][][b c]\n");
}

TEST(RunProgram, RunsInTheGivenFolderWithTheGivenArgv0) {
  TempDir dir;
  RunOptions o = Shell("pwd; echo \"$0\"");
  o.args.push_back("my-name");  // sh -c takes the next word as $0
  o.workDir = dir.path();
  RunResult r = RunProgram(o);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, dir.path() + "\nmy-name\n");
}

TEST(RunProgram, StdinModes) {
  struct Case {
    StdinMode mode;
    const char* want;
  } cases[] = {
      {StdinMode::DevNull, "eof\n"},
      {StdinMode::Closed, "closed\n"},
  };
  // read fails in both modes, so the script then looks for descriptor 0 under /proc to tell an
  // open /dev/null from no descriptor at all. That needs a system with /proc.
  for (const auto& c : cases) {
    // Reading a closed descriptor fails; /dev/null gives end of file.
    RunOptions o = Shell("if read -r line; then echo got; elif [ -e /proc/self/fd/0 ]; then echo eof; else echo closed; fi");
    o.stdinMode = c.mode;
    RunResult r = RunProgram(o);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.out, c.want);
  }
}

TEST(RunProgram, InputTheChildNeverReadsIsDropped) {
  // The shell leaves without touching its input, so much of the text may still be unsent when the
  // read end closes. That must count as a plain exit 0.
  RunOptions o = Shell("exit 0");
  o.stdinMode = StdinMode::Text;
  o.stdinText = std::string(1'000'000, 'y');
  RunResult r = RunProgram(o);
  EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
}

TEST(RunProgram, KillsAProgramThatOutlivesTheTimeoutAndKeepsItsOutput) {
  // exec puts sleep in the shell's place, so the process killed is the one holding the output
  // pipe. A sleep running as the shell's child could keep that pipe open for its full 30 seconds.
  RunOptions o = Shell("echo started; exec sleep 30");
  o.timeout = std::chrono::milliseconds(300);
  auto start = std::chrono::steady_clock::now();
  RunResult r = RunProgram(o);
  // 10 seconds leaves room for a slow machine but still fails if the run waits for sleep to end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_FALSE(r.ExitedWith(0));
  EXPECT_EQ(r.out, "started\n");
}

TEST(RunProgram, ReportsAProgramThatCannotStart) {
  RunOptions o;
  o.program = "/nonexistent/program";
  RunResult r = RunProgram(o);
  // Without a child there is no status to read, so the failure has to show in error, and a result
  // left at its defaults must not pass for exit 0.
  EXPECT_FALSE(r.error.empty());
  EXPECT_FALSE(r.ExitedWith(0));
}

}  // namespace
}  // namespace tt::test
#endif
