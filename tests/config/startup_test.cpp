#include "config/startup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/options.hpp"

namespace tt::config {
namespace {

// The help shows a default as a quoted string, backslashes doubled.
std::string Quoted(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') q += '\\';
    q += c;
  }
  return q + "\"";
}

platform::EnvLookup Env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

#ifdef _WIN32
const platform::EnvLookup kHome = Env({{"AppData", "C:\\Users\\u\\AppData\\Roaming"}});
const std::string kHomeMods = "C:\\Users\\u\\AppData\\Roaming\\VintagestoryData\\Mods";
const char* const kWorkDir = "C:\\w";
#else
const platform::EnvLookup kHome = Env({{"HOME", "/home/u"}});
const std::string kHomeMods = "/home/u/.config/VintagestoryData/Mods";
const char* const kWorkDir = "/w";
#endif

TEST(Startup, WithoutAConfigFolderStopsBeforeReadingOptions) {
#ifdef _WIN32
  const auto envs = {Env({}), Env({{"AppData", ""}})};
  const std::string why = "%AppData% is not defined\n";
#else
  const auto envs = {Env({}), Env({{"HOME", ""}}), Env({{"HOME", ""}, {"XDG_CONFIG_HOME", ""}})};
  const std::string why = "neither $XDG_CONFIG_HOME nor $HOME are defined\n";
#endif
  for (const auto& env : envs) {
    for (std::string word : {"--version", "--help", "--bogus"}) {
      auto r = Startup({"tt", word}, env, kWorkDir);
      ASSERT_FALSE(r.has_value()) << word;
      EXPECT_EQ(r.error().Code, 1) << word;
      EXPECT_EQ(r.error().Stderr, why) << word;
    }
  }
}

TEST(Startup, DerivesTheModAndBackupFolders) {
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    std::string mod_path, backup_path;
  } cases[] = {
#ifdef _WIN32
      {{{"AppData", "C:\\Users\\JÃ¼rgen\\AppData\\Roaming"}}, {},
       "C:\\Users\\JÃ¼rgen\\AppData\\Roaming\\VintagestoryData\\Mods",
       "C:\\Users\\JÃ¼rgen\\AppData\\Roaming\\VintagestoryData\\ModBackups"},
      {{{"AppData", "C:\\u"}}, {"--mod-path", "mods"}, "C:\\w\\mods", "C:\\w\\ModBackups"},
      {{{"AppData", "C:\\u"}}, {"-m", "./a/../mods//"}, "C:\\w\\mods", "C:\\w\\ModBackups"},
      {{{"AppData", "C:\\u"}}, {"-m", "D:/Game/Mods/"}, "D:\\Game\\Mods", "D:\\Game\\ModBackups"},
      {{{"AppData", "C:\\u"}}, {"-m", "C:\\"}, "C:\\", "C:\\ModBackups"},
      {{{"AppData", "C:\\u"}}, {"-m", "mods", "--backup-path", "old/../bak/"}, "C:\\w\\mods", "old/../bak/"},
#else
      {{{"HOME", "/home/u"}}, {}, "/home/u/.config/VintagestoryData/Mods", "/home/u/.config/VintagestoryData/ModBackups"},
      {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", ""}}, {}, "/home/u/.config/VintagestoryData/Mods",
       "/home/u/.config/VintagestoryData/ModBackups"},
      {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/xdg"}}, {}, "/xdg/VintagestoryData/Mods",
       "/xdg/VintagestoryData/ModBackups"},
      {{{"XDG_CONFIG_HOME", "/xdg/"}}, {}, "/xdg/VintagestoryData/Mods", "/xdg/VintagestoryData/ModBackups"},
      // Relative paths are taken against the working folder and cleaned.
      {{{"XDG_CONFIG_HOME", "cfg"}}, {}, "/w/cfg/VintagestoryData/Mods", "/w/cfg/VintagestoryData/ModBackups"},
      {{{"HOME", "/home/u"}}, {"--mod-path", "mods"}, "/w/mods", "/w/ModBackups"},
      {{{"HOME", "/home/u"}}, {"-m", "mods/"}, "/w/mods", "/w/ModBackups"},
      {{{"HOME", "/home/u"}}, {"-m", "./a/../mods//"}, "/w/mods", "/w/ModBackups"},
      {{{"HOME", "/home/u"}}, {"-m", "."}, "/w", "/ModBackups"},
      {{{"HOME", "/home/u"}}, {"-m", ""}, "/w", "/ModBackups"},
      {{{"HOME", "/home/u"}}, {"-m", "/srv/game/Mods/"}, "/srv/game/Mods", "/srv/game/ModBackups"},
      {{{"HOME", "/home/u"}}, {"-m", "/"}, "/", "/ModBackups"},
      // A given backup folder is kept as typed.
      {{{"HOME", "/home/u"}}, {"-m", "mods", "--backup-path", "old/../bak/"}, "/w/mods", "old/../bak/"},
#endif
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {"tt"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = Startup(argv, Env(c.env), kWorkDir);
    ASSERT_TRUE(r.has_value()) << r.error().Stderr;
    EXPECT_EQ(r->ModPath, c.mod_path);
    EXPECT_EQ(r->BackupPath, c.backup_path);
  }
}

TEST(Startup, FillsTheBuiltInConstantsAndTheOptions) {
  auto r = Startup({"tt", "-bx", "a, b", "--ignore=c", "stray", "--import", "list.txt"}, kHome, kWorkDir);
  ASSERT_TRUE(r.has_value()) << r.error().Stderr;
  const Settings d = Defaults();
  EXPECT_EQ(r->ModDBBase, d.ModDBBase);
  EXPECT_EQ(r->SelfModID, d.SelfModID);
  EXPECT_EQ(r->CacheDir, d.CacheDir);
  EXPECT_TRUE(r->KeepBackup);
  EXPECT_EQ(r->IgnoredMods, (std::set<std::string>{"a", "b", "c"}));
  EXPECT_EQ(r->ImportPath, "list.txt");  // not made absolute
}

TEST(Startup, HelpAndOptionErrorsBecomeExits) {
  const std::string help = HelpText("./tt", [] {
    Settings s = Defaults();
    s.ModPath = kHomeMods;
    return s;
  }());
  ASSERT_NE(help.find("(default " + Quoted(kHomeMods) + ")"), std::string::npos);

  struct Case {
    std::vector<std::string> argv;
    int code;
    std::string stderr_text;
  } cases[] = {
      {{"./tt", "-v", "--help"}, 0, help},
      {{"./tt", "--bogus", "-h"}, 2, help + "unknown option: --bogus\n"},
      {{"./tt", "--list", "--mod-path"}, 2, help + "option needs a value: --mod-path\n"},
      {{"./tt", "--backup=maybe"}, 2, help + "invalid value \"maybe\" for option --backup: must be true or false\n"},
  };
  for (const auto& c : cases) {
    auto r = Startup(c.argv, kHome, kWorkDir);
    ASSERT_FALSE(r.has_value()) << c.argv[1];
    EXPECT_EQ(r.error().Code, c.code) << c.argv[1];
    EXPECT_EQ(r.error().Stderr, c.stderr_text) << c.argv[1];
  }
}

TEST(Startup, UsesTheProcessWorkingFolderByDefault) {
  auto r = Startup({}, kHome);  // an empty command line too
  ASSERT_TRUE(r.has_value()) << r.error().Stderr;
  EXPECT_EQ(r->ModPath, kHomeMods);
  auto rel = Startup({"tt", "-m", "m"}, kHome);
  ASSERT_TRUE(rel.has_value());
  EXPECT_EQ(rel->ModPath, (std::filesystem::current_path() / "m").string());
}

TEST(ChooseMode, TakesTheFirstModeAskedFor) {
  struct Case {
    std::vector<std::string> args;
    Mode want;
  } cases[] = {
      {{}, Mode::Interactive},
      {{"-b", "-y", "-p", "--pre-release", "--force", "-x", "a"}, Mode::Interactive},
      {{"-v", "--self", "-l", "-s", "-i", "a", "-e", "b"}, Mode::PrintVersion},
      {{"--self", "-l", "-s", "-i", "a", "-e", "b"}, Mode::SelfUpdate},
      {{"--list", "--simple"}, Mode::List},
      {{"-s", "-i", "a", "-e", "b"}, Mode::Simple},
      {{"--import", "a.txt", "--export", "b.txt"}, Mode::Import},
      {{"--export", "b.txt"}, Mode::Export},
      {{"--import", "", "--export", "b.txt"}, Mode::Export},
      {{"-v=false", "--list"}, Mode::List},
      {{"--doctor", "--history", "--rollback"}, Mode::Doctor},
      {{"--history", "--rollback", "-b"}, Mode::History},
      {{"--rollback", "-p"}, Mode::Rollback},
      {{"--rollback", "-e", "b"}, Mode::Export},
      {{"--check", "--doctor", "-e", "b"}, Mode::Export},
      {{"--check", "--doctor"}, Mode::Doctor},
      {{"--rollback", "--check", "--history"}, Mode::History},
      {{"--rollback", "--check", "-y"}, Mode::Check},
      {{"--json", "--check", "--list"}, Mode::List},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {"tt"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = Startup(argv, kHome, kWorkDir);
    ASSERT_TRUE(r.has_value()) << r.error().Stderr;
    std::string words;
    for (const auto& w : c.args) words += "[" + w + "]";
    EXPECT_EQ(ChooseMode(*r), c.want) << words;
  }
}

// --json is for the modes that report; with any other it is an option
// error, before anything runs.
TEST(Startup, JsonOnlyWithTheModesThatReport) {
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"--list"}, {"--check"}, {"--doctor"}, {"--history"}, {"-l", "-s"}, {"--doctor", "-y"},
           {"--rollback", "--check"}}) {
    std::vector<std::string> argv = {"tt", "--json"};
    argv.insert(argv.end(), words.begin(), words.end());
    auto r = Startup(argv, kHome, kWorkDir);
    EXPECT_TRUE(r.has_value()) << words.front() << ": " << (r ? "" : r.error().Stderr);
  }
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {}, {"-y"}, {"-s"}, {"-i", "a.txt"}, {"-e", "b.txt"}, {"--self"}, {"-v"}, {"--rollback"},
           {"--json=false", "--json"}}) {
    std::vector<std::string> argv = {"tt", "--json"};
    argv.insert(argv.end(), words.begin(), words.end());
    auto r = Startup(argv, kHome, kWorkDir);
    std::string shown;
    for (const auto& w : words) shown += "[" + w + "]";
    ASSERT_FALSE(r.has_value()) << shown;
    EXPECT_EQ(r.error().Code, 2) << shown;
    EXPECT_TRUE(r.error().Stderr.starts_with("Usage of tt:\n")) << shown;
    EXPECT_TRUE(r.error().Stderr.ends_with("\noption --json needs --list, --check, --doctor or --history\n")) << shown;
  }
  auto off = Startup({"tt", "--json=false", "-y"}, kHome, kWorkDir);
  EXPECT_TRUE(off.has_value());
}

}  // namespace
}  // namespace tt::config
