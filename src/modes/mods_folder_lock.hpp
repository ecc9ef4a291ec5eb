#pragma once
// One run at a time changes a mods folder: the modes that change it run
// under its FolderLock, taken before they recover or change anything and
// held until they end. A dry run, the listing, the export, the doctor, the
// history and the check only read it and take no lock.

#include <string>

#include "base/error.hpp"
#include "config/settings.hpp"
#include "config/startup.hpp"
#include "platform/folder_lock.hpp"

namespace tt::modes {

// Whether `mode` may change the mods folder with these settings.
bool ChangesModsFolder(config::Mode mode, const config::Settings& settings);

// The lock of `folder`, made first (with its parents) when `make` is set and
// it is missing; a folder that can't be made is left to the mode to report.
// Refused with "the mods folder <folder> is in use by another Tanglethorne
// (process <pid>)" (without the process when it is not known), or
// "the mods folder <folder> can't be locked: <reason>".
Result<platform::FolderLock> LockModsFolder(const std::string& folder, bool make);

}  // namespace tt::modes
