/*
 * Finds the running program's path and swaps its file by renaming, with one set of functions for
 * Windows and one for POSIX. On Windows ReplaceExecutable and CleanUpReplacedExecutable share only
 * the name from asideName, which is how a later run finds the file to remove.
 */
#include "platform/self_path.hpp"

#include <filesystem>
#include <system_error>

#include "platform/paths.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tt::platform {

namespace {

// Moves without copying, so both paths must be on one file system.
Status Rename(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(ToPath(from), ToPath(to), ec);
  if (ec) return Fail("rename " + from + " " + to + ": " + ec.message());
  return {};
}

#ifdef _WIN32
std::string asideName(const std::string& executable) { return executable + ".old"; }
#endif

}  // namespace

#ifdef _WIN32

Result<std::string> ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return Fail("GetModuleFileNameW: error " + std::to_string(GetLastError()));
    // A result equal to the buffer size means the path was cut, so the buffer doubles and the call
    // is repeated.
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(buf.size() * 2);
  }
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::canonical(std::filesystem::path(buf), ec);
  // A path that can't be resolved is still usable, so it is given as the system reported it.
  if (ec) return FromPath(std::filesystem::path(buf));
  return FromPath(resolved);
}

Status ReplaceExecutable(const std::string& replacement, const std::string& executable) {
  const std::string aside = asideName(executable);
  std::error_code ec;
  std::filesystem::remove(ToPath(aside), ec);  // a leftover from a run that could not clean up
  // If this fails, the executable is still in place; once it succeeds, nothing has that name until
  // the next rename.
  TT_TRY(Rename(executable, aside));
  Status placed = Rename(replacement, executable);
  if (!placed) {
    // Only an attempt to put the old one back: the failure to report is the first.
    (void)Rename(aside, executable);
    return placed;
  }
  return {};
}

void CleanUpReplacedExecutable() {
  Result<std::string> exe = ExecutablePath();
  if (!exe) return;
  std::error_code ec;
  std::filesystem::remove(ToPath(asideName(*exe)), ec);
}

#else

Result<std::string> ExecutablePath() {
  std::error_code ec;
  // Linux adds " (deleted)" to this link's text once the file is replaced, so ask for the path
  // before ReplaceExecutable.
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Fail("readlink /proc/self/exe: " + ec.message());
  return FromPath(p);
}

Status ReplaceExecutable(const std::string& replacement, const std::string& executable) {
  return Rename(replacement, executable);
}

void CleanUpReplacedExecutable() {}

#endif

}  // namespace tt::platform
