#include "mod/mod_fs.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "platform/paths.hpp"

namespace tt::mod {

namespace {

std::string ErrnoText() { return std::error_code(errno, std::generic_category()).message(); }

}  // namespace

Result<std::string> FolderModFS::ReadFile(std::string_view name) {
  std::string path = platform::JoinPath(folder_, name);
#ifdef _WIN32
  std::FILE* raw = ::_wfopen(platform::ToPath(path).c_str(), L"rb");
#else
  std::FILE* raw = std::fopen(platform::ToPath(path).c_str(), "rb");
#endif
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(raw, &std::fclose);
  if (!f) return Fail("open " + path + ": " + ErrnoText());
  std::string out;
  char buf[65536];
  while (true) {
    std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
    out.append(buf, n);
    if (n < sizeof buf) break;
  }
  if (std::ferror(f.get())) return Fail("read " + path + ": " + ErrnoText());
  return out;
}

Result<std::string> ZipModFS::ReadFile(std::string_view name) {
  auto r = archive_.ReadEntry(name, kMaxArchivedManifestSize);
  if (!r) return FailWrap("open " + std::string(name) + ": ", r.error());
  return r;
}

}  // namespace tt::mod
