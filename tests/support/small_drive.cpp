/*
 * Mounts a size-limited tmpfs for the object's lifetime, so a test can run into a full disk. The
 * constructor reports a refused mount through skip_ instead of throwing, and mounted_ tells the
 * destructor whether there is anything to unmount.
 */
#include "support/small_drive.hpp"

#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#endif

namespace tt::test {

SmallDrive::SmallDrive(std::string path, std::uint64_t bytes) : path_(std::move(path)) {
#ifdef _WIN32
  (void)bytes;
  skip_ = "no small drives to mount on Windows";
#else
  std::error_code ec;
  std::filesystem::create_directories(path_, ec);
  if (ec) {
    skip_ = "can't make " + path_ + ": " + ec.message();
    return;
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    skip_ = "can't mount a small drive at " + path_ + " (needs root): " + std::strerror(errno);
    return;
  }
  // Set only once mount has succeeded; otherwise the destructor would try to detach something this
  // object didn't mount.
  mounted_ = true;
#endif
}

SmallDrive::~SmallDrive() {
#ifndef _WIN32
  // Detached: a file some child still holds open can't keep it mounted.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
#endif
}

std::uint64_t SmallDrive::Free() const {
#ifdef _WIN32
  return 0;
#else
  struct statvfs st {};
  if (::statvfs(path_.c_str(), &st) != 0) return 0;
  // f_bavail counts blocks of f_frsize bytes: 100 blocks of 4096 give 409,600. The cast comes
  // first so the product is worked out in 64 bits.
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
#endif
}

}  // namespace tt::test
