#pragma once
// Reading zip archives with libzip: only the central directory and the
// entries asked for are read, so a huge archive costs no more than a small one.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tt::platform {

class ZipArchive {
 public:
  // Opens an archive file by UTF-8 path (read-only).
  static Result<ZipArchive> OpenPath(const std::string& path);
  // Opens an archive held in memory; the bytes are kept by the archive.
  static Result<ZipArchive> OpenBytes(std::string bytes);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  // True if an entry named exactly `name` exists.
  bool Has(std::string_view name) const;
  // The size the central directory gives for the first entry named exactly
  // `name` (unchecked: the content may be larger); nullopt when it is missing
  // or has no size.
  std::optional<uint64_t> DeclaredSize(std::string_view name) const;
  // The whole content of the first entry named exactly `name`; a missing
  // entry gives an error whose text is "file does not exist". An entry whose
  // content exceeds `limit` bytes is an error (its declared size is not
  // trusted: reading stops at the limit).
  Result<std::string> ReadEntry(std::string_view name, std::size_t limit = SIZE_MAX) const;
  // Reads every entry once, keeping nothing, so that damaged content (a
  // checksum that does not match, data cut short, a method libzip can't
  // read) is an error: "zip: <entry>: <why>".
  Status ReadEveryEntry() const;

 private:
  struct Impl;
  explicit ZipArchive(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tt::platform
