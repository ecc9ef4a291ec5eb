#include "platform/move_entry.hpp"

#include <cstdint>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/copy_file.hpp"
#include "platform/errno_text.hpp"
#include "platform/folders.hpp"
#include "platform/hidden_name.hpp"
#include "platform/paths.hpp"

namespace tt::platform {

namespace fs = std::filesystem;

namespace {

bool crossesDevices(const std::error_code& ec) {
#ifdef _WIN32
  if (ec.value() == ERROR_NOT_SAME_DEVICE) return true;
#endif
  return ec == std::errc::cross_device_link;
}

std::string parent(const std::string& path) { return FromPath(ToPath(path).parent_path()); }

// Bytes of the regular files and number of entries below (and including)
// `path`, links not followed.
struct Tally {
  uintmax_t bytes = 0;
  uintmax_t entries = 0;
  friend bool operator==(const Tally&, const Tally&) = default;
};

Result<Tally> Count(const fs::path& path) {
  Tally t;
  std::error_code ec;
  auto add = [&](const fs::path& p, fs::file_status st) -> Status {
    ++t.entries;
    if (fs::is_regular_file(st)) {
      const uintmax_t size = fs::file_size(p, ec);
      if (ec) return Fail(ec.message());
      t.bytes += size;
    }
    return {};
  };
  const fs::file_status top = fs::symlink_status(path, ec);
  if (ec) return Fail(ec.message());
  TT_TRY(add(path, top));
  if (!fs::is_directory(top)) return t;
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::file_status st = it->symlink_status(ec);
    if (ec) break;
    TT_TRY(add(it->path(), st));
  }
  if (ec) return Fail(ec.message());
  return t;
}

// Syncs every file and folder below (and including) `path`.
Status syncTree(const fs::path& path) {
  std::error_code ec;
  const fs::file_status top = fs::symlink_status(path, ec);
  if (fs::is_regular_file(top)) return SyncFile(FromPath(path));
  if (!fs::is_directory(top)) return {};
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::file_status st = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_regular_file(st) || fs::is_directory(st)) TT_TRY(it->is_directory() ? SyncFolder(FromPath(it->path())) : SyncFile(FromPath(it->path())));
  }
  if (ec) return Fail(ec.message());
  return SyncFolder(FromPath(path));
}

// Copies the entry at `from` (a file, a link or a folder with everything
// below it) to the new `to`, links not followed. Files go through
// CopyFileBytes, so a full drive reads "No space left on device".
Status copyEntries(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(from, ec);
  if (ec) return Fail(CodeError("", ec));
  if (fs::is_symlink(st)) {
    fs::copy_symlink(from, to, ec);
    if (ec) return Fail(CodeError("", ec));
    return {};
  }
  if (!fs::is_directory(st)) return CopyFileBytes(FromPath(from), FromPath(to));
  fs::create_directory(to, from, ec);
  if (ec) return Fail(CodeError("", ec));
  for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    TT_TRY(copyEntries(it->path(), to / it->path().filename()));
  }
  if (ec) return Fail(CodeError("", ec));
  return {};
}

Status copyTree(const fs::path& from, const fs::path& to) {
  TT_TRY(copyEntries(from, to));
  const Tally want = TT_TRY(Count(from));
  const Tally got = TT_TRY(Count(to));
  if (!(want == got)) {
    return Fail("the copy holds " + std::to_string(got.bytes) + " bytes in " + std::to_string(got.entries) +
                " entries, not " + std::to_string(want.bytes) + " in " + std::to_string(want.entries));
  }
  return syncTree(to);
}

}  // namespace

std::string CopyLeftoverPrefix(std::string_view name) { return HiddenPrefix(name, "copy"); }
std::string RemovalLeftoverPrefix(std::string_view name) { return HiddenPrefix(name, "gone"); }

Result<bool> RenameOnOneDrive(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(ToPath(from), ToPath(to), ec);
  if (!ec) return true;
  if (crossesDevices(ec)) return false;
  return Fail(CodeError("rename " + from + " " + to + ": ", ec));
}

Status MoveEntry(const std::string& from, const std::string& to) {
  if (TT_TRY(RenameOnOneDrive(from, to))) return {};
  return MoveByCopy(from, to);
}

Status CopyEntry(const std::string& from, const std::string& to) {
  const std::string copy = JoinPath(parent(to), CopyLeftoverPrefix(BaseName(to)) + RandomSuffix());
  std::error_code ec;
  auto fail = [&](const Error& reason) {
    fs::remove_all(ToPath(copy), ec);
    return Fail(Error::Wrap("copy " + from + " " + to + ": ", reason));
  };
  if (Status st = copyTree(ToPath(from), ToPath(copy)); !st) return fail(st.error());
  fs::rename(ToPath(copy), ToPath(to), ec);
  if (ec) return fail(CodeError("", ec));
  // The whole mod is at `to`: a failed sync can't be undone, and the copy
  // was synced entry by entry.
  (void)SyncFolder(parent(to));
  return {};
}

Status RetireEntry(const std::string& path) {
  const std::string aside = JoinPath(parent(path), RemovalLeftoverPrefix(BaseName(path)) + RandomSuffix());
  std::error_code ec;
  fs::rename(ToPath(path), ToPath(aside), ec);
  if (ec) return Fail(CodeError("rename " + path + " " + aside + ": ", ec));
  // The entry is aside, out of discovery's way, whether or not this holds.
  (void)SyncFolder(parent(path));
  // A removal that stops half-way leaves only a hidden leftover.
  fs::remove_all(ToPath(aside), ec);
  return {};
}

Status MoveByCopy(const std::string& from, const std::string& to) {
  TT_TRY(CopyEntry(from, to));
  // From here on the whole mod is at `to`; the original may go.
  if (Status gone = RetireEntry(from); !gone) {
    std::error_code ec;
    fs::remove_all(ToPath(to), ec);
    return gone;
  }
  return {};
}

}  // namespace tt::platform
