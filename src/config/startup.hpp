#pragma once
// Start-up: from the command line and the environment to the settings, and
// the choice of the run mode.

#include <expected>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "platform/user_config_dir.hpp"

namespace tt::config {

// How the process must end instead of running a mode.
struct Exit {
  int Code;
  std::string Stderr;  // written to standard error as is
};

// The whole start-up. `argv` is the command line, program name first (it
// may be empty). In order:
//  1. finds the user configuration folder; when it can't, exit 1 with the
//     reason, before any option is read (so even --help and --version stop);
//  2. ModPath defaults to <that folder>/VintagestoryData/Mods;
//  3. parses the options: help gives exit 0 with the help listing; an option
//     error exit 2 with the listing followed by the error line;
//  3a. but for --version: reads the settings file (settings_file.hpp;
//     --settings, else <that folder>/Tanglethorne/settings.json, which may
//     be missing) and holds.txt beside it (holds.hpp); a fault in either
//     exits 2 with its text. Command line over environment over file over
//     defaults; the file's ignore list and -x add up;
//  3b. GameVersion: the option, else TANGLETHORNE_GAME_VERSION, else the
//     file (an empty option value switches the filter off); the value in
//     force, when invalid, exits 2 like an option error; kept in "v" form;
//  3c. --json with a mode that has no JSON form exits 2 like an option
//     error;
//  4. makes ModPath absolute against `workingDir` (the process's working
//     folder when empty), cleaned of ".", ".." and trailing separators;
//     exit 1 when that fails; ModPathGiven says whether it is another
//     folder than a run without --mod-path would use;
//  5. an empty BackupPath becomes <parent of ModPath>/ModBackups; a given
//     one is kept as typed.
// ModDBBase, SelfModID and CacheDir come from Defaults(); HistoryFile from
// the user state folder (empty when that can't be found).
std::expected<Settings, Exit> Startup(const std::vector<std::string>& argv, const platform::EnvLookup& env,
                                      const std::string& workingDir = {});

inline constexpr const char* kGameVersionVariable = "TANGLETHORNE_GAME_VERSION";

enum class Mode {
  PrintVersion, Hold, SelfUpdate, List, Simple, Import, Add, Export, Doctor, History, Check, Rollback, Interactive
};

// The one mode to run: the first of version, holds, self-update, listing,
// simple mode, import, add, export, doctor, history, check, rollback that is
// asked for;
// otherwise the interactive update.
Mode ChooseMode(const Settings& settings);

}  // namespace tt::config
