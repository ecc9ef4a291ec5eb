#pragma once
// The settings record: filled once at start-up, read-only after, and handed
// to whatever needs it (update::Services).
// Paths are UTF-8 text; turn them into filesystem paths with platform::ToPath.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <vector>

#include "base/error.hpp"
#include "base/semver.hpp"
#include "config/holds.hpp"

namespace tt::config {

struct Settings {
  // From the command line.
  std::string ModPath;     // absolute after start-up
  bool KeepBackup = false;
  std::string BackupPath;  // as given, or <parent of ModPath>/ModBackups
  bool DryRun = false;
  bool AllowPreRelease = false;
  bool NoConfirm = false;
  bool ForceRefresh = false;
  std::set<std::string> IgnoredMods;
  bool SelfUpdate = false;
  bool PrintVersion = false;
  bool ListMods = false;
  bool SimpleMode = false;
  std::string ImportPath;
  std::string ExportPath;
  // "v" form, checked at start-up; empty: releases for any game version.
  std::string GameVersion;
  bool Doctor = false;
  bool History = false;
  bool Rollback = false;
  std::vector<std::string> AddMods;  // "modid" or "modid@version", in the order given
  bool NoDeps = false;
  // ModPath is not what a run without --mod-path would use (the settings
  // file's or the default): a command shown to the user must name it.
  bool ModPathGiven = false;
  bool Check = false;
  bool Json = false;
  // Empty: <user configuration folder>/Tanglethorne/settings.json.
  std::string SettingsFile;
  std::set<std::string> HoldRequests;    // "id" or "id@version"
  std::set<std::string> UnholdRequests;

  // From the holds file (holds.txt beside the settings file) at start-up.
  std::string HoldsPath;
  std::vector<Hold> Holds;

  // Not options: the built-in constants and the platform's cache folder,
  // copied here at start-up so that tests can point them elsewhere.
  std::string ModDBBase;  // ends in "/"
  std::string SelfModID;
  std::string CacheDir;   // <temp folder>/Tanglethorne
  // <user state folder>/Tanglethorne/history.jsonl; empty: no history (the
  // state folder is unknown, or a test wants none).
  std::string HistoryFile;
};

// A Settings with the built-in constants and CacheDir filled in and every
// option at its zero value (ModPath and BackupPath empty).
Settings Defaults();

// The game version setting read as a version ("1.20", "v1.20.4",
// "1.21.0-rc.2"): empty means no filter; an invalid text is an error.
Result<std::optional<base::SemVer>> ParseGameVersion(const std::string& text);

// The game version in force (checked at start-up), or nullopt for any game.
std::optional<base::SemVer> GameVersionOf(const Settings& settings);

}  // namespace tt::config
