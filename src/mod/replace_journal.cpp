/*
 * Keeps a small text record on disk of a mod replacement in progress, so that one cut off halfway
 * can be found later. Begin creates the backup folder, gathers the names involved, writes the
 * record through FormatJournal and WriteNew, and remembers its path; Finish deletes it.
 * ListUnfinishedReplacements scans the same folder and reads each journal through ReadJournal and
 * ParseJournal. Begin has to succeed before the mod is moved, and Finish belongs at the end, since
 * a journal still in the folder is what marks a replacement as unfinished.
 */
#include "mod/replace_journal.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include "mod/stored_name.hpp"
#include "platform/durable.hpp"
#include "platform/hidden_name.hpp"
#include "platform/make_folders.hpp"
#include "platform/paths.hpp"

namespace tt::mod {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFirstLine = "tanglethorne replacement 1";
constexpr std::string_view kPrefix = ".tanglethorne-replace-";
constexpr std::string_view kSuffix = ".journal";

// Each field takes one line, so a line break inside a name would split it. "%" is escaped too, so
// that Unescape can tell an escape from plain text: "a%b" is stored as "a%25b".
std::string Escape(std::string_view v) {
  std::string out;
  for (char c : v) {
    if (c == '%') out += "%25";
    else if (c == '\n') out += "%0A";
    else if (c == '\r') out += "%0D";
    else out += c;
  }
  return out;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

Result<std::string> Unescape(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '%') {
      out += v[i];
      continue;
    }
    // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 fails, while "%41" with
    // size 3 goes on.
    if (i + 2 >= v.size()) return Fail("broken escape");
    const int hi = Hex(v[i + 1]), lo = Hex(v[i + 2]);
    if (hi < 0 || lo < 0) return Fail("broken escape");
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::string ErrnoText(int err) { return std::generic_category().message(err); }

// Writes and syncs a new file; false when the name is taken. A file that
// could not be written whole is removed.
Result<bool> WriteNew(const std::string& path, const std::string& text) {
#ifdef _WIN32
  const int fd = ::_wopen(platform::ToPath(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
#endif
  // The exclusive open tests for a taken name and creates the file in one step, so an existing
  // journal is never overwritten. Begin answers false by trying another name.
  if (fd < 0 && errno == EEXIST) return false;
  if (fd < 0) return Fail("open " + path + ": " + ErrnoText(errno));
  std::string_view rest = text;
  Status st;
  // One call may write only part of the data, so rest shrinks by what was taken until it is empty.
  // An interrupted call is repeated with nothing removed.
  while (st && !rest.empty()) {
#ifdef _WIN32
    const int n = ::_write(fd, rest.data(), static_cast<unsigned>(rest.size()));
#else
    const ssize_t n = ::write(fd, rest.data(), rest.size());
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) st = Fail("write " + path + ": " + ErrnoText(errno));
    else rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (st) st = platform::SyncFd(fd, path);
#ifdef _WIN32
  const int closed = ::_close(fd);
#else
  const int closed = ::close(fd);
#endif
  if (st && closed != 0) st = Fail("close " + path + ": " + ErrnoText(errno));
  if (!st) {
    std::error_code ec;
    fs::remove(platform::ToPath(path), ec);
    return std::unexpected(st.error());
  }
  return true;
}

// Makes the recorded folder independent of the working directory, which may differ when the
// journal is read back. If the path can't be resolved, it is kept as given.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  const fs::path abs = fs::absolute(platform::ToPath(path), ec);
  return ec ? path : platform::FromPath(abs.lexically_normal());
}

}  // namespace

Result<JournalRecord> ReadJournal(const std::string& path) {
  // A journal is a few hundred bytes; a large file is not one.
  constexpr std::size_t kMaxJournal = 64 * 1024;
#ifdef _WIN32
  const int fd = ::_wopen(platform::ToPath(path).c_str(), _O_RDONLY | _O_BINARY);
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
  if (fd < 0) return Fail("open " + path + ": " + ErrnoText(errno));
  std::string text;
  char buf[4096];
  int err = 0;
  // Overshoots the limit by at most one buffer, enough for the size test below to reject a large
  // file without loading it whole.
  while (text.size() <= kMaxJournal) {
#ifdef _WIN32
    const int n = ::_read(fd, buf, sizeof buf);
#else
    const ssize_t n = ::read(fd, buf, sizeof buf);
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
#ifdef _WIN32
  ::_close(fd);
#else
  ::close(fd);
#endif
  if (err != 0) return Fail("read " + path + ": " + ErrnoText(err));
  if (text.size() > kMaxJournal) return Fail("read " + path + ": not a replacement journal");
  Result<JournalRecord> r = ParseJournal(text);
  if (!r) return FailWrap("read " + path + ": ", r.error());
  r->JournalPath = path;
  return r;
}

std::string FormatJournal(const JournalRecord& r) {
  std::string out(kFirstLine);
  out += "\n";
  auto line = [&](std::string_view key, std::string_view value) {
    out += std::string(key) + " " + Escape(value) + "\n";
  };
  line("mods", r.ModsFolder);
  line("name", r.Name);
  line("mod", r.Mod);
  line("new", r.NewName);
  line("new-existed", r.NewExisted ? "1" : "0");
  line("part", r.PartPrefix);
  // Written last, so finding it shows that the lines before it are all there.
  out += "end\n";
  return out;
}

// Accepts a journal cut short: the fields read so far are returned, and Complete is set only on
// reaching "end". Unknown keys are ignored, a repeated key takes its last value, and nothing after
// "end" is read.
Result<JournalRecord> ParseJournal(const std::string& text) {
  JournalRecord r;
  std::string_view rest = text;
  bool first = true;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) break;  // a last line cut short
    const std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl + 1);
    if (first) {
      if (line != kFirstLine) return Fail("not a replacement journal");
      first = false;
      continue;
    }
    if (line == "end") {
      r.Complete = true;
      break;
    }
    const std::size_t sp = line.find(' ');
    const std::string_view key = line.substr(0, sp);
    const std::string value = sp == std::string_view::npos ? "" : TT_TRY(Unescape(line.substr(sp + 1)));
    if (key == "mods") r.ModsFolder = value;
    else if (key == "name") r.Name = value;
    else if (key == "mod") r.Mod = value;
    else if (key == "new") r.NewName = value;
    else if (key == "new-existed") r.NewExisted = value == "1";
    else if (key == "part") r.PartPrefix = value;
  }
  // Only the first line may be missing from a journal cut short.
  if (first && !text.empty() && !std::string_view(kFirstLine).starts_with(text)) {
    return Fail("not a replacement journal");
  }
  if (r.Complete && (r.ModsFolder.empty() || r.Name.empty())) return Fail("journal without a mod");
  return r;
}

