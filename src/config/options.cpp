/*
 * Turns command-line words into Settings and writes the help text, both driven by one table. Each
 * row points at a Settings member, and the type of that member decides how the option behaves: a
 * bool is a flag, while a string, vector or set needs a value. ParseOptions finds the row for a
 * word and apply stores through its pointer. Settings change as the words are read, so after an
 * error the options before it have already taken effect.
 */
#include "config/options.hpp"

#include <algorithm>
#include <optional>

#include "base/white_space.hpp"

namespace tt::config {

namespace {

// Each row gives the long name, the short name (0 for none), the member to set and the help text.
// Lookups return the first match, so names must be unique. "help" and 'h' are tested before the
// table, so a row using either would never be found.
constexpr Option kOptions[] = {
    {"mod-path", 'm', &Settings::ModPath, "path to VS mod directory"},
    {"backup", 'b', &Settings::KeepBackup, "backup mods instead of removing them"},
    {"backup-path", 0, &Settings::BackupPath, "path to VS mod backup directory"},
    {"dry-run", 'p', &Settings::DryRun, "run the updater without actually doing anything"},
    {"pre-release", 0, &Settings::AllowPreRelease,
     "allow updating to pre-release mod versions (enabled if mod is already pre-release)"},
    {"no-confirm", 'y', &Settings::NoConfirm, "automatically confirm all update actions"},
    {"force", 0, &Settings::ForceRefresh, "force an update of the mod info cache"},
    {"ignore", 'x', &Settings::IgnoredMods, "disable updates: modID1,modID2,..."},
    {"self", 0, &Settings::SelfUpdate, "update Tanglethorne"},
    {"version", 'v', &Settings::PrintVersion, "print version"},
    {"list", 'l', &Settings::ListMods, "list mods"},
    {"simple", 's', &Settings::SimpleMode, "simple update mode"},
    {"import", 'i', &Settings::ImportPath, "import mod list"},
    {"export", 'e', &Settings::ExportPath, "export mod list"},
    {"game-version", 0, &Settings::GameVersion,
     "only install releases made for this game version (also read from TANGLETHORNE_GAME_VERSION)"},
    {"doctor", 0, &Settings::Doctor, "check the mods folder for problems the game would have"},
    {"history", 0, &Settings::History, "show the runs that changed the mods folder"},
    {"rollback", 0, &Settings::Rollback, "undo the newest run that changed the mods folder"},
    {"settings", 0, &Settings::SettingsFile,
     "settings file (instead of Tanglethorne/settings.json in the user configuration folder)"},
    {"hold", 0, &Settings::HoldRequests, "hold mods at their installed or the given version: modID1,modID2@v1.2.3,..."},
    {"unhold", 0, &Settings::UnholdRequests, "release held mods: modID1,modID2,..."},
    {"add", 0, &Settings::AddMods, "install mods with the mods they depend on: modID1,modID2@version,..."},
    {"no-deps", 0, &Settings::NoDeps, "with --add, install only the mods named, not what they depend on"},
    {"check", 0, &Settings::Check, "only check for updates; exit status 100 when there are some (for scripts)"},
    {"json", 0, &Settings::Json, "print JSON instead of text (with --list, --check, --doctor, --history)"},
};

constexpr std::string_view kHelpLong = "help";
constexpr char kHelpShort = 'h';

bool isFlag(const Option& o) { return std::holds_alternative<bool Settings::*>(o.Target); }

const Option* findLong(std::string_view name) {
  for (const Option& o : kOptions) {
    if (o.Long == name) return &o;
  }
  return nullptr;
}

const Option* findShort(char c) {
  for (const Option& o : kOptions) {
    // Without the test for 0, a NUL character in a word would match the first row that has no
    // short name.
    if (o.Short != 0 && o.Short == c) return &o;
  }
  return nullptr;
}

// Takes these exact spellings only. "yes" gives nullopt, which apply reports as an error and does
// not treat as false.
std::optional<bool> parseBool(std::string_view v) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (v == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (v == f) return false;
  }
  return std::nullopt;
}

// `given` names the option as the user wrote it, for messages.
Status apply(const Option& o, std::string_view given, std::optional<std::string_view> value, Settings& s) {
  // A flag without a value turns on. The branches for the other kinds read *value without a test
  // and rely on ParseOptions having fetched one.
  if (auto* flag = std::get_if<bool Settings::*>(&o.Target)) {
    bool on = true;
    if (value) {
      std::optional<bool> b = parseBool(*value);
      if (!b) return Fail("invalid value \"" + std::string(*value) + "\" for option " + std::string(given) +
                          ": must be true or false");
      on = *b;
    }
    s.*(*flag) = on;
  } else if (auto* text = std::get_if<std::string Settings::*>(&o.Target)) {
    // When the option is repeated, the last value wins.
    s.*(*text) = std::string(*value);
  } else if (auto* ordered = std::get_if<std::vector<std::string> Settings::*>(&o.Target)) {
    std::vector<std::string> pieces = SplitList(*value);
    // Else the option would choose no mode at all.
    if (pieces.empty()) return Fail("invalid value \"" + std::string(*value) + "\" for option " + std::string(given) +
                                    ": names nothing");
    auto& list = s.*(*ordered);
    // Repeating the option adds to the list, keeping the order given and any duplicates.
    for (std::string& piece : pieces) list.push_back(std::move(piece));
  } else {
    auto& set = s.*std::get<std::set<std::string> Settings::*>(o.Target);
    // Repeats merge into the set. An empty list is accepted here, so "--ignore=" adds nothing and
    // does not fail.
    for (std::string& piece : SplitList(*value)) set.insert(std::move(piece));
  }
  return {};
}

std::string quoted(std::string_view v) {
  std::string out = "\"";
  for (char c : v) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The default as shown in the help, or "" for the zero value.
std::string shownDefault(const Option& o, const Settings& d) {
  if (auto* flag = std::get_if<bool Settings::*>(&o.Target)) return d.*(*flag) ? "true" : "";
  if (auto* text = std::get_if<std::string Settings::*>(&o.Target)) {
    return (d.*(*text)).empty() ? "" : quoted(d.*(*text));
  }
  if (std::holds_alternative<std::vector<std::string> Settings::*>(o.Target)) return "";  // no default
  const auto& set = d.*std::get<std::set<std::string> Settings::*>(o.Target);
  if (set.empty()) return "";
  std::string out = "[";
  // The size is above 1 once an ID follows the bracket, so the first gets no comma: a and b give
  // [a,b].
  for (const auto& id : set) out += (out.size() > 1 ? "," : "") + id;
  return out + "]";
}

std::string_view kindName(const Option& o) {
  if (std::holds_alternative<std::string Settings::*>(o.Target)) return "string";
  if (std::holds_alternative<std::set<std::string> Settings::*>(o.Target) ||
      std::holds_alternative<std::vector<std::string> Settings::*>(o.Target))
    return "strings";
  return "";
}

}  // namespace

std::span<const Option> Options() { return kOptions; }

std::vector<std::string> SplitList(std::string_view value) {
  std::vector<std::string> pieces;
  while (true) {
    std::size_t comma = value.find(',');
    // Without a comma, substr takes all that is left. Pieces that are blank after trimming are
    // dropped, so "a, ,b," gives a and b.
    std::string_view piece = base::TrimSpace(value.substr(0, comma));
    if (!piece.empty()) pieces.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return pieces;
}

// Goes left to right and returns at the first error or request for help, so later words are then
// not looked at.
Result<ParseOutcome> ParseOptions(std::span<const std::string> words, Settings& settings) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view w = words[i];
    // Everything after "--" is ignored.
    if (w == "--") break;
    if (w.size() < 2 || w[0] != '-') continue;  // stray word or a lone "-"

    if (w[1] == '-') {
      std::string_view name = w.substr(2);
      // Being optional, it tells "--name=" with an empty value from "--name" with none.
      std::optional<std::string_view> value;
      // Only the first '=' splits, so the value may hold more of them.
      if (std::size_t eq = name.find('='); eq != std::string_view::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
      }
      const std::string given = "--" + std::string(name);
      if (name == kHelpLong) return ParseOutcome::HelpRequested;
      const Option* o = findLong(name);
      if (o == nullptr) return Fail("unknown option: " + given);
      // A flag never takes the next word: "--dry-run false" turns it on and skips "false" as a
      // stray word. Any other option takes the next word even if it starts with '-', so "--import
      // --json" sets the import path to "--json".
      if (!value && !isFlag(*o)) {
        if (i + 1 == words.size()) return Fail("option needs a value: " + given);
        value = words[++i];
      }
      TT_TRY(apply(*o, given, value, settings));
      continue;
    }

    // One or more short options joined: flags first, at most one value option last.
    for (std::size_t j = 1; j < w.size(); ++j) {
      const char c = w[j];
      const std::string given = std::string("-") + c;
      if (c == kHelpShort) return ParseOutcome::HelpRequested;
      const Option* o = findShort(c);
      if (o == nullptr) {
        return Fail("unknown option: " + given + (w.size() > 2 ? " in " + std::string(w) : ""));
      }
      std::string_view rest = w.substr(j + 1);
      std::optional<std::string_view> value;
      // Tested before the kind of option, so that a flag can be given a value too: "-p=false"
      // turns it off. For "-i=list" it keeps the '=' out of the path.
      if (!rest.empty() && rest[0] == '=') {
        value = rest.substr(1);
      } else if (!isFlag(*o)) {
        // The rest of the word comes before the next word: "-xfoo" gives "foo", and "-ypi
        // list.txt" sets two flags and hands "list.txt" to the import option.
        if (!rest.empty()) {
          value = rest;
        } else if (i + 1 < words.size()) {
          value = words[++i];
        } else {
          return Fail("option needs a value: " + given);
        }
      }
      TT_TRY(apply(*o, given, value, settings));
      // Going on would read the letters of the value as options, such as the 'f' in "-xfoo".
      if (value) break;  // the value took the rest of the word
    }
  }
  return ParseOutcome::Parsed;
}

