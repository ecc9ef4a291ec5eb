#pragma once
// Names from outside (mod ids, release file names) that become the name of
// one file in a folder of ours.

#include <string_view>

namespace tt::platform {

// Whether `name` can be the name of a file directly in a folder on this
// platform: no "/" and no NUL byte; on Windows also none of \ : * ? " < > |
// nor a control character, valid UTF-8 (the names are UTF-16 there), and not
// a device name such as "con", "NUL.txt" or "com1.zip" (Windows ignores case,
// everything from the first dot, and blanks before it). A ':' would make
// NTFS open a stream of another file. "" is a valid name here; "." and ".."
// are the caller's to refuse.
bool IsFileName(std::string_view name);

}  // namespace tt::platform
