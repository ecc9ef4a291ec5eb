/*
 * Drives ParseOptions with lists of words and compares the Settings it fills, the outcome it
 * returns or the error text with a table. Dump turns Settings into one string for that comparison,
 * and Words shows the input of a failing row. The words exclude the program name, which HelpText
 * takes separately along with the Settings whose values it prints as defaults.
 */
#include "config/options.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace tt::config {
namespace {

// Every option field, so a test failure shows what differs.
std::string Dump(const Settings& s) {
  // The parsing test compares these strings and not the structs, so a setting takes part in the
  // comparison once it is written here. Brackets make empty values and stray blanks visible.
  std::ostringstream o;
  o << "ModPath=[" << s.ModPath << "] BackupPath=[" << s.BackupPath << "] Import=[" << s.ImportPath
    << "] Export=[" << s.ExportPath << "] Ignored={";
  // IgnoredMods is a sorted set, so the order of the words does not show here, whereas AddMods
  // below keeps order and repeats.
  for (const auto& id : s.IgnoredMods) o << "[" << id << "]";
  o << "} Add=";
  for (const auto& what : s.AddMods) o << "[" << what << "]";
  // A flag prints its name when it is on and nothing when it is off.
  o << " flags:" << (s.NoDeps ? " no-deps" : "") << (s.KeepBackup ? " backup" : "") << (s.DryRun ? " dry-run" : "")
    << (s.AllowPreRelease ? " pre-release" : "") << (s.NoConfirm ? " no-confirm" : "")
    << (s.ForceRefresh ? " force" : "") << (s.SelfUpdate ? " self" : "") << (s.PrintVersion ? " version" : "")
    << (s.ListMods ? " list" : "") << (s.SimpleMode ? " simple" : "");
  return o.str();
}

// Brackets show where one word ends and the next begins, so "-m" followed by an empty word reads
// as [-m][].
std::string Words(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += "[" + w + "]";
  return out;
}

// A value ends an option's word: "--mod-path=a=b" splits at the first "=" and gives "a=b", and in
// "-mby" the letters after m are the path, not flags. A flag takes a value through "=" alone, so
// in "--backup false" the second word is a stray one and the backup stays on.
TEST(Options, ParsesGnuStyleWords) {
  struct Case {
    std::vector<std::string> words;
    // Changes a fresh Settings into the expected one, so a row names just what differs from the
    // defaults and an unexpected change to another dumped field fails too.
    std::function<void(Settings&)> want;
  } cases[] = {
      {{}, [](Settings&) {}},
      {{"--mod-path=D"}, [](Settings& s) { s.ModPath = "D"; }},
      {{"--mod-path", "D"}, [](Settings& s) { s.ModPath = "D"; }},
      {{"--mod-path=a=b"}, [](Settings& s) { s.ModPath = "a=b"; }},
      {{"-m", "D"}, [](Settings& s) { s.ModPath = "D"; }},
      {{"-mD"}, [](Settings& s) { s.ModPath = "D"; }},
      {{"-m=D"}, [](Settings& s) { s.ModPath = "D"; }},
      {{"-m", ""}, [](Settings& s) { s.ModPath = ""; }},
      {{"-m", "a", "--mod-path", "b"}, [](Settings& s) { s.ModPath = "b"; }},
      // A value option takes the next word even when it looks like an option.
      {{"--mod-path", "--list"}, [](Settings& s) { s.ModPath = "--list"; }},
      {{"-m", "-l"}, [](Settings& s) { s.ModPath = "-l"; }},
      {{"-m", "--"}, [](Settings& s) { s.ModPath = "--"; }},
      {{"--mod-path", "-h"}, [](Settings& s) { s.ModPath = "-h"; }},
      // Joined short forms.
      {{"-by"}, [](Settings& s) { s.KeepBackup = s.NoConfirm = true; }},
      {{"-bpyvls"},
       [](Settings& s) { s.KeepBackup = s.DryRun = s.NoConfirm = s.PrintVersion = s.ListMods = s.SimpleMode = true; }},
      {{"-bmD"}, [](Settings& s) { s.KeepBackup = true, s.ModPath = "D"; }},
      {{"-bm", "D"}, [](Settings& s) { s.KeepBackup = true, s.ModPath = "D"; }},
      {{"-mby"}, [](Settings& s) { s.ModPath = "by"; }},
      // Flags with explicit values.
      {{"-b", "--backup=false"}, [](Settings&) {}},
      {{"--backup", "false"}, [](Settings& s) { s.KeepBackup = true; }},
      {{"-b", "-b=0"}, [](Settings&) {}},
      {{"-b=true", "--list=1"}, [](Settings& s) { s.KeepBackup = s.ListMods = true; }},
      {{"--pre-release", "--force", "--self", "--dry-run", "--no-confirm", "--simple", "--version", "--list",
        "--backup"},
       [](Settings& s) {
         s.AllowPreRelease = s.ForceRefresh = s.SelfUpdate = s.DryRun = s.NoConfirm = s.SimpleMode =
             s.PrintVersion = s.ListMods = s.KeepBackup = true;
       }},
      // Value options.
      {{"--backup-path", "rel/b", "-i", "a.txt", "--export=b.txt"},
       [](Settings& s) { s.BackupPath = "rel/b", s.ImportPath = "a.txt", s.ExportPath = "b.txt"; }},
      {{"-e", "x", "--import", "y"}, [](Settings& s) { s.ExportPath = "x", s.ImportPath = "y"; }},
      // Ignore lists add up, split at "," and trimmed; ids keep their case.
      {{"--ignore", " a , ,b", "-x", "c"}, [](Settings& s) { s.IgnoredMods = {"a", "b", "c"}; }},
      {{"-xA,a", "--ignore=a"}, [](Settings& s) { s.IgnoredMods = {"A", "a"}; }},
      {{"--ignore=", "-x", ",, ,", "-x=\u00a0z\u3000"}, [](Settings& s) { s.IgnoredMods = {"z"}; }},
      {{"-x", "mod one,two"}, [](Settings& s) { s.IgnoredMods = {"mod one", "two"}; }},
      // Mods to add keep their order, repeats included.
      {{"--add", " b@1.0 , ,a", "--no-deps", "--add=a,C"},
       [](Settings& s) { s.AddMods = {"b@1.0", "a", "a", "C"}, s.NoDeps = true; }},
      // Stray words, a lone "-", and everything after "--" are ignored.
      {{"stray", "-", "-b", "other"}, [](Settings& s) { s.KeepBackup = true; }},
      {{"-b", "--", "--bogus", "-l"}, [](Settings& s) { s.KeepBackup = true; }},
      {{"--", "-h"}, [](Settings&) {}},
  };
  for (const auto& c : cases) {
    Settings got;
    auto r = ParseOptions(c.words, got);
    // The message is evaluated on failure alone, so error() is not called on a successful result.
    ASSERT_TRUE(r.has_value()) << Words(c.words) << ": " << r.error().Text();
    EXPECT_EQ(*r, ParseOutcome::Parsed) << Words(c.words);
    Settings want;
    c.want(want);
    EXPECT_EQ(Dump(got), Dump(want)) << Words(c.words);
  }
}

// Both the long and the short form take a value after "=". The spellings are a fixed list and not
// case-blind matching: "TRUE" and "True" pass, while RejectsBadWords has "TRue" refused.
TEST(Options, AcceptsEveryBooleanSpelling) {
  for (std::string v : {"1", "t", "T", "TRUE", "true", "True"}) {
    Settings s;
    ASSERT_TRUE(ParseOptions(std::vector<std::string>{"--list=" + v}, s).has_value()) << v;
    EXPECT_TRUE(s.ListMods) << v;
  }
  for (std::string v : {"0", "f", "F", "FALSE", "false", "False"}) {
    Settings s;
    // Starts as true so that the test fails if the word is accepted but leaves the setting alone.
    s.ListMods = true;
    ASSERT_TRUE(ParseOptions(std::vector<std::string>{"-l=" + v}, s).has_value()) << v;
    EXPECT_FALSE(s.ListMods) << v;
  }
}

// The first bad word decides the error, so "--bogus" is reported although "-h" follows it. Within
// joined letters the message names the letter at fault: "-bz" gives "-z in -bz", and "-bm" with
// nothing after it gives "-m". An empty ignore list is allowed, but an --add value that names
// nothing is an error.
TEST(Options, RejectsBadWords) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {{"--bogus"}, "unknown option: --bogus"},
      {{"--bogus=1"}, "unknown option: --bogus"},
      {{"--Backup"}, "unknown option: --Backup"},
      {{"--back"}, "unknown option: --back"},  // no abbreviations
      {{"-z"}, "unknown option: -z"},
      {{"-bz"}, "unknown option: -z in -bz"},
      {{"-b", "--bogus", "-h"}, "unknown option: --bogus"},
      {{"--mod-path"}, "option needs a value: --mod-path"},
      {{"-m"}, "option needs a value: -m"},
      {{"-bm"}, "option needs a value: -m"},
      {{"--ignore", "a", "-x"}, "option needs a value: -x"},
      {{"--add"}, "option needs a value: --add"},
      {{"--add", "a", "--add= , "}, "invalid value \" , \" for option --add: names nothing"},
      {{"--backup=maybe"}, "invalid value \"maybe\" for option --backup: must be true or false"},
      {{"--backup="}, "invalid value \"\" for option --backup: must be true or false"},
      {{"-b=yes"}, "invalid value \"yes\" for option -b: must be true or false"},
      {{"-bl=TRue"}, "invalid value \"TRue\" for option -l: must be true or false"},
  };
  for (const auto& c : cases) {
    Settings s;
    auto r = ParseOptions(c.words, s);
    ASSERT_FALSE(r.has_value()) << Words(c.words) << " parsed";
    EXPECT_EQ(r.error().Text(), c.error) << Words(c.words);
  }
}

