#pragma once
// Which file or folder a path names, so that a step can tell the entry it
// left somewhere from another one put there meanwhile.

#include <cstdint>
#include <string>

#include "base/error.hpp"

namespace tt::platform {

// The drive and the file's number on it (device and inode; on Windows the
// volume serial number and the file index). A move within a drive keeps it.
struct EntryId {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  friend bool operator==(const EntryId&, const EntryId&) = default;
};

// The id of the entry at `path` itself (a link is not followed). Errors read
// "stat <path>: <reason>".
Result<EntryId> IdOf(const std::string& path);

}  // namespace tt::platform
