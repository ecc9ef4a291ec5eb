#pragma once
// The process-wide settings record: filled once at start-up, read-only after.
// Paths are UTF-8 text; turn them into filesystem paths with platform::ToPath.

#include <set>
#include <string>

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

  // Not options: the built-in constants and the platform's cache folder,
  // copied here at start-up so that tests can point them elsewhere.
  std::string ModDBBase;  // ends in "/"
  std::string SelfModID;
  std::string CacheDir;   // <temp folder>/Tanglethorne
};

// The settings in force. Before Set() is called these are the defaults with
// the built-in constants filled in.
const Settings& Get();

// Replaces the settings. Start-up calls it once; tests call it freely (not
// while other threads read the settings).
void Set(Settings settings);

// A Settings with the built-in constants and CacheDir filled in and every
// option at its zero value (ModPath and BackupPath empty).
Settings Defaults();

}  // namespace tt::config
