#include "update/replace_journal.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/ascii.hpp"
#include "platform/atomic_file.hpp"
#include "platform/folders.hpp"
#include "platform/hidden_name.hpp"
#include "platform/input_file.hpp"
#include "platform/portable_name.hpp"
#include "platform/special_file.hpp"
#include "platform/ownership.hpp"
#include "platform/paths.hpp"
#include "update/backup.hpp"
#include "update/stored_name.hpp"

namespace tt::update {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFirstLine = "tanglethorne replacement 1";
constexpr std::string_view kPrefix = ".tanglethorne-replace-";
constexpr std::string_view kSuffix = ".journal";
constexpr std::string_view kFinishedLine = "finished";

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

int hex(char c) {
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
    if (i + 2 >= v.size()) return Fail("broken escape");
    const int hi = hex(v[i + 1]), lo = hex(v[i + 2]);
    if (hi < 0 || lo < 0) return Fail("broken escape");
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Writes `text` durably under the new name `path`; false when the name is
// taken. A file that could not be written whole never gets the name.
Result<bool> writeNew(const std::string& path, const std::string& text) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(platform::ToPath(path), ec))) return false;
  platform::AtomicFile file;
  TT_TRY(file.Open(path, {.Tag = "tmp", .Mode = 0644, .Sync = true, .ErrorsNameTarget = true}));
  TT_TRY(file.Write(text));
  TT_TRY(file.Commit());
  return true;
}

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const fs::path abs = fs::absolute(platform::ToPath(path), ec);
  return ec ? path : platform::FromPath(abs.lexically_normal());
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(platform::ToPath(path), ec));
}

// The mods folder as a journal names it.
std::string journalFolder(const std::string& modsFolder) {
  fs::path p = platform::ToPath(Absolute(modsFolder));
  if (!p.has_filename() && p.has_parent_path() && p.parent_path() != p) p = p.parent_path();
  return platform::FromPath(p);
}

bool sameFolder(const std::string& journal, const std::string& modsFolder) {
  if (journal.empty()) return false;
  if (journalFolder(journal) == journalFolder(modsFolder)) return true;
  std::error_code ec;
  return fs::equivalent(platform::ToPath(journal), platform::ToPath(modsFolder), ec) && !ec;
}

// The journal at `path`, opened only as a regular file of this user's alone
// and without waiting (a FIFO would block).
JournalRecord examine(const std::string& path) {
  // A journal is a few hundred bytes; a large file is not one.
  constexpr std::size_t kMaxJournal = 64 * 1024;
  JournalRecord r;
  r.JournalPath = path;
  platform::InputFile file;
  if (Status opened = file.Open(path, {.FollowLinks = false, .RegularOnly = true}); !opened) {
    if (Is(opened.error(), platform::ErrSymbolicLink)) r.Refused = "it is a symbolic link";
    else if (Is(opened.error(), platform::ErrNotRegularFile)) r.Refused = "it is not a regular file";
    else r.Problem = opened.error().Text();
    return r;
  }
  if (std::optional<std::string> why = file.WhyNotOwn()) {
    r.Refused = "it " + *why;
    return r;
  }
  Result<std::string> text = file.ReadAll(kMaxJournal);
  if (!text) {
    r.Problem = text.error().Text().ends_with(" bytes") ? "read " + path + ": not a replacement journal"
                                                         : text.error().Text();
    return r;
  }
  Result<JournalRecord> parsed = ParseJournal(*text);
  if (!parsed) {
    r.Problem = "read " + path + ": " + parsed.error().Text();
    return r;
  }
  parsed->JournalPath = path;
  return std::move(*parsed);
}

// Another journal of `backupFolder` than `own` that names `name` (in any
// letter case: Windows would take either for the other), if there is one.
std::optional<std::string> journalNaming(const std::string& backupFolder, const std::string& name,
                                         const std::string& own) {
  std::error_code ec;
  for (fs::directory_iterator it(platform::ToPath(backupFolder), ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string file = platform::FromPath(it->path().filename());
    if (!file.starts_with(kPrefix) || !file.ends_with(kSuffix)) continue;
    const std::string path = platform::FromPath(it->path());
    if (path == own) continue;
    if (JournalRecord r = examine(path); base::EqualsFolded(r.Name, name)) return path;
  }
  return std::nullopt;
}

}  // namespace

std::string JournalTemporaryPrefix() { return "." + std::string(kPrefix); }

