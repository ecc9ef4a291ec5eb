// RunProgram on Windows. The child is this test program itself, running the
// RunProgramChild case below, which acts as TT_CHILD_ACT says.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "platform/native_io.hpp"
#include "platform/paths.hpp"
#include "platform/self_path.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace tt::test {
namespace {

// In an ordinary run TT_CHILD_ACT is unset and the case skips itself. As a child it always leaves
// through _Exit, so the framework adds no closing lines to the output and the exit code is the
// act's own. _Exit doesn't flush stdio, so each act calls fflush first.
TEST(RunProgramChild, Act) {
  std::optional<std::string> act = platform::GetEnv("TT_CHILD_ACT");
  if (!act) GTEST_SKIP() << "only run as RunProgram's child";
  // The framework's RUN line was printed before this switch and ends in "\r\n"; the act's own
  // lines end in a bare "\n". ChildOut and the expected strings rely on both.
  platform::UseBinaryStdio();
  if (*act == "cat") {
    std::string in((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::fwrite(in.data(), 1, in.size(), stdout);
    std::string noise(1'000'000, 'e');
    std::fwrite(noise.data(), 1, noise.size(), stderr);
    std::fflush(nullptr);
    std::_Exit(3);
  }
  if (*act == "show") {
    // An unset variable prints as "-", which keeps it apart from one that is set but empty.
    std::printf("[%s][%s][%s][%s]\n", platform::GetEnv("A").value_or("-").c_str(),
                platform::GetEnv("TT_RUN_PROGRAM_LEAK").value_or("-").c_str(),
                platform::GetEnv("APPDATA").value_or("-").c_str(), platform::GetEnv("TEMP").value_or("-").c_str());
    std::printf("%s\n", platform::FromPath(std::filesystem::current_path()).c_str());
    // The brackets make an empty word visible, as <>.
    for (const std::string& w : platform::CommandLineWords(0, nullptr)) std::printf("<%s>", w.c_str());
    std::fflush(nullptr);
    std::_Exit(0);
  }
  if (*act == "read") {
    int c = std::getchar();
    std::printf(c == EOF ? "eof\n" : "got\n");
    std::fflush(nullptr);
    std::_Exit(0);
  }
  if (*act == "sleep") {
    std::printf("started\n");
    std::fflush(nullptr);
    std::this_thread::sleep_for(std::chrono::seconds(30));
    std::_Exit(0);
  }
  // Reached for an act no branch knows. No test expects 99, so a misspelt name fails instead of
  // passing unnoticed.
  std::_Exit(99);
}

// What the child printed itself, after the test framework's own lines.
std::string ChildOut(const RunResult& r) {
  // If the RUN line is missing, the whole output comes back, so a failed comparison shows what the
  // child did print.
  const std::string start = "[ RUN      ] RunProgramChild.Act\r\n";
  std::size_t at = r.out.find(start);
  return at == std::string::npos ? r.out : r.out.substr(at + start.size());
}

// Runs this same executable, filtered down to the Act case. Tests add to env and args rather than
// assigning them, or the act name and the filter would be lost.
RunOptions Child(const std::string& act) {
  RunOptions o;
  o.program = *platform::ExecutablePath();
  o.args = {"--gtest_filter=RunProgramChild.Act"};
  o.env = {{"TT_CHILD_ACT", act}};
  return o;
}

TEST(RunProgramWindows, MovesLargeStreamsBothWaysWithoutStalling) {
  RunOptions o = Child("cat");
  o.stdinMode = StdinMode::Text;
  o.stdinText = std::string(3'000'000, 'x') + "\r\n\x1a end";  // bytes, not text: no CRLF or ^Z handling
  o.timeout = std::chrono::seconds(30);
  RunResult r = RunProgram(o);
  ASSERT_TRUE(r.ExitedWith(3)) << r.error << " timedOut=" << r.timedOut;
  // Compared with == inside EXPECT_TRUE so that a mismatch prints a size, not megabytes of text.
  EXPECT_TRUE(ChildOut(r) == o.stdinText) << r.out.size();
  EXPECT_EQ(r.err.size(), 1'000'000u);
}

TEST(RunProgramWindows, PassesWordsEnvironmentAndFolderAndMapsPosixNames) {
  TempDir dir;
  std::string folder = dir / "Jürgen dir";
  std::filesystem::create_directories(platform::ToPath(folder));
  ::SetEnvironmentVariableW(L"TT_RUN_PROGRAM_LEAK", L"leaked");
  RunOptions o = Child("show");
  o.argv0 = "my name";
  // Each word tries one quoting problem: a space, an inner quote, a backslash at the end, an empty
  // word and a non-ASCII letter.
  o.args.insert(o.args.end(), {"a b", "q\"uote", "back\\slash\\", "", "Jürgen"});
  o.env["A"] = "b c";
  // With HOME set and no APPDATA or XDG_CONFIG_HOME, the child should see APPDATA as
  // C:\home\.config; TMPDIR should reach it as TEMP.
  o.env["HOME"] = "C:\\home";
  o.env["TMPDIR"] = "C:\\tmp";
  o.workDir = folder;
  RunResult r = RunProgram(o);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  std::string cwd = platform::FromPath(std::filesystem::canonical(platform::ToPath(folder)));
  EXPECT_EQ(ChildOut(r), "[b c][-][C:\\home\\.config][C:\\tmp]\n" + cwd +
                       "\n<my name><--gtest_filter=RunProgramChild.Act><a b><q\"uote><back\\slash\\><><Jürgen>");
}

TEST(RunProgramWindows, StdinModes) {
  // Unlike in the POSIX test, the child can't tell the two modes apart: getchar gives EOF for
  // both.
  for (StdinMode mode : {StdinMode::DevNull, StdinMode::Closed}) {
    RunOptions o = Child("read");
    o.stdinMode = mode;
    RunResult r = RunProgram(o);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(ChildOut(r), "eof\n");
  }
}

TEST(RunProgramWindows, KillsAProgramThatOutlivesTheTimeoutAndKeepsItsOutput) {
  RunOptions o = Child("sleep");
  // The child is the whole test program, which has to start and print within these 2 seconds, or
  // the "started" line expected below would be missing.
  o.timeout = std::chrono::milliseconds(2000);
  auto start = std::chrono::steady_clock::now();
  RunResult r = RunProgram(o);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_TRUE(r.timedOut);
  EXPECT_FALSE(r.ExitedWith(0));
  EXPECT_EQ(ChildOut(r), "started\n");
}

TEST(RunProgramWindows, ReportsAProgramThatCannotStart) {
  RunOptions o;
  o.program = "C:\\nonexistent\\program.exe";
  RunResult r = RunProgram(o);
  EXPECT_FALSE(r.error.empty());
  EXPECT_FALSE(r.ExitedWith(0));
}

}  // namespace
}  // namespace tt::test
#endif
