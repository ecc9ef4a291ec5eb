#include "update/replace_journal.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/file.hpp"
#include "platform/paths.hpp"
#include "update/stored_name.hpp"

namespace tt::update {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFirstLine = "tanglethorne replacement 1";
constexpr std::string_view kPrefix = ".tanglethorne-replace-";
constexpr std::string_view kSuffix = ".journal";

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
    if (i + 2 >= v.size()) return Fail("broken escape");
    const int hi = Hex(v[i + 1]), lo = Hex(v[i + 2]);
    if (hi < 0 || lo < 0) return Fail("broken escape");
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Writes `text` durably under the new name `path`; false when the name is
// taken. A file that could not be written whole never gets the name.
Result<bool> WriteNew(const std::string& path, const std::string& text) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(platform::ToPath(path), ec))) return false;
  platform::AtomicFile file;
  TT_TRY(file.Open(path, {.tag = "tmp", .mode = 0644, .sync = true, .errors_name_target = true}));
  TT_TRY(file.Write(text));
  TT_TRY(file.Commit());
  return true;
}

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const fs::path abs = fs::absolute(platform::ToPath(path), ec);
  return ec ? path : platform::FromPath(abs.lexically_normal());
}

}  // namespace

std::string JournalTemporaryPrefix() { return "." + std::string(kPrefix); }

Result<JournalRecord> ReadJournal(const std::string& path) {
  // A journal is a few hundred bytes; a large file is not one.
  constexpr std::size_t kMaxJournal = 64 * 1024;
  platform::InputFile file;
  TT_TRY(file.Open(path));
  std::string text;
  char buf[4096];
  while (text.size() <= kMaxJournal) {
    const std::size_t n = TT_TRY(file.Read(buf, sizeof buf));
    if (n == 0) break;
    text.append(buf, n);
  }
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
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return out;
  std::vector<std::string> names;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = platform::FromPath(it->path().filename());
    if (name.starts_with(kPrefix) && name.ends_with(kSuffix)) names.push_back(name);
  }
  if (ec) return Fail("open " + backupFolder + ": " + ec.message());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = platform::JoinPath(backupFolder, name);
    Result<JournalRecord> r = ReadJournal(path);
    if (!r) {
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
  TT_TRY(platform::MakeDirs(backupFolder));
  JournalRecord r;
  r.ModsFolder = Absolute(platform::FromPath(platform::ToPath(modPath).parent_path()));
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
    if (!TT_TRY(WriteNew(path, text))) continue;
    // Commit synced the folder: the record's name is durable before the mod moves.
    path_ = path;
    return {};
  }
  return Fail("open " + platform::JoinPath(backupFolder, std::string(kPrefix) + "*" + std::string(kSuffix)) +
              ": no free name");
}

void ReplacementJournal::Finish() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove(platform::ToPath(path_), ec);
  path_.clear();
}

}  // namespace tt::update
