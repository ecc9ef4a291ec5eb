/*
 * Turns system error codes into errors that start with the caller's prefix, wrapping ErrNoSpace
 * when the drive is full and otherwise appending the plain reason.
 */
#include "platform/errno_text.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tt::platform {

std::string ErrnoText(int err) { return std::generic_category().message(err); }

const Error ErrNoSpace(ErrnoText(ENOSPC));

Error ErrnoError(std::string prefix, int err) {
  if (err == ENOSPC) return Error::Wrap(std::move(prefix), ErrNoSpace);
  return Error(std::move(prefix) + ErrnoText(err));
}

Error CodeError(std::string prefix, const std::error_code& ec) {
  bool full = ec == std::errc::no_space_on_device;
#ifdef _WIN32
  // Tested by value, so both codes count even where the library doesn't map them to
  // no_space_on_device.
  full = full || (ec.category() == std::system_category() &&
                  (ec.value() == ERROR_DISK_FULL || ec.value() == ERROR_HANDLE_DISK_FULL));
#endif
  if (full) return Error::Wrap(std::move(prefix), ErrNoSpace);
  return Error(std::move(prefix) + ec.message());
}

}  // namespace tt::platform