std::string HelpText(std::string_view program, const Settings& defaults) {
  struct Line {
    std::string_view name;
    std::string left;
    std::string help;
  };
  std::vector<Line> lines;
  // The six spaces match the width of "  -x, ", so long names line up whether or not there is a
  // short one.
  auto left = [](char short_name, std::string_view long_name, std::string_view kind) {
    std::string s = short_name != 0 ? std::string("  -") + short_name + ", --" : "      --";
    s += long_name;
    if (!kind.empty()) s += " " + std::string(kind);
    return s;
  };
  for (const Option& o : kOptions) {
    std::string help(o.Help);
    // A default that is empty or false adds nothing to the help text.
    if (std::string d = shownDefault(o, defaults); !d.empty()) help += " (default " + d + ")";
    lines.push_back({o.Long, left(o.Short, o.Long, kindName(o)), std::move(help)});
  }
  // Sorted by long name, so the order of the table rows does not show in the help.
  std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.name < b.name; });

  std::size_t width = 0;
  // Needs all the lines first, since the longest left column sets the padding for each of them.
  for (const Line& l : lines) width = std::max(width, l.left.size());
  std::string out = "Usage of " + std::string(program) + ":\n";
  for (const Line& l : lines) {
    // width is at least the size of each left column, so the subtraction cannot wrap. The longest
    // gets 3 spaces, and one that is 5 shorter gets 8.
    out += l.left + std::string(width - l.left.size() + 3, ' ') + l.help + "\n";
  }
  return out;
}

}  // namespace tt::config
