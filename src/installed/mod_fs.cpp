/*
 * Gives ParseModFS one way to read a mod, whether it is a folder on disk or an open zip archive.
 * Each class offers a size lookup that reads no content and a read with a byte limit; the size is
 * a hint, and the limit is what bounds the read.
 */
#include "installed/mod_fs.hpp"

#include <algorithm>
#include <filesystem>

#include "platform/input_file.hpp"
#include "platform/paths.hpp"

namespace tt::installed {

Result<std::string> FolderModFS::ReadFile(std::string_view name, std::size_t limit) {
  auto r = platform::ReadWholeFile(platform::JoinPath(folder_, name), limit, {.RegularOnly = true});
  // This one error is worded anew with the bare file name; the others pass through as they came.
  if (!r && Is(r.error(), platform::ErrNotRegularFile)) return FailWrap(std::string(name) + ": ", platform::ErrNotRegularFile);
  return r;
}

std::optional<std::size_t> FolderModFS::ClaimedSize(std::string_view name) {
  std::error_code ec;
  // file_size only stats: a FIFO is never opened.
  const std::uintmax_t size = std::filesystem::file_size(platform::ToPath(platform::JoinPath(folder_, name)), ec);
  if (ec) return std::nullopt;
  // Clamps instead of wrapping: with a 32-bit size_t, 5 GiB would otherwise turn into 1 GiB.
  return static_cast<std::size_t>(std::min<std::uintmax_t>(size, SIZE_MAX));
}

Result<std::string> ZipModFS::ReadFile(std::string_view name, std::size_t limit) {
  auto r = archive_.ReadEntry(name, limit);
  if (!r) return FailWrap("open " + std::string(name) + ": ", r.error());
  return r;
}

std::optional<std::size_t> ZipModFS::ClaimedSize(std::string_view name) {
  std::optional<uint64_t> size = archive_.DeclaredSize(name);
  if (!size) return std::nullopt;
  return static_cast<std::size_t>(std::min<uint64_t>(*size, SIZE_MAX));
}

}  // namespace tt::installed
