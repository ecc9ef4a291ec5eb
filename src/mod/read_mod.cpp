/*
 * Decides whether an entry is read as a folder or as a zip archive, and hands both kinds to
 * parseModFS.
 */
#include "mod/read_mod.hpp"

#include <filesystem>
#include <system_error>

#include "mod/discovery.hpp"
#include "mod/mod_fs.hpp"
#include "platform/paths.hpp"
#include "platform/zip.hpp"

namespace tt::mod {

Manifest ReadArchiveAt(const std::string& path) {
  auto archive = platform::ZipArchive::OpenPath(path);
  if (!archive) {
    Manifest m;
    m.Path = path;
    m.Error = archive.error();
    return m;
  }
  ZipModFS fs(*archive);
  return parseModFS(fs, path);
}

std::optional<Manifest> ReadModAt(const std::string& path) {
  // With ec, is_directory reports failure instead of throwing; a missing path counts as no folder
  // and goes on to the name test.
  std::error_code ec;
  // Follows links, as the folder listing does.
  if (std::filesystem::is_directory(platform::ToPath(path), ec)) {
    FolderModFS fs(path);
    return parseModFS(fs, path);
  }
  if (!platform::BaseName(path).ends_with(".zip")) return std::nullopt;
  return ReadArchiveAt(path);
}

}  // namespace tt::mod
