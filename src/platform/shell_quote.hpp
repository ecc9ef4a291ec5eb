#pragma once
// A word of a command line shown to the user for copying into the
// platform's shell.

#include <string>
#include <string_view>

namespace tt::platform {

// `word` as is when the shell takes it as one word with nothing expanded,
// else quoted: in single quotes on POSIX shells, in double quotes for the
// Windows console (where paths hold no double quote).
std::string ShellQuoted(std::string_view word);

}  // namespace tt::platform
