#include "platform/ownership.hpp"

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <io.h>
#else
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/errno_text.hpp"
#include "platform/paths.hpp"

namespace tt::platform {

namespace {

#ifdef _WIN32

std::string systemText(DWORD err) { return std::system_category().message(static_cast<int>(err)); }

// The token's user and default owner: a file either made is this user's.
class OwnSids {
 public:
  OwnSids() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    user_ = query(token, TokenUser);
    owner_ = query(token, TokenOwner);
    ::CloseHandle(token);
  }
  bool Holds(PSID sid) const {
    auto is = [&](const std::vector<unsigned char>& buf, bool owner) {
      if (buf.empty()) return false;
      PSID mine = owner ? reinterpret_cast<const TOKEN_OWNER*>(buf.data())->Owner
                        : reinterpret_cast<const TOKEN_USER*>(buf.data())->User.Sid;
      return ::EqualSid(sid, mine) != 0;
    };
    return is(user_, false) || is(owner_, true);
  }

 private:
  static std::vector<unsigned char> query(HANDLE token, TOKEN_INFORMATION_CLASS what) {
    DWORD size = 0;
    ::GetTokenInformation(token, what, nullptr, 0, &size);
    std::vector<unsigned char> buf(size);
    if (size == 0 || !::GetTokenInformation(token, what, buf.data(), size, &size)) buf.clear();
    return buf;
  }
  std::vector<unsigned char> user_, owner_;
};

// Whether the object open at `h` is owned by this user; "" when it is, the
// reason otherwise.
std::optional<std::string> whyNotOwned(HANDLE h) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  const DWORD rc = ::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                     nullptr, &sd);
  if (rc != ERROR_SUCCESS) return "can't be examined: " + systemText(rc);
  static const OwnSids mine;
  const bool own = owner != nullptr && mine.Holds(owner);
  ::LocalFree(sd);
  if (!own) return "belongs to another user";
  return std::nullopt;
}

HANDLE openForQuery(const std::string& path, bool reparsePointItself) {
  return ::CreateFileW(ToPath(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (reparsePointItself ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
}

#else

// Whether a user other than this one belongs to group `gid`: listed as a
// member, or with it as the primary group. A group that can't be looked up
// counts as shared.
bool lookUpGroup(gid_t gid, std::string& name) {
  const uid_t me = ::geteuid();
  std::vector<char> buf(1 << 16);
  struct passwd pw {}, *pwp = nullptr;
  std::string myName;
  if (::getpwuid_r(me, &pw, buf.data(), buf.size(), &pwp) == 0 && pwp != nullptr) myName = pw.pw_name;
  struct group gr {}, *grp = nullptr;
  if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &grp) != 0 || grp == nullptr) {
    name = std::to_string(gid);
    return true;
  }
  name = gr.gr_name;
  for (char** m = gr.gr_mem; m != nullptr && *m != nullptr; ++m) {
    if (myName.empty() || myName != *m) return true;
  }
  bool others = false;
  ::setpwent();
  for (;;) {
    struct passwd* found = nullptr;
    if (::getpwent_r(&pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) break;
    if (pw.pw_gid == gid && pw.pw_uid != me) {
      others = true;
      break;
    }
  }
  ::endpwent();
  return others;
}

// lookUpGroup once per group and run: the user list may be long (a directory
// service), and every replacement asks.
bool groupHasOthers(gid_t gid, std::string& name) {
  static std::mutex mu;
  static std::map<gid_t, std::pair<bool, std::string>> known;
  std::lock_guard lock(mu);
  auto it = known.find(gid);
  if (it == known.end()) {
    std::string found;
    const bool others = lookUpGroup(gid, found);
    it = known.emplace(gid, std::make_pair(others, found)).first;
  }
  name = it->second.second;
  return it->second.first;
}

#endif

}  // namespace

std::optional<std::string> WhyNotOwnFile(int fd) {
#ifdef _WIN32
  const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) return "can't be examined: " + ErrnoText(EBADF);
  return whyNotOwned(h);
#else
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "can't be examined: " + ErrnoText(errno);
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "can be written by other users";
  return std::nullopt;
#endif
}

std::optional<std::string> WhyNotOwnFolder(const std::string& dir) {
#ifdef _WIN32
  HANDLE h = openForQuery(dir, true);
  if (h == INVALID_HANDLE_VALUE) return "can't be examined: " + systemText(::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) {
    const DWORD err = ::GetLastError();
    ::CloseHandle(h);
    return "can't be examined: " + systemText(err);
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    const std::optional<std::string> link = whyNotOwned(h);
    ::CloseHandle(h);
    if (link) return *link == "belongs to another user" ? "is a link that belongs to another user" : *link;
    h = openForQuery(dir, false);
    if (h == INVALID_HANDLE_VALUE) return "can't be examined: " + systemText(::GetLastError());
    if (!::GetFileInformationByHandle(h, &info)) {
      const DWORD err = ::GetLastError();
      ::CloseHandle(h);
      return "can't be examined: " + systemText(err);
    }
  }
  std::optional<std::string> why;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) why = "is not a folder";
  else why = whyNotOwned(h);
  ::CloseHandle(h);
  return why;
#else
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return "can't be examined: " + ErrnoText(errno);
  if (S_ISLNK(st.st_mode)) {
    if (st.st_uid != ::geteuid()) return "is a link that belongs to another user";
    if (::stat(dir.c_str(), &st) != 0) return "can't be examined: " + ErrnoText(errno);
  }
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  if ((st.st_mode & S_IWOTH) != 0) return "can be written by other users";
  if ((st.st_mode & S_IWGRP) != 0) {
    std::string group;
    if (groupHasOthers(st.st_gid, group)) {
      return "can be written by the group " + group + ", which other users belong to";
    }
  }
  return std::nullopt;
#endif
}

}  // namespace tt::platform
