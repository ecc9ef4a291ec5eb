#pragma once
// The system's text for an errno value, and the errors the program builds
// from one, a full drive told apart.

#include <string>
#include <system_error>

#include "base/error.hpp"

namespace tt::platform {

// The system's text for an errno value ("No such file or directory").
std::string ErrnoText(int err);

// A drive with no room left: "No space left on device", on every system.
// Errors of writes, copies and syncs that ran out of room wrap it, so a
// caller that can make room tells them apart (Is).
extern const Error ErrNoSpace;
// `prefix` followed by the reason for `err` (an errno value), wrapping
// ErrNoSpace when that is the reason.
Error ErrnoError(std::string prefix, int err);
// The same for a std::error_code (on Windows also the system's "disk full").
Error CodeError(std::string prefix, const std::error_code& ec);

}  // namespace tt::platform
