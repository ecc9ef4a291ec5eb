#include "platform/private_folder.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/paths.hpp"

namespace tt::platform {

namespace fs = std::filesystem;

std::optional<std::string> WhyNotPrivateFolder(const std::string& dir) {
#ifdef _WIN32
  (void)dir;
  return std::nullopt;
#else
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::string();
  }
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "can be written by other users";
  return std::nullopt;
#endif
}

std::optional<std::string> WhyNotFollowLinks(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return std::nullopt;
#else
  std::error_code ec;
  const fs::path whole = fs::absolute(ToPath(path), ec);
  if (ec) return std::nullopt;
  // Walked element by element as the kernel walks it, links replaced by
  // where they lead.
  const fs::path rest = whole.relative_path();
  std::vector<fs::path> todo(rest.begin(), rest.end());
  std::reverse(todo.begin(), todo.end());
  fs::path at = whole.root_path();
  for (int links = 0; !todo.empty();) {
    const fs::path part = todo.back();
    todo.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      at = at.parent_path();
      continue;
    }
    const fs::path next = at / part;
    struct stat link {};
    if (::lstat(next.c_str(), &link) != 0) return std::nullopt;  // nothing further to follow
    if (!S_ISLNK(link.st_mode)) {
      at = next;
      continue;
    }
    struct stat folder {};
    if (::stat(at.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0 &&
        link.st_uid != ::geteuid() && link.st_uid != folder.st_uid)
      return FromPath(next) + " is a link another user made in the shared folder " + FromPath(at);
    if (++links > 40) return std::nullopt;  // the open itself fails on the loop
    const fs::path to = fs::read_symlink(next, ec);
    if (ec) return std::nullopt;
    const fs::path more = to.relative_path();
    std::vector<fs::path> parts(more.begin(), more.end());
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.push_back(*it);
    if (to.is_absolute()) at = to.root_path();
  }
  return std::nullopt;
#endif
}

}  // namespace tt::platform
