#pragma once
// The one rule for what may be a file name: names from outside (a release's
// file name, a journal's entries) are used only when they pass it.

#include <string_view>

namespace tt::platform {

// Whether `name` can be one file name inside a folder on this system, and a
// name of its own: no separator, no NUL byte; on Windows also none of the
// characters Windows refuses, no device name ("con", "NUL .json", "com1"),
// and only UTF-8 (Windows names are UTF-16), and no trailing dot or blank
// (which Windows drops).
bool IsPortableFileName(std::string_view name);

}  // namespace tt::platform
