#include "installed/mod_fs.hpp"

#include "platform/file.hpp"
#include "platform/paths.hpp"

namespace tt::installed {

Result<std::string> FolderModFS::ReadFile(std::string_view name) {
  auto r = platform::ReadWholeFile(platform::JoinPath(folder_, name), kMaxManifestSize, {.regular_only = true});
  if (!r && Is(r.error(), platform::ErrNotRegularFile)) return FailWrap(std::string(name) + ": ", platform::ErrNotRegularFile);
  return r;
}

Result<std::string> ZipModFS::ReadFile(std::string_view name) {
  auto r = archive_.ReadEntry(name, kMaxManifestSize);
  if (!r) return FailWrap("open " + std::string(name) + ": ", r.error());
  return r;
}

}  // namespace tt::installed
