/*
 * Reads one named file of a mod whole into memory, from a folder or an archive, with the same size
 * limit for both.
 */
#include "mod/mod_fs.hpp"

#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <system_error>

#include "platform/paths.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tt::mod {

namespace {

std::string ErrnoText() { return std::error_code(errno, std::generic_category()).message(); }

}  // namespace

Result<std::string> FolderModFS::ReadFile(std::string_view name) {
  std::string path = platform::JoinPath(folder_, name);
#ifdef _WIN32
  std::error_code ec;
  // A failed status is let through, so that the open below reports the reason.
  if (auto st = std::filesystem::status(platform::ToPath(path), ec); !ec && !std::filesystem::is_regular_file(st)) {
    return Fail(std::string(name) + ": not a regular file");
  }
  std::FILE* raw = ::_wfopen(platform::ToPath(path).c_str(), L"rb");
#else
  // Without blocking: opening a FIFO to read would wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail("open " + path + ": " + ErrnoText());
  struct stat st {};
  // Asked of the open descriptor, not the path, so the file checked is the file read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail(std::string(name) + ": not a regular file");
  }
  std::FILE* raw = ::fdopen(fd, "rb");
  // fdopen takes over the descriptor only when it succeeds.
  if (raw == nullptr) ::close(fd);
#endif
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(raw, &std::fclose);
  if (!f) return Fail("open " + path + ": " + ErrnoText());
  std::string out;
  char buf[65536];
  while (true) {
    std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
    // Checked before the append, so `out` stays within the limit and the subtraction can't wrap.
    // Exactly the limit still passes.
    if (n > kMaxManifestSize - out.size()) {
      return Fail("read " + path + ": larger than " + std::to_string(kMaxManifestSize) + " bytes");
    }
    out.append(buf, n);
    // A short count means the end or an error; ferror below tells which.
    if (n < sizeof buf) break;
  }
  if (std::ferror(f.get())) return Fail("read " + path + ": " + ErrnoText());
  return out;
}

Result<std::string> ZipModFS::ReadFile(std::string_view name) {
  auto r = archive_.ReadEntry(name, kMaxManifestSize);
  if (!r) return FailWrap("open " + std::string(name) + ": ", r.error());
  return r;
}

}  // namespace tt::mod
