#pragma once
// Paths are kept as UTF-8 text inside the program; these convert at the edge
// to std::filesystem::path and back, and find the platform's folders.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tt::platform {

// Never throw: on Windows bytes that aren't UTF-8 (and lone surrogates the
// other way) become U+FFFD.
std::filesystem::path ToPath(std::string_view utf8);
std::string FromPath(const std::filesystem::path& path);

// Joins with the platform separator (a.k.a. filepath.Join without cleaning).
std::string JoinPath(std::string_view a, std::string_view b);

// Last element of a path ("mods/bar.zip" -> "bar.zip"); trailing separators
// are ignored.
std::string BaseName(std::string_view path);

// The platform's temporary folder: $TMPDIR when set and not empty, else /tmp
// (on Windows the user's temp folder).
std::string TempDir();

}  // namespace tt::platform
