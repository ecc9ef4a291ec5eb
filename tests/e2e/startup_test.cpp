// The real binary's start-up: version, help, option errors and a missing
// configuration folder, as a user sees them.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "config/build_info.hpp"
#include "platform/paths.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace tt::test {
namespace {

// The help shows a default as a quoted string, backslashes doubled.
std::string Quoted(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    // Both the backslash and the quote get a backslash in front, so C:\Mods becomes "C:\\Mods"
    // with its quotes.
    if (c == '\\' || c == '"') q += '\\';
    q += c;
  }
  return q + "\"";
}

class StartupE2E : public ::testing::Test {
 protected:
  // Home and temporary folder are the same empty directory, so a file made in either place is
  // caught by ExpectHomeUntouched.
  std::map<std::string, std::string> Env() const { return {{"HOME", home_.path()}, {"TMPDIR", home_.path()}}; }

  // argv0 is set apart from the binary that runs, so a test can choose the name the help shows.
  // The working directory is home_, which makes relative names such as b.txt land there too.
  RunResult Run(std::vector<std::string> args, std::string argv0 = "Tanglethorne") const {
    RunOptions o;
    o.args = std::move(args);
    o.argv0 = std::move(argv0);
    o.env = Env();
    o.workDir = home_.path();
    o.timeout = std::chrono::seconds(20);
    return RunProgram(o);
  }

  // Nothing may be created in the user's folders by start-up alone.
  void ExpectHomeUntouched() const {
    EXPECT_TRUE(std::filesystem::is_empty(home_.path())) << home_.path();
  }

  TempDir home_;
};

TEST_F(StartupE2E, VersionWinsOverEveryOtherOption) {
  const std::string version = config::BuildVersion() + "\n";
  // The version comes first, last or in a bundle such as -lsv, and none of the options around it
  // may act or write. The exact output and the untouched home check both.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--version"},
           {"-v", "--self", "--list", "--simple", "--import", "a.txt", "--export", "b.txt", "-m", "nowhere"},
           {"-lsv", "-x", "a,b", "--backup", "--dry-run"}}) {
    RunResult r = Run(args);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.out, version);
    EXPECT_EQ(r.err, "");
  }
  ExpectHomeUntouched();
}

TEST_F(StartupE2E, HelpGoesToStderrWithTheProgramNameAsTyped) {
  for (const char* word : {"-h", "--help"}) {
    // Help takes effect as soon as it is read: the unknown --bogus after it is not reported and
    // the exit code stays 0.
    RunResult r = Run({"--list", word, "--bogus"}, "./odd name");
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.out, "");
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(r.err.rfind("Usage of ./odd name:\n", 0), 0u) << r.err;
    // XDG_CONFIG_HOME is not set in this environment, so the default path is built from HOME and
    // .config.
    const std::string mods = platform::JoinPath(platform::JoinPath(home_ / ".config", "VintagestoryData"), "Mods");
    const std::string mod_default = "(default " + Quoted(mods) + ")\n";
    EXPECT_NE(r.err.find("  -m, --mod-path string       path to VS mod directory " + mod_default), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\n      --self                  update Tanglethorne\n"), std::string::npos) << r.err;
  }
  ExpectHomeUntouched();
}

TEST_F(StartupE2E, OptionErrorsPrintHelpThenTheErrorAndExit2) {
  // The help is taken from a real run with the same program name, so the error cases can compare
  // stderr exactly without repeating the text.
  const std::string help = Run({"-h"}).err;
  ASSERT_FALSE(help.empty());
  // Unlike help, --version does not end the parsing: a bad option before or after it still wins.
  // In the third case --mod-path is the last argument, so no value is left for it.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--bogus"}, "unknown option: --bogus\n"},
      {{"-v", "-q"}, "unknown option: -q\n"},
      {{"--list", "--mod-path"}, "option needs a value: --mod-path\n"},
      {{"--backup=maybe", "--version"}, "invalid value \"maybe\" for option --backup: must be true or false\n"},
  };
  for (const auto& c : cases) {
    RunResult r = Run(c.args);
    ASSERT_TRUE(r.ExitedWith(2)) << r.Describe();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, help + c.error);
  }
  ExpectHomeUntouched();
}

TEST_F(StartupE2E, ImportWinsOverExport) {
  // The import file does not exist and the run still exits with 0. That b.txt is missing
  // afterwards shows the export was not carried out.
  RunResult r = Run({"--export", "b.txt", "--import", "missing.txt", "-m", "mods"});
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_FALSE(std::filesystem::exists(home_ / "b.txt")) << r.Describe();
}

TEST_F(StartupE2E, NoConfigFolderStopsEvenVersionAndHelp) {
  for (const char* word : {"--version", "--help", "--bogus"}) {
    // Run would set HOME, so the options are built here with an environment that has no
    // configuration folder at all.
    RunOptions o;
    o.args = {word};
    o.env = {{"TMPDIR", home_.path()}};  // neither HOME nor XDG_CONFIG_HOME
    RunResult r = RunProgram(o);
    EXPECT_FALSE(r.ExitedWith(0)) << r.Describe();
    // The program must have started and ended by itself, not by a signal, with a code other than
    // 2. That code belongs to option errors, so even --bogus shows that the folder is looked up
    // before options are judged.
    EXPECT_TRUE(r.error.empty() && r.signal == 0 && r.exitCode != 2) << r.Describe();
    EXPECT_EQ(r.out, "");
#ifdef _WIN32
    EXPECT_EQ(r.err, "%AppData% is not defined\n");
#else
    EXPECT_EQ(r.err, "neither $XDG_CONFIG_HOME nor $HOME are defined\n");
#endif
  }
}

}  // namespace
}  // namespace tt::test