Result<std::vector<JournalRecord>> ListUnfinishedReplacements(const std::string& backupFolder) {
  std::vector<JournalRecord> out;
  std::error_code ec;
  fs::directory_iterator it(platform::ToPath(backupFolder), ec);
  // A missing backup folder holds no journals, so the list is empty rather than an error. Other
  // failures skip the loop and are reported after it.
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return out;
  std::vector<std::string> names;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = platform::FromPath(it->path().filename());
    if (name.starts_with(kPrefix) && name.ends_with(kSuffix)) names.push_back(name);
  }
  if (ec) return Fail("open " + backupFolder + ": " + ec.message());
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = platform::JoinPath(backupFolder, name);
    Result<JournalRecord> r = ReadJournal(path);
    if (!r) {
      // A journal that can't be read gets an entry with its path and Problem, so one bad file
      // doesn't hide the others.
      JournalRecord bad;
      bad.JournalPath = path;
      bad.Problem = r.error().Text();
      out.push_back(std::move(bad));
      continue;
    }
    r->JournalPath = path;
    out.push_back(std::move(*r));
  }
  return out;
}

Status ReplacementJournal::Begin(const std::string& backupFolder, const std::string& modPath,
                                 const std::string& modName, const std::string& releaseFilename) {
  TT_TRY(platform::MakeFolders(backupFolder));
  JournalRecord r;
  r.ModsFolder = Absolute(platform::FromPath(platform::ToPath(modPath).parent_path()));
  r.Name = platform::BaseName(modPath);
  r.Mod = modName.empty() ? r.Name : modName;
  // A release name that StoredName rejects doesn't stop the journal; it is written without a new
  // name or part prefix.
  if (Result<std::string> stored = StoredName(releaseFilename)) {
    r.NewName = *stored;
    r.PartPrefix = PartFilePrefix(*stored);
    std::error_code ec;
    // symlink_status doesn't follow links, so a dangling link under the new name still counts as
    // existing.
    r.NewExisted = fs::exists(fs::symlink_status(platform::ToPath(platform::JoinPath(r.ModsFolder, r.NewName)), ec));
  }
  const std::string text = FormatJournal(r);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path =
        platform::JoinPath(backupFolder, std::string(kPrefix) + platform::RandomSuffix() + std::string(kSuffix));
    // False means the name is taken, and the next turn asks for another suffix, up to 100 tries.
    // Other write errors end Begin at once.
    if (!TT_TRY(WriteNew(path, text))) continue;
    path_ = path;
    // The record's name must be durable before the mod moves.
    (void)platform::SyncFolder(backupFolder);
    return {};
  }
  return Fail("open " + platform::JoinPath(backupFolder, std::string(kPrefix) + "*" + std::string(kSuffix)) +
              ": no free name");
}

// Does nothing unless Begin has succeeded; clearing path_ makes a second call do nothing as well.
void ReplacementJournal::Finish() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove(platform::ToPath(path_), ec);
  path_.clear();
}

}  // namespace tt::mod
