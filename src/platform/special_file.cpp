/*
 * Tells devices, pipes and the like from regular files and folders, and writes content into an
 * existing path through a descriptor.
 */
#include "platform/special_file.hpp"

#include <cerrno>

#include "platform/errno_text.hpp"
#include "platform/file_descriptor.hpp"

namespace tt::platform {

bool IsSpecialFile(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  // Asked of the system, which also knows where /dev/stdout leads.
  struct stat st {};
  // A path that can't be examined, such as a missing one, counts as not special.
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
#endif
}

Status WriteInto(const std::string& path, std::string_view content) {
  const int fd = OpenFd(path, O_WRONLY, 0);
  if (fd < 0) return Fail("open " + path + ": " + ErrnoText(errno));
  while (!content.empty()) {
    const long long n = WriteFd(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, since closing may change errno.
      const int err = errno;
      CloseFd(fd);
      return Fail("write " + path + ": " + ErrnoText(err));
    }
    // A write may take only part of the content; the loop goes on with the rest.
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  if (CloseFd(fd) != 0) return Fail("write " + path + ": " + ErrnoText(errno));
  return {};
}

}  // namespace tt::platform
