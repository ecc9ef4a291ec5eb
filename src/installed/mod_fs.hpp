#pragma once
// The two kinds of mod: a folder, or a zip archive, each seen as a ModFS.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "installed/manifest_decode.hpp"
#include "platform/zip.hpp"

namespace tt::installed {

// Files of a mod folder. A missing file gives
// "open <folder>/<name>: No such file or directory"; anything but a regular
// file (after links) gives "<name>: not a regular file" and is never read
// (a FIFO would block); a file larger than the limit is an error.
class FolderModFS : public ModFS {
 public:
  explicit FolderModFS(std::string folder) : folder_(std::move(folder)) {}
  Result<std::string> ReadFile(std::string_view name, std::size_t limit) override;
  // The size of a regular file (after links).
  std::optional<std::size_t> ClaimedSize(std::string_view name) override;

 private:
  std::string folder_;
};

// Entries of an open archive (which must outlive this view). A missing entry
// gives "open <name>: file does not exist"; one larger than the limit is an
// error.
class ZipModFS : public ModFS {
 public:
  explicit ZipModFS(const platform::ZipArchive& archive) : archive_(archive) {}
  Result<std::string> ReadFile(std::string_view name, std::size_t limit) override;
  // The size the central directory declares.
  std::optional<std::size_t> ClaimedSize(std::string_view name) override;

 private:
  const platform::ZipArchive& archive_;
};

}  // namespace tt::installed
