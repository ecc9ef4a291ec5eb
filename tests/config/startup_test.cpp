/*
 * Runs Startup on whole command lines with a made-up environment and working folder, then checks
 * the Settings it returns or the exit code and stderr text it gives instead. Startup finds the
 * configuration folder first, then reads options, then the settings and holds files, and fills
 * each setting from the strongest source that names it. ChooseMode then picks one mode from the
 * finished Settings. Env stands in for the process environment, and ConfigHome gives a test real
 * files in a temporary configuration folder.
 */
#include "config/startup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/options.hpp"
#include "platform/paths.hpp"
#include "support/temp_dir.hpp"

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
  // The map is moved into the returned function, which therefore stays usable after the caller's
  // map is gone.
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    // A variable that is absent gives nullopt, while one set to an empty text gives that text, so
    // tests can tell the two apart.
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

#ifdef _WIN32
const platform::EnvLookup kHome = Env({{"AppData", "C:\\Users\\u\\AppData\\Roaming"}});
const std::string kHomeMods = "C:\\Users\\u\\AppData\\Roaming\\VintagestoryData\\Mods";
const char* const kWorkDir = "C:\\w";
#else
// Startup also looks for its settings and holds files below this home, so the tests that use it
// rely on no Tanglethorne folder being there.
const platform::EnvLookup kHome = Env({{"HOME", "/home/u"}});
const std::string kHomeMods = "/home/u/.config/VintagestoryData/Mods";
const char* const kWorkDir = "/w";
#endif

// All three words end the same way, with code 1 and no help text: the configuration folder is
// needed for the default paths, so even --help and --version fail without it. An empty variable
// counts as undefined.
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

// The backup folder is ModBackups beside the mods folder, worked out after that path was made
// absolute and cleaned. With "-m ." in /w the mods folder is /w itself, so the backups go to
// /ModBackups; the root is its own parent and gives the same.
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
    // Each row with arguments has a mod path option, so having arguments means that the path was
    // given, even when its value is empty.
    EXPECT_EQ(r->ModPathGiven, !c.args.empty());
  }
}

