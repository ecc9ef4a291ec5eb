#include "mod/page_cache.hpp"

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/file_names.hpp"
#include "platform/paths.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <vector>
#else
#include <process.h>
#include <windows.h>

#include <atomic>
#endif

namespace fs = std::filesystem;

namespace tt::mod {

namespace {

// The pending-write count is heap-allocated and never freed: a write may
// still be running while the process exits, and it must not touch an object
// whose destructor has already run.
struct PendingWrites {
  std::mutex mu;
  std::condition_variable done;
  int count = 0;
};
PendingWrites& Pending() {
  static auto* pending = new PendingWrites;
  return *pending;
}

#ifndef _WIN32
// The parents as other programs would make them; the folder itself is ours alone.
bool MakeDirs(const fs::path& dir) {
  fs::path prefix;
  fs::path last = dir.has_filename() ? dir : dir.parent_path();
  for (const fs::path& part : last) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), prefix == last ? 0700 : 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Why `dir` (which exists) must not be used, or "" when it may.
const char* RefusalOf(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "can be written by other users";
  return "";
}

void SayRefusedOnce(const std::string& dir, const char* why) {
  static std::mutex mu;
  static auto* said = new std::set<std::string>;  // never freed: cache writes may outlive exit
  std::lock_guard lock(mu);
  if (!said->insert(dir).second) return;
  std::fprintf(stderr, "Not using the page cache: %s %s\n", dir.c_str(), why);
}
#endif

}  // namespace

std::optional<std::string> CacheFilePath(std::string_view cacheDir, std::string_view modID) {
  if (!platform::IsFileName(modID)) return std::nullopt;
  // The ".json" suffix keeps the name from ever being "." or "..".
  return platform::JoinPath(cacheDir, std::string(modID) + ".json");
}

bool CacheDirUsable(const std::string& cacheDir) {
#ifdef _WIN32
  (void)cacheDir;  // the per-user temporary folder is the user's own
  return true;
#else
  struct stat st {};
  if (::lstat(cacheDir.c_str(), &st) != 0) return errno == ENOENT;
  const char* why = RefusalOf(st);
  if (*why == '\0') return true;
  SayRefusedOnce(cacheDir, why);
  return false;
#endif
}

std::optional<APIResponse> readCache(const std::string& path, fs::file_time_type now) {
  std::string body;
#ifndef _WIN32
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  fs::file_time_type mtime = std::chrono::file_clock::from_sys(
      std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::duration_cast<std::chrono::nanoseconds>(since)));
  // A date to come would keep a planted page fresh for ever.
  if (mtime > now || now - mtime > kCacheMaxAge) return std::nullopt;
  body.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    body.append(buf, static_cast<std::size_t>(n));
  }
#else
  std::error_code ec;
  fs::path p = platform::ToPath(path);
  if (!fs::is_regular_file(fs::symlink_status(p, ec))) return std::nullopt;
  fs::file_time_type mtime = fs::last_write_time(p, ec);
  if (ec || mtime > now || now - mtime > kCacheMaxAge) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  body = std::move(text).str();
#endif
  auto doc = DecodeAPIResponse(body);
  if (!doc) return std::nullopt;
  return std::move(*doc);
}

bool writeCache(const std::string& cacheDir, const std::string& path, std::string_view body) {
  fs::path dir = platform::ToPath(cacheDir);
  fs::path target = platform::ToPath(path);
#ifndef _WIN32
  if (!MakeDirs(dir) || !CacheDirUsable(cacheDir)) return false;
  std::string tmpl = platform::FromPath(dir / ("." + platform::FromPath(target.filename()) + ".tmp-XXXXXX"));
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0644) == 0;
  for (std::size_t off = 0; ok && off < body.size();) {
    ssize_t n = ::write(fd, body.data() + off, body.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else off += static_cast<std::size_t>(n);
  }
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(name.data(), target.c_str()) == 0;
  if (!ok) ::unlink(name.data());
  return ok;
#else
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return false;
  static std::atomic<unsigned> counter{0};
  std::string tmpName = ".";
  tmpName += platform::FromPath(target.filename());
  tmpName += ".tmp-";
  tmpName += std::to_string(GetCurrentThreadId());
  tmpName += "-";
  tmpName += std::to_string(counter++);
  fs::path tmp = dir / platform::ToPath(tmpName);
  bool ok;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    out.close();
    ok = static_cast<bool>(out);
  }
  if (ok) fs::rename(tmp, target, ec);
  if (!ok || ec) {
    fs::remove(tmp, ec);
    return false;
  }
  return true;
#endif
}

void WriteCacheInBackground(std::string cacheDir, std::string path, std::string body) {
  PendingWrites& pending = Pending();
  {
    std::lock_guard lock(pending.mu);
    ++pending.count;
  }
  // Detached, owning copies of all it touches: exit never waits for a cache
  // write, and an interrupted one leaves at most a stray temporary file.
  auto job = [&pending, cacheDir = std::move(cacheDir), path = std::move(path), body = std::move(body)] {
    writeCache(cacheDir, path, body);
    std::lock_guard lock(pending.mu);
    if (--pending.count == 0) pending.done.notify_all();
  };
#ifdef _WIN32
  // A native thread: mingw-w64's winpthreads crashes or hangs now and then
  // when detached threads end while other threads are created and joined
  // (the listing's workers).
  auto* owned = new decltype(job)(std::move(job));
  uintptr_t thread = _beginthreadex(
      nullptr, 0,
      [](void* arg) -> unsigned {
        std::unique_ptr<decltype(job)> run(static_cast<decltype(job)*>(arg));
        (*run)();
        return 0;
      },
      owned, 0, nullptr);
  if (thread != 0) {
    CloseHandle(reinterpret_cast<HANDLE>(thread));
  } else {
    std::unique_ptr<decltype(job)> run(owned);  // no thread to be had: do it here
    (*run)();
  }
#else
  auto shared = std::make_shared<decltype(job)>(std::move(job));
  try {
    std::thread([shared] { (*shared)(); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the write is small, do it here.
    (*shared)();
  }
#endif
}

void WaitForCacheWrites() {
  PendingWrites& pending = Pending();
  std::unique_lock lock(pending.mu);
  pending.done.wait(lock, [&] { return pending.count == 0; });
}

}  // namespace tt::mod
