#pragma once
// The page cache: one file per mod id in CacheDir holding the database's
// response body exactly as received, trusted for 15 minutes.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/byte_budget.hpp"
#include "moddb/mod_page.hpp"

namespace tt::moddb {

// A cache file older than this is stale; exactly this old is still fresh.
inline constexpr std::chrono::seconds kCacheMaxAge{900};

// cacheDir joined with modID + ".json" (the empty id gives ".json"). None
// when the id holds a path separator, a NUL byte or anything else that can't
// be part of a file name on this platform (on Windows also a device name
// such as "con", or bytes that aren't UTF-8), so a file never lies outside
// cacheDir and two ids never share one.
std::optional<std::string> CacheFilePath(std::string_view cacheDir, std::string_view modID);

// Whether the cache folder may be read and written. A missing one is fine
// (WriteCache makes it). On POSIX an existing one must be a real folder (not
// a link), owned by this user and writable by nobody else: anyone else who
// can put pages there chooses the files we install. A refused folder is
// named once per run, in one line on standard error.
bool CacheDirUsable(const std::string& cacheDir);

// Real pages are under 1 MiB; a larger answer is an error for that mod, not
// a reason to fill the memory.
inline constexpr std::size_t kMaxPageBytes = 64u << 20;

// The page in `path` as DecodeReadMembers gives it, or none when the file is
// missing, not a regular file (links are not followed, a FIFO is never
// waited on), older than kCacheMaxAge at `now` or dated after `now` (by
// modification time), larger than kMaxPageBytes, unreadable or doesn't
// decode. Never an error: a bad cache only means a fetch.
// With `decoding`, the file's size is taken from that budget before it is
// read and given back once it is decoded.
std::optional<ModPage> ReadCache(const std::string& path,
                                 std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now(),
                                 base::ByteBudget* decoding = nullptr);

// Creates cacheDir (0700; missing parents 0755) and replaces `path` with
// `body` (0644) through a temporary file in cacheDir renamed into place, so a
// reader never sees a torn file. Writes nothing unless CacheDirUsable.
// Returns false on any failure; the temporary is removed.
bool WriteCache(const std::string& cacheDir, const std::string& path, std::string_view body);

}  // namespace tt::moddb