TEST(Startup, FillsTheBuiltInConstantsAndTheOptions) {
  // In "-bx" the b is a flag and the x takes the next word, "a, b", which is split and trimmed;
  // the later --ignore adds to that list.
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
  // The expected help is built as Startup should build it: from the built-in defaults with the
  // mods folder filled in, and under the program name from argv[0].
  const std::string help = HelpText("./tt", [] {
    Settings s = Defaults();
    s.ModPath = kHomeMods;
    return s;
  }());
  // Makes sure that the help shows the derived folder; otherwise the comparisons below could agree
  // on a text without it.
  ASSERT_NE(help.find("(default " + Quoted(kHomeMods) + ")"), std::string::npos);

  // Help travels the error path with code 0. An option error has code 2 and puts its line after
  // the full help text.
  struct Case {
    std::vector<std::string> argv;
    int code;
    // Not called stderr because that name is a macro in the C library.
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
  // Without even a program name Startup still succeeds and uses the default folder.
  auto r = Startup({}, kHome);  // an empty command line too
  ASSERT_TRUE(r.has_value()) << r.error().Stderr;
  EXPECT_EQ(r->ModPath, kHomeMods);
  auto rel = Startup({"tt", "-m", "m"}, kHome);
  ASSERT_TRUE(rel.has_value());
  EXPECT_EQ(rel->ModPath, (std::filesystem::current_path() / "m").string());
}

// The order of precedence is PrintVersion, Hold, SelfUpdate, List, Simple, Import, Add, Export,
// Doctor, History, Check, Rollback, and Interactive when none is asked for. The order of the words
// does not matter: "--rollback --check --history" gives History. An empty import path does not
// count as asking, and neither does "-v=false".
TEST(ChooseMode, TakesTheFirstModeAskedFor) {
  struct Case {
    std::vector<std::string> args;
    Mode want;
  } cases[] = {
      {{}, Mode::Interactive},
      {{"-b", "-y", "-p", "--pre-release", "--force", "-x", "a"}, Mode::Interactive},
      {{"-v", "--hold", "a", "--self", "-l", "-s", "-i", "a", "-e", "b"}, Mode::PrintVersion},
      {{"--unhold", "a", "--self", "-l", "-s", "-i", "a", "-e", "b", "--doctor"}, Mode::Hold},
      {{"--hold", "a@1.0.0", "--list"}, Mode::Hold},
      {{"--self", "-l", "-s", "-i", "a", "-e", "b"}, Mode::SelfUpdate},
      {{"--list", "--simple"}, Mode::List},
      {{"-s", "-i", "a", "-e", "b"}, Mode::Simple},
      {{"--import", "a.txt", "--export", "b.txt"}, Mode::Import},
      {{"--add", "x", "--import", "a.txt"}, Mode::Import},
      {{"--doctor", "--add", "x", "--export", "b.txt"}, Mode::Add},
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

// A configuration folder of the test's own: <home>/.config, or %AppData%.
struct ConfigHome {
  test::TempDir home;
#ifdef _WIN32
  // Initialised from home, so home must stay declared before it.
  std::string dir = home.path();
  platform::EnvLookup Env(std::map<std::string, std::string> more = {}) const {
    more["AppData"] = home.path();
    // Qualified because inside the struct the name Env means this member function.
    return config::Env(std::move(more));
  }
#else
  // Initialised from home, so home must stay declared before it.
  std::string dir = home / ".config";
  platform::EnvLookup Env(std::map<std::string, std::string> more = {}) const {
    more["HOME"] = home.path();
    // Qualified because inside the struct the name Env means this member function.
    return config::Env(std::move(more));
  }
#endif
  // The default place of the settings file. The path is only composed here; a test that wants the
  // file writes it.
  std::string File() const { return platform::JoinPath(platform::JoinPath(dir, "Tanglethorne"), "settings.json"); }
  std::string In(const std::string& rel) const { return platform::JoinPath(dir, rel); }
};

TEST(Startup, CommandLineThenEnvironmentThenFileThenDefaults) {
  struct Case {
    std::string key;
    std::optional<std::string> file;  // the settings file, when there is one
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    // A function and not a text, because the expected path may lie in a temporary folder that
    // exists only once the row runs.
    std::function<std::string(const ConfigHome&)> want;
  };
  using S = const Settings&;
  const auto modPath = [](S s) { return s.ModPath; };
  const auto backupPath = [](S s) { return s.BackupPath; };
  const auto backup = [](S s) { return std::string(s.KeepBackup ? "on" : "off"); };
  const auto game = [](S s) { return s.GameVersion; };
  const auto pre = [](S s) { return std::string(s.AllowPreRelease ? "on" : "off"); };
  const auto ignore = [](S s) {
    std::string out;
    for (const auto& id : s.IgnoredMods) out += "[" + id + "]";
    return out;
  };
  // Two ways to state the expected value: is for a fixed text, in for a path below the
  // configuration folder of the row.
  const auto is = [](std::string v) { return [v](const ConfigHome&) { return v; }; };
  const auto in = [](std::string rel) { return [rel](const ConfigHome& h) { return h.In(rel); }; };
  // Maps the key of a row to the function that reads its result as text; a key missing here makes
  // at() throw.
  const std::map<std::string, std::function<std::string(S)>> read = {
      {"modPath", modPath}, {"backupPath", backupPath}, {"backup", backup},
      {"gameVersion", game}, {"preRelease", pre},        {"ignore", ignore},
      // Whether a command shown to the user must name the mods folder.
      {"modPathGiven", [](S s) { return std::string(s.ModPathGiven ? "yes" : "no"); }}};
  // The temporary object ends with this statement and only its path is kept, as a base for
  // relative arguments.
  const std::string work = test::TempDir().path();
  // A path from the file is taken from the Tanglethorne folder, so "../Server/Mods/" ends up
  // beside that folder. The backup folder follows the mods folder that won, unless one is named.
  // ModPathGiven stays false for a path from the file and turns true for one from the command
  // line.
  const Case cases[] = {
      {"modPath", {}, {}, {}, in(platform::JoinPath("VintagestoryData", "Mods"))},
      {"modPath", R"({"modPath": "../Server/Mods/"})", {}, {}, in(platform::JoinPath("Server", "Mods"))},
      {"modPath", R"({"modPath": "Mods"})", {}, {"-m", "given"}, is(platform::JoinPath(work, "given"))},
      {"modPathGiven", R"({"modPath": "../Server/Mods/"})", {}, {}, is("no")},
      {"modPathGiven", R"({"modPath": "Mods"})", {}, {"-m", "given"}, is("yes")},
      {"backupPath", {}, {}, {}, in(platform::JoinPath("VintagestoryData", "ModBackups"))},
      {"backupPath", R"({"modPath": "a/Mods"})", {}, {}, in(platform::JoinPath("Tanglethorne", platform::JoinPath("a", "ModBackups")))},
      {"backupPath", R"({"backupPath": "bak"})", {}, {}, in(platform::JoinPath("Tanglethorne", "bak"))},
      {"backupPath", R"({"backupPath": "bak"})", {}, {"--backup-path", "b"}, is("b")},
      {"backup", {}, {}, {}, is("off")},
      {"backup", R"({"backup": true})", {}, {}, is("on")},
      {"backup", R"({"backup": true})", {}, {"--backup=false"}, is("off")},
      {"backup", R"({"backup": false})", {}, {"-b"}, is("on")},
      {"gameVersion", {}, {}, {}, is("")},
      {"gameVersion", R"({"gameVersion": "1.20"})", {}, {}, is("v1.20")},
      {"gameVersion", R"({"gameVersion": "1.20"})", {{"TANGLETHORNE_GAME_VERSION", "1.21"}}, {}, is("v1.21")},
      {"gameVersion", R"({"gameVersion": "1.20"})", {{"TANGLETHORNE_GAME_VERSION", "1.21"}},
       {"--game-version", "1.19.8"}, is("v1.19.8")},
      {"gameVersion", R"({"gameVersion": "1.20"})", {}, {"--game-version="}, is("")},
      {"preRelease", {}, {}, {}, is("off")},
      {"preRelease", R"({"preRelease": true})", {}, {}, is("on")},
      {"preRelease", R"({"preRelease": true})", {}, {"--pre-release=false"}, is("off")},
      {"ignore", {}, {}, {}, is("")},
      {"ignore", R"({"ignore": ["a", "b"]})", {}, {}, is("[a][b]")},
      {"ignore", R"({"ignore": ["a"]})", {}, {"-x", "c,b"}, is("[a][b][c]")},
  };
  for (const auto& c : cases) {
    // A new folder for each row, so that no settings file is left over from the row before.
    ConfigHome home;
    if (c.file) test::WriteFile(home.File(), *c.file);
    std::vector<std::string> argv = {"tt"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string words;
    for (const auto& w : c.args) words += "[" + w + "]";
    SCOPED_TRACE(c.key + " " + c.file.value_or("(no file)") + " " + words);
    auto r = Startup(argv, home.Env(c.env), work);
    ASSERT_TRUE(r.has_value()) << r.error().Stderr;
    EXPECT_EQ(read.at(c.key)(*r), c.want(home));
    // The holds path is set even when there is no settings or holds file.
    EXPECT_EQ(r->HoldsPath, home.In(platform::JoinPath("Tanglethorne", "holds.txt")));
  }
}

// Two bases are in play: the argument to --settings is taken from the working folder, whereas the
// modPath inside the file is taken from the folder of that file. So "Mods" becomes server/Mods
// under work.
TEST(Startup, ANamedSettingsFileHasItsHoldsBesideIt) {
  ConfigHome home;
  // A default file that would turn the backup on, to show that a named file replaces it and is not
  // merged with it.
  test::WriteFile(home.File(), R"({"backup": true})");
  test::TempDir work;
  test::WriteFile(work / "server/s.json", R"({"modPath": "Mods"})");
  test::WriteFile(work / "server/holds.txt", "foo@1.2.3\n");
  auto r = Startup({"tt", "--settings", platform::JoinPath("server", "s.json")}, home.Env(), work.path());
  ASSERT_TRUE(r.has_value()) << r.error().Stderr;
  EXPECT_FALSE(r->KeepBackup) << "the default file is not read";
  EXPECT_EQ(r->ModPath, work / "server/Mods");
  EXPECT_EQ(r->HoldsPath, work / "server/holds.txt");
  ASSERT_EQ(r->Holds.size(), 1u);
  EXPECT_EQ(r->Holds[0].ModID, "foo");
  EXPECT_EQ(r->Holds[0].Version.String(), "v1.2.3");
}

// File faults end with code 2 and just their own line, without the help text that option errors
// bring. In the second row "gameversion" passes, since case does not matter in keys, and the fault
// is "mod_path" with its underscore.
TEST(Startup, ABrokenSettingsOrHoldsFileStopsEveryModeButVersionAndHelp) {
  struct Case {
    std::string name;
    std::string settings, holds;  // "" leaves the file out
    std::vector<std::string> args;
    std::string error;  // %s: the settings file, %h: the holds file
  } cases[] = {
      {"syntax", "{\"backup\": tru}", "", {}, "settings file %s: syntax error at line 1, column 12: unexpected character 't', looking for a value\n"},
      {"unknown key", "{\"gameversion\": \"1.20\", \"mod_path\": \"x\"}", "", {"--list"},
       "settings file %s: unknown key \"mod_path\"\n"},
      {"wrong kind", "{\"ignore\": \"a\"}", "", {"--hold", "a"},
       "settings file %s: key \"ignore\": must be an array of mod ids, not a text\n"},
      {"game version", "{\"gameVersion\": \"latest\"}", "", {"--doctor"},
       "settings file %s: key \"gameVersion\": SemVer: 'latest' is not a valid Semantic Version\n"},
      {"holds", "", "a@1.0.0\nb\n", {"--export", "x.txt"}, "holds file %h, line 2: \"b\" is not modid@version\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigHome home;
    const std::string holds = home.In(platform::JoinPath("Tanglethorne", "holds.txt"));
    if (!c.settings.empty()) test::WriteFile(home.File(), c.settings);
    if (!c.holds.empty()) test::WriteFile(holds, c.holds);
    std::vector<std::string> argv = {"tt"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = Startup(argv, home.Env(), kWorkDir);
    ASSERT_FALSE(r.has_value());
    // The paths are known only now, because each row has its own temporary folder, so the
    // placeholders are filled in here.
    std::string want = c.error;
    if (auto at = want.find("%s"); at != std::string::npos) want.replace(at, 2, home.File());
    if (auto at = want.find("%h"); at != std::string::npos) want.replace(at, 2, holds);
    EXPECT_EQ(r.error().Code, 2);
    EXPECT_EQ(r.error().Stderr, want);
    // The broken file is still in place. Adding --list changes nothing, because PrintVersion comes
    // before List in ChooseMode.
    r = Startup({"tt", "--version", "--list"}, home.Env(), kWorkDir);
    ASSERT_TRUE(r.has_value()) << r.error().Stderr;
    EXPECT_TRUE(r->PrintVersion);
    r = Startup({"tt", "--list", "--help"}, home.Env(), kWorkDir);
    ASSERT_FALSE(r.has_value());
    // Help also ends in an error result, but with code 0 instead of the 2 that the broken file
    // gives.
    EXPECT_EQ(r.error().Code, 0);
  }
  // A named file must be there; the default one may be missing.
  ConfigHome home;
  test::TempDir work;
  auto r = Startup({"tt", "--settings", "none.json"}, home.Env(), work.path());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Code, 2);
  EXPECT_EQ(r.error().Stderr, "settings file " + (work / "none.json") + ": no such file\n");
  // The same empty home without --settings succeeds.
  EXPECT_TRUE(Startup({"tt"}, home.Env(), work.path()).has_value());
}

// --json is for the modes that report; with any other it is an option
// error, before anything runs.
TEST(Startup, JsonOnlyWithTheModesThatReport) {
  // What counts is the mode that wins, not the presence of a word: "--rollback --check" passes
  // because Check comes before Rollback, and "-l -s" passes because List comes before Simple.
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"--list"}, {"--check"}, {"--doctor"}, {"--history"}, {"-l", "-s"}, {"--doctor", "-y"},
           {"--rollback", "--check"}}) {
    std::vector<std::string> argv = {"tt", "--json"};
    argv.insert(argv.end(), words.begin(), words.end());
    auto r = Startup(argv, kHome, kWorkDir);
    EXPECT_TRUE(r.has_value()) << words.front() << ": " << (r ? "" : r.error().Stderr);
  }
  // The empty row is Interactive, which prints no report. In the last row the final --json wins
  // over the =false before it, so the option is on and needs a mode.
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {}, {"-y"}, {"-s"}, {"-i", "a.txt"}, {"-e", "b.txt"}, {"--self"}, {"-v"}, {"--rollback"}, {"--add", "foo"},
           {"--json=false", "--json"}}) {
    std::vector<std::string> argv = {"tt", "--json"};
    argv.insert(argv.end(), words.begin(), words.end());
    auto r = Startup(argv, kHome, kWorkDir);
    std::string shown;
    for (const auto& w : words) shown += "[" + w + "]";
    ASSERT_FALSE(r.has_value()) << shown;
    EXPECT_EQ(r.error().Code, 2) << shown;
    // Start and end are checked separately to avoid repeating the help text; the newline before
    // "option" shows that the error has a line of its own.
    EXPECT_TRUE(r.error().Stderr.starts_with("Usage of tt:\n")) << shown;
    EXPECT_TRUE(r.error().Stderr.ends_with("\noption --json needs --list, --check, --doctor or --history\n")) << shown;
  }
  // An explicit false is the same as leaving the option out, so any mode may follow.
  auto off = Startup({"tt", "--json=false", "-y"}, kHome, kWorkDir);
  EXPECT_TRUE(off.has_value());
}

}  // namespace
}  // namespace tt::config