bool IsStaleJournalTemporary(const std::string& path, const std::string& modsFolder) {
  // A journal is written in one go and synced: a second at most.
  constexpr std::chrono::hours kNoLongerWritten{1};
  platform::InputFile file;
  if (file.Open(path, {.FollowLinks = false, .RegularOnly = true})) {
    if (Result<std::string> text = file.ReadAll(64 * 1024)) {
      if (Result<JournalRecord> r = ParseJournal(*text); r && sameFolder(r->ModsFolder, modsFolder)) return true;
    }
  }
  std::error_code ec;
  const fs::file_time_type written = fs::last_write_time(platform::ToPath(path), ec);
  return !ec && fs::file_time_type::clock::now() - written > kNoLongerWritten;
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
  out += "end\n";
  return out;
}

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
    if (line == kFinishedLine) {
      r.Finished = true;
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

std::optional<std::string> WhyNotObeyed(const JournalRecord& r, const std::string& modsFolder) {
  if (!r.Complete) {
    std::string why = "it is cut short";
    if (!r.Name.empty()) why += "; it names " + (r.Mod.empty() ? r.Name : r.Mod) + " (" + r.Name + ")";
    return why;
  }
  if (!sameFolder(r.ModsFolder, modsFolder)) return "it names another mods folder: " + r.ModsFolder;
  if (!platform::IsPortableFileName(r.Name)) return "its mod's name is not one file name: " + r.Name;
  if (!r.NewName.empty() && !platform::IsPortableFileName(r.NewName)) {
    return "its new file's name is not one file name: " + r.NewName;
  }
  if (r.PartPrefix != (r.NewName.empty() ? std::string() : PartFilePrefix(r.NewName))) {
    return "its part prefix " + r.PartPrefix + " is not its new file's";
  }
  return std::nullopt;
}

Result<std::vector<JournalRecord>> ListUnfinishedReplacements(const std::string& backupFolder,
                                                              const std::string& modsFolder) {
  std::vector<JournalRecord> out;
  std::error_code ec;
  fs::directory_iterator it(platform::ToPath(backupFolder), ec);
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return out;
  std::vector<std::string> names;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = platform::FromPath(it->path().filename());
    if (name.starts_with(kPrefix) && name.ends_with(kSuffix)) names.push_back(name);
  }
  if (ec) return Fail("open " + backupFolder + ": " + ec.message());
  std::sort(names.begin(), names.end());
  // Whoever else can write the folder could have written any journal in it.
  const std::optional<std::string> folder = names.empty() ? std::nullopt : platform::WhyNotOwnFolder(backupFolder);
  for (const std::string& name : names) {
    JournalRecord r = examine(platform::JoinPath(backupFolder, name));
    if (r.Finished) {
      if (folder) r.Refused = "the backup folder " + *folder;
    } else if (r.Problem.empty() && r.Refused.empty()) {
      if (folder) r.Refused = "the backup folder " + *folder;
      else if (std::optional<std::string> why = WhyNotObeyed(r, modsFolder)) r.Refused = *why;
      // Where the mod of a journal cut short is, when its name says.
      if (!r.Complete && folder == std::nullopt && platform::IsPortableFileName(r.Name) &&
          sameFolder(r.ModsFolder, modsFolder) && !Exists(platform::JoinPath(modsFolder, r.Name)) &&
          Exists(platform::JoinPath(backupFolder, r.Name))) {
        r.Refused += "; " + r.Name + " is only in the backup folder";
      }
    }
    out.push_back(std::move(r));
  }
  return out;
}

Status ReplacementJournal::Begin(const std::string& backupFolder, const std::string& modPath,
                                 const std::string& modName, const std::string& releaseFilename) {
  TT_TRY(platform::MakeDirs(backupFolder));
  TT_TRY(CheckBackupFolder(backupFolder));
  JournalRecord r;
  r.ModsFolder = journalFolder(platform::FromPath(platform::ToPath(modPath).parent_path()));
  r.Name = platform::BaseName(modPath);
  r.Mod = modName.empty() ? r.Name : modName;
  if (Result<std::string> stored = StoredName(releaseFilename)) {
    r.NewName = *stored;
    r.PartPrefix = PartFilePrefix(*stored);
    std::error_code ec;
    r.NewExisted = fs::exists(fs::symlink_status(platform::ToPath(platform::JoinPath(r.ModsFolder, r.NewName)), ec));
  }
  const std::string text = FormatJournal(r);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path =
        platform::JoinPath(backupFolder, std::string(kPrefix) + platform::RandomSuffix() + std::string(kSuffix));
    if (!TT_TRY(writeNew(path, text))) continue;
    // Commit synced the folder: the record's name is durable before the mod moves.
    path_ = path;
    // Mods folders may share the backup folder. What another replacement
    // moved there under this name may be the only copy of its mod, so this
    // one's backup never takes its place. The journals are read only when
    // the name is taken: a backup folder can hold thousands of old backups.
    std::optional<std::string> holder;
    if (Exists(platform::JoinPath(backupFolder, r.Name))) holder = journalNaming(backupFolder, r.Name, path_);
    if (holder) {
      // Nothing has moved yet: a journal that stays is marked finished, and
      // the refusal is the error to report.
      (void)Finish();
      return Fail(platform::JoinPath(backupFolder, r.Name) + " is kept for an unfinished replacement (" + *holder +
                  "); it is not replaced");
    }
    return {};
  }
  return Fail("open " + platform::JoinPath(backupFolder, std::string(kPrefix) + "*" + std::string(kSuffix)) +
              ": no free name");
}

Status RemoveJournal(const std::string& path) {
  Status removed = platform::RemoveTree(path);
  if (removed) return {};
  // Writing in place needs no right on the folder, which removing does. The
  // first line stays as it is, so a write cut short leaves the journal as
  // it was.
  const std::string marked = std::string(kFirstLine) + "\n" + std::string(kFinishedLine) + "\n";
  if (Status mark = platform::WriteInto(path, marked); !mark) {
    return Fail(removed.error().Text() + "; marking it finished failed too: " + mark.error().Text());
  }
  return removed;
}

Status ReplacementJournal::Finish() {
  if (path_.empty()) return {};
  return RemoveJournal(std::exchange(path_, std::string()));
}

}  // namespace tt::update
