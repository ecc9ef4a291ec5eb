#pragma once
// The settings file: the options a player sets once, in JSON with comments
// and trailing commas (the way the game's own files are written). Every key
// is optional:
//   modPath, backupPath  text; a relative path is taken from the file's folder
//   backup, preRelease   true or false
//   gameVersion          text, a version or "" (no filter)
//   ignore               an array of mod ids
// Keys match like the members of a mod's manifest (exact, else ASCII case
// ignored); null leaves a key unset.

#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace tt::config {

struct FileSettings {
  std::optional<std::string> ModPath;
  std::optional<bool> KeepBackup;
  std::optional<std::string> BackupPath;
  std::optional<std::string> GameVersion;  // checked, in "v" form ("" for none)
  std::optional<bool> AllowPreRelease;
  std::vector<std::string> Ignore;
};

// Reads the settings file at `path` (an absolute path). A missing file is no
// settings (nullopt) unless `mustExist`. Every fault is an error whose text
// begins "settings file <path>: ": the file can't be read, a syntax error
// (with line and column), a key that is not known, a value of the wrong kind,
// an invalid game version; those about a key name it.
Result<std::optional<FileSettings>> ReadSettingsFile(const std::string& path, bool mustExist);

}  // namespace tt::config
