/*
 * Builds the settings in layers and picks the mode to run. Startup lays the settings file, the
 * environment and the command line over the built-in defaults in that order, so that the later
 * source wins. The words are parsed first into a separate copy, because the place of the settings
 * file is itself an option, and again into the real settings once the file is applied. What stops
 * the run comes back as an Exit: code 1 when a folder can't be worked out, 2 for a fault in the
 * options or files.
 */
#include "config/startup.hpp"

#include <filesystem>
#include <span>

#include "config/holds.hpp"
#include "config/options.hpp"
#include "config/settings_file.hpp"
#include "platform/paths.hpp"
#include "platform/user_state_dir.hpp"

namespace tt::config {

namespace {

Result<std::string> absoluteClean(const std::string& path, const std::string& working_dir) {
  namespace fs = std::filesystem;
  fs::path p = platform::ToPath(path);
  if (!p.is_absolute()) {
    fs::path base;
    if (!working_dir.empty()) {
      base = platform::ToPath(working_dir);
    } else {
      std::error_code ec;
      // The error_code form reports a deleted or unreadable working folder through ec instead of
      // throwing.
      base = fs::current_path(ec);
      if (ec) return Fail("can't find the current folder: " + ec.message());
    }
    p = base / p;
  }
  // Works on the text alone, without following links: "/a/b/../mods/" becomes "/a/mods/", and the
  // step below drops the last separator.
  p = p.lexically_normal();
  // "F/mods/" must name F/mods, so that its parent is F.
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return platform::FromPath(p);
}

// The settings file in force: the one named, made absolute, or the default.
Result<std::string> settingsFile(const std::string& named, const std::string& config_dir,
                                 const std::string& working_dir) {
  if (!named.empty()) return absoluteClean(named, working_dir);
  return absoluteClean(platform::JoinPath(platform::JoinPath(config_dir, "Tanglethorne"), "settings.json"),
                       working_dir);
}

void applyFile(const FileSettings& file, Settings& s) {
  if (file.ModPath) s.ModPath = *file.ModPath;
  if (file.KeepBackup) s.KeepBackup = *file.KeepBackup;
  if (file.BackupPath) s.BackupPath = *file.BackupPath;
  if (file.GameVersion) s.GameVersion = *file.GameVersion;
  if (file.AllowPreRelease) s.AllowPreRelease = *file.AllowPreRelease;
  // Added to the set, not assigned, so the ids of the second ParseOptions call join these; an id
  // named in both is held once.
  s.IgnoredMods.insert(file.Ignore.begin(), file.Ignore.end());
}

// Must agree with the text of kJsonModes: a mode added here has to be named there too.
bool hasJsonForm(Mode mode) {
  return mode == Mode::List || mode == Mode::Check || mode == Mode::Doctor || mode == Mode::History;
}

const char* const kJsonModes = "option --json needs --list, --check, --doctor or --history";

}  // namespace

std::expected<Settings, Exit> Startup(const std::vector<std::string>& argv, const platform::EnvLookup& env,
                                      const std::string& workingDir) {
  Result<std::string> config_dir = platform::UserConfigDir(env);
  if (!config_dir) return std::unexpected(Exit{1, config_dir.error().Text() + "\n"});

  Settings settings = Defaults();
  settings.ModPath = platform::JoinPath(platform::JoinPath(*config_dir, "VintagestoryData"), "Mods");
  const std::optional<std::string> envGame = env(kGameVersionVariable);
  // Copied before the environment is applied. `defaults` feeds the help listing and the first
  // parse and takes the variable at once; `settings` must take the file first.
  Settings defaults = settings;
  if (envGame) defaults.GameVersion = *envGame;
  const std::string program = argv.empty() ? "Tanglethorne" : argv.front();

  std::span<const std::string> words(argv);
  // subspan(1) on an empty span is undefined behaviour, hence the test.
  if (!words.empty()) words = words.subspan(1);
  // The command line is read twice: first for help, errors and the file to
  // read, then over what the file and the environment set, so that it wins.
  Settings given = defaults;
  Result<ParseOutcome> parsed = ParseOptions(words, given);
  if (!parsed) return std::unexpected(Exit{2, HelpText(program, defaults) + parsed.error().Text() + "\n"});
  if (*parsed == ParseOutcome::HelpRequested) return std::unexpected(Exit{0, HelpText(program, defaults)});
  // What a run without --mod-path would use.
  std::string plainModPath = defaults.ModPath;
  if (given.PrintVersion) {
    // Works whatever state the files are in.
    settings = std::move(given);
  } else {
    auto file = settingsFile(given.SettingsFile, *config_dir, workingDir);
    if (!file) return std::unexpected(Exit{1, file.error().Text() + "\n"});
    auto read = ReadSettingsFile(*file, !given.SettingsFile.empty());
    if (!read) return std::unexpected(Exit{2, read.error().Text() + "\n"});
    if (*read) applyFile(**read, settings);
    // Comes after applyFile so that the variable wins. An empty text counts as well: it clears the
    // file's version.
    if (envGame) settings.GameVersion = *envGame;
    settings.HoldsPath = platform::FromPath(platform::ToPath(*file).parent_path() / "holds.txt");
    auto holds = ReadHolds(settings.HoldsPath);
    if (!holds) return std::unexpected(Exit{2, holds.error().Text() + "\n"});
    settings.Holds = std::move(*holds);
    // Must be read after the file is applied and before the options are, or it would miss the
    // file's folder or pick up --mod-path. The same words already passed the first parse, so the
    // result of the second is dropped.
    plainModPath = settings.ModPath;
    (void)ParseOptions(words, settings);
  }
  if (auto game = ParseGameVersion(settings.GameVersion); !game) {
    // ReadSettingsFile has already refused an invalid version in the file, so a bad text here came
    // from the variable or the option. Comparing with the variable's text tells which one to name.
    const bool fromEnv = envGame && *envGame == settings.GameVersion;
    const std::string where = fromEnv ? std::string(" in ") + kGameVersionVariable : " for option --game-version";
    return std::unexpected(Exit{2, HelpText(program, defaults) + "invalid value \"" + settings.GameVersion + "\"" +
                                       where + ": " + game.error().Text() + "\n"});
  } else {
    // Two layers: `game` holds the error or the result, and the optional inside is empty when
    // there is no filter.
    settings.GameVersion = *game ? (*game)->Text() : "";
  }

  settings.ModPathGiven = settings.ModPath != plainModPath;

  // Judged by the mode that will run, not by the flags given: a listing asked for together with a
  // hold request is refused, because ChooseMode picks Hold first.
  if (settings.Json && !hasJsonForm(ChooseMode(settings))) {
    return std::unexpected(Exit{2, HelpText(program, defaults) + kJsonModes + "\n"});
  }

  Result<std::string> mod_path = absoluteClean(settings.ModPath, workingDir);
  if (!mod_path) return std::unexpected(Exit{1, mod_path.error().Text() + "\n"});
  settings.ModPath = *mod_path;

  // A failure here doesn't stop the run; HistoryFile just stays empty.
  if (Result<std::string> state = platform::UserStateDir(env)) {
    settings.HistoryFile = platform::JoinPath(platform::JoinPath(*state, "Tanglethorne"), "history.jsonl");
  }

  // Needs the cleaned ModPath from above: "/g/Mods" gives "/g/ModBackups", while "/g/Mods/" has
  // "/g/Mods" as its parent and would put the backups among the mods.
  if (settings.BackupPath.empty()) {
    std::string parent = platform::FromPath(platform::ToPath(settings.ModPath).parent_path());
    settings.BackupPath = platform::JoinPath(parent, "ModBackups");
  }
  return settings;
}

// The order of the tests settles which mode runs when several are asked for, so moving a line
// changes behaviour.
Mode ChooseMode(const Settings& s) {
  if (s.PrintVersion) return Mode::PrintVersion;
  if (!s.HoldRequests.empty() || !s.UnholdRequests.empty()) return Mode::Hold;
  if (s.SelfUpdate) return Mode::SelfUpdate;
  if (s.ListMods) return Mode::List;
  if (s.SimpleMode) return Mode::Simple;
  if (!s.ImportPath.empty()) return Mode::Import;
  if (!s.AddMods.empty()) return Mode::Add;
  if (!s.ExportPath.empty()) return Mode::Export;
  if (s.Doctor) return Mode::Doctor;
  if (s.History) return Mode::History;
  if (s.Check) return Mode::Check;
  if (s.Rollback) return Mode::Rollback;
  return Mode::Interactive;
}

}  // namespace tt::config
