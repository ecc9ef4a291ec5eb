#pragma once
// The two kinds of mod: a folder, or a zip archive, each seen as a ModFS.

#include <cstddef>
#include <string>
#include <string_view>

#include "mod/discovery.hpp"
#include "platform/zip.hpp"

namespace tt::mod {

// The most of "modinfo.json" read from a folder or an archive. Real manifests
// are under a kilobyte; up to 128 are read at once, and an archive's declared
// sizes can't be trusted, so a hostile mods folder must not exhaust memory.
inline constexpr std::size_t kMaxManifestSize = 1024 * 1024;

// Files of a mod folder. A missing file gives
// "open <folder>/<name>: No such file or directory"; anything but a regular
// file (after links) gives "<name>: not a regular file" and is never read
// (a FIFO would block); a file larger than kMaxManifestSize is an error.
class FolderModFS : public ModFS {
 public:
  explicit FolderModFS(std::string folder) : folder_(std::move(folder)) {}
  Result<std::string> ReadFile(std::string_view name) override;

 private:
  std::string folder_;
};

// Entries of an open archive (which must outlive this view). A missing entry
// gives "open <name>: file does not exist"; one larger than
// kMaxManifestSize is an error.
class ZipModFS : public ModFS {
 public:
  explicit ZipModFS(const platform::ZipArchive& archive) : archive_(archive) {}
  Result<std::string> ReadFile(std::string_view name) override;

 private:
  const platform::ZipArchive& archive_;
};

}  // namespace tt::mod
