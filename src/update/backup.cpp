#include "update/backup.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "installed/manifest.hpp"
#include "platform/file.hpp"
#include "platform/paths.hpp"

namespace tt::update {

namespace {

namespace fs = std::filesystem;

// Moves the mod at `path` into `folder`; `path` names the target afterwards,
// also when the move fails, so the caller always knows where to look.
Status moveInto(std::string& path, const std::string& folder) {
  TT_TRY(platform::MakeDirs(folder));
  const std::string from = path;
  path = platform::JoinPath(folder, platform::BaseName(from));
  std::error_code ec;
  // Moving a mod onto itself (backup folder = mods folder) would succeed, and
  // the later removal of the "backup" would then delete the mod.
  if (fs::equivalent(platform::ToPath(from), platform::ToPath(path), ec)) {
    return Fail("rename " + from + " " + path + ": source and target are the same file");
  }
  fs::rename(platform::ToPath(from), platform::ToPath(path), ec);
  if (ec) return Fail("rename " + from + " " + path + ": " + ec.message());
  return {};
}

}  // namespace

Status Backup(const Services& services, installed::Manifest& m) {
  return moveInto(m.Path, services.settings.BackupPath);
}

Status Restore(const Services& services, installed::Manifest& m) {
  return moveInto(m.Path, services.settings.ModPath);
}

}  // namespace tt::update
