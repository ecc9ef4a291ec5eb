#include "installed/mod_fs.hpp"

#include "platform/file.hpp"
#include "platform/paths.hpp"

namespace tt::installed {

Result<std::string> FolderModFS::ReadFile(std::string_view name) {
  return platform::ReadWholeFile(platform::JoinPath(folder_, name));
}

Result<std::string> ZipModFS::ReadFile(std::string_view name) {
  auto r = archive_.ReadEntry(name, kMaxArchivedManifestSize);
  if (!r) return FailWrap("open " + std::string(name) + ": ", r.error());
  return r;
}

}  // namespace tt::installed