// Parsing ends at the help option, so the unknown "--bogus" and the "-m" without a value behind it
// are not reported. Its own value is not looked at either: "--help=no" still asks for help. As the
// rows of the parsing test show, "-h" is no request when it is the value of another option or
// follows "--".
TEST(Options, HelpStopsParsingWhereverAnOptionMayStand) {
  for (std::vector<std::string> words : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help"}, {"-bh"}, {"stray", "-l", "--help", "--bogus"}, {"-h", "-m"}, {"--help=no"}}) {
    Settings s;
    auto r = ParseOptions(words, s);
    ASSERT_TRUE(r.has_value()) << Words(words) << ": " << r.error().Text();
    EXPECT_EQ(*r, ParseOutcome::HelpRequested) << Words(words);
  }
}

// The expected text is compared whole, so adding, renaming or rewording an option means changing
// it here as well. Rows are sorted by long name, which puts "-m" at mod-path, and an option
// without a short letter is indented to keep the long names in line.
TEST(Options, HelpListsEveryOptionSortedWithNonZeroDefaults) {
  Settings defaults;
  defaults.ModPath = "/home/x/.config/VintagestoryData/Mods";
  EXPECT_EQ(HelpText("./tt", defaults),
            "Usage of ./tt:\n"
            "      --add strings           install mods with the mods they depend on: modID1,modID2@version,...\n"
            "  -b, --backup                backup mods instead of removing them\n"
            "      --backup-path string    path to VS mod backup directory\n"
            "      --check                 only check for updates; exit status 100 when there are some (for scripts)\n"
            "      --doctor                check the mods folder for problems the game would have\n"
            "  -p, --dry-run               run the updater without actually doing anything\n"
            "  -e, --export string         export mod list\n"
            "      --force                 force an update of the mod info cache\n"
            "      --game-version string   only install releases made for this game version (also read from "
            "TANGLETHORNE_GAME_VERSION)\n"
            "      --history               show the runs that changed the mods folder\n"
            "      --hold strings          hold mods at their installed or the given version: modID1,modID2@v1.2.3,...\n"
            "  -x, --ignore strings        disable updates: modID1,modID2,...\n"
            "  -i, --import string         import mod list\n"
            "      --json                  print JSON instead of text (with --list, --check, --doctor, --history)\n"
            "  -l, --list                  list mods\n"
            "  -m, --mod-path string       path to VS mod directory (default \"/home/x/.config/VintagestoryData/Mods\")\n"
            "  -y, --no-confirm            automatically confirm all update actions\n"
            "      --no-deps               with --add, install only the mods named, not what they depend on\n"
            "      --pre-release           allow updating to pre-release mod versions (enabled if mod is already "
            "pre-release)\n"
            "      --rollback              undo the newest run that changed the mods folder\n"
            "      --self                  update Tanglethorne\n"
            "      --settings string       settings file (instead of Tanglethorne/settings.json in the user "
            "configuration folder)\n"
            "  -s, --simple                simple update mode\n"
            "      --unhold strings        release held mods: modID1,modID2,...\n"
            "  -v, --version               print version\n");

  // A flag's default appears only when it is on, and a list appears in brackets without quotes, as
  // in [a,b].
  defaults.KeepBackup = true;
  defaults.IgnoredMods = {"a", "b"};
  // The path is C:\Users\"q"; in the help each backslash and each quote gets a backslash in front,
  // and the whole is put in quotes.
  defaults.ModPath = "C:\\Users\\\"q\"";
  const std::string help = HelpText("tt", defaults);
  EXPECT_NE(help.find("them (default true)\n"), std::string::npos) << help;
  EXPECT_NE(help.find("modID2,... (default [a,b])\n"), std::string::npos) << help;
  EXPECT_NE(help.find("(default \"C:\\\\Users\\\\\\\"q\\\"\")\n"), std::string::npos) << help;
}

}  // namespace
}  // namespace tt::config
