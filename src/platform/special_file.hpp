#pragma once
// Devices and FIFOs given where a file is expected (an export to /dev/stdout):
// found out, and written into as they are.

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tt::platform {

// True when `path` leads (after links) to something that is neither a
// regular file nor a folder: a device, a FIFO, a terminal. POSIX only; false
// on Windows.
bool IsSpecialFile(const std::string& path);

// Writes `content` into the existing file at `path` as it is, without
// replacing it: for devices and FIFOs. Errors read "open <path>: <reason>"
// and "write <path>: <reason>".
Status WriteInto(const std::string& path, std::string_view content);

}  // namespace tt::platform
