/*
 * Asks the system for the pair of numbers that identifies an entry, opening the entry on Windows
 * and using lstat elsewhere.
 */
#include "platform/entry_id.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cerrno>

#include "platform/file.hpp"
#include "platform/paths.hpp"

namespace tt::platform {

Result<EntryId> IdOf(const std::string& path) {
#ifdef _WIN32
  // Backup semantics let a folder be opened too, and the reparse flag opens a link itself, as
  // lstat does.
  const HANDLE h = ::CreateFileW(ToPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return Fail("stat " + path + ": " + std::system_category().message(static_cast<int>(::GetLastError())));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
  // Taken before CloseHandle, which may change it.
  const DWORD err = ::GetLastError();
  ::CloseHandle(h);
  if (!ok) return Fail("stat " + path + ": " + std::system_category().message(static_cast<int>(err)));
  // Widened before the shift, which a 32-bit value can't take: high 1 and low 2 give 0x100000002.
  return EntryId{info.dwVolumeSerialNumber,
                 (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
#else
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Fail("stat " + path + ": " + ErrnoText(errno));
  return EntryId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
#endif
}

}  // namespace tt::platform
