#pragma once
// Where the running program lives, and swapping it for a newer file.

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tt::platform {

// The program's file name in a release archive: a Linux build must never
// install a Windows program, nor the reverse.
#ifdef _WIN32
inline constexpr std::string_view kProgramFileName = "Tanglethorne.exe";
#else
inline constexpr std::string_view kProgramFileName = "Tanglethorne";
#endif

// Absolute path of the running executable with symbolic links resolved
// (/proc/self/exe; GetModuleFileNameW on Windows).
Result<std::string> ExecutablePath();

// Puts the file `replacement` in place of the executable at `executable`
// (both in the same folder), which may be the one running. On POSIX a rename
// onto it. On Windows, where a running executable can't be overwritten but
// can be renamed, it is first moved aside to "<executable>.old" (moved back
// if the second step fails) and removed by CleanUpReplacedExecutable on a
// later start.
Status ReplaceExecutable(const std::string& replacement, const std::string& executable);

// Removes what an earlier ReplaceExecutable left beside the running
// executable, if anything; quiet on every failure (the old one may still be
// running and is then removed next time). Nothing to do on POSIX.
void CleanUpReplacedExecutable();

}  // namespace tt::platform
