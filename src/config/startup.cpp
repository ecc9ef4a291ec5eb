#include "config/startup.hpp"

#include <filesystem>
#include <span>

#include "config/options.hpp"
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
      base = fs::current_path(ec);
      if (ec) return Fail("can't find the current folder: " + ec.message());
    }
    p = base / p;
  }
  p = p.lexically_normal();
  // "F/mods/" must name F/mods, so that its parent is F.
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return platform::FromPath(p);
}

bool HasJsonForm(Mode mode) {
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
  if (envGame) settings.GameVersion = *envGame;
  const Settings defaults = settings;
  const std::string program = argv.empty() ? "Tanglethorne" : argv.front();

  std::span<const std::string> words(argv);
  if (!words.empty()) words = words.subspan(1);
  Result<ParseOutcome> parsed = ParseOptions(words, settings);
  if (!parsed) return std::unexpected(Exit{2, HelpText(program, defaults) + parsed.error().Text() + "\n"});
  if (*parsed == ParseOutcome::HelpRequested) return std::unexpected(Exit{0, HelpText(program, defaults)});
  if (auto game = ParseGameVersion(settings.GameVersion); !game) {
    const bool fromEnv = envGame && *envGame == settings.GameVersion;
    const std::string where = fromEnv ? std::string(" in ") + kGameVersionVariable : " for option --game-version";
    return std::unexpected(Exit{2, HelpText(program, defaults) + "invalid value \"" + settings.GameVersion + "\"" +
                                       where + ": " + game.error().Text() + "\n"});
  } else {
    settings.GameVersion = *game ? (*game)->Text() : "";
  }

  if (settings.Json && !HasJsonForm(ChooseMode(settings))) {
    return std::unexpected(Exit{2, HelpText(program, defaults) + kJsonModes + "\n"});
  }

  Result<std::string> mod_path = absoluteClean(settings.ModPath, workingDir);
  if (!mod_path) return std::unexpected(Exit{1, mod_path.error().Text() + "\n"});
  settings.ModPath = *mod_path;

  if (Result<std::string> state = platform::UserStateDir(env)) {
    settings.HistoryFile = platform::JoinPath(platform::JoinPath(*state, "Tanglethorne"), "history.jsonl");
  }

  if (settings.BackupPath.empty()) {
    std::string parent = platform::FromPath(platform::ToPath(settings.ModPath).parent_path());
    settings.BackupPath = platform::JoinPath(parent, "ModBackups");
  }
  return settings;
}

Mode ChooseMode(const Settings& s) {
  if (s.PrintVersion) return Mode::PrintVersion;
  if (s.SelfUpdate) return Mode::SelfUpdate;
  if (s.ListMods) return Mode::List;
  if (s.SimpleMode) return Mode::Simple;
  if (!s.ImportPath.empty()) return Mode::Import;
  if (!s.ExportPath.empty()) return Mode::Export;
  if (s.Doctor) return Mode::Doctor;
  if (s.History) return Mode::History;
  if (s.Check) return Mode::Check;
  if (s.Rollback) return Mode::Rollback;
  return Mode::Interactive;
}

}  // namespace tt::config
