/*
 * Records what a run did to a mods folder and keeps those records as JSON lines in one history
 * file. A Tracker wraps the observer of one replacement, turns its outcome into a HistoryChange
 * and adds it to the RunHistory, whose Save hands the whole run to SaveRun. SaveRun rewrites the
 * file under a lock with the run's line, found by its id, replaced by a fresh one, so saving a run
 * several times still leaves one line. Reading goes the other way, through ReadHistory and
 * ParseRun. FormatRun and idOf depend on each other: the id must stay the first member of the
 * line.
 */
#include "update/run_history.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <simdjson.h>
#include <system_error>
#include <utility>

#include "platform/atomic_file.hpp"
#include "platform/folders.hpp"
#include "platform/hidden_name.hpp"
#include "platform/input_file.hpp"
#include "platform/file_lock.hpp"
#include "platform/paths.hpp"
#include "update/stored_name.hpp"

namespace tt::update {

namespace {

namespace fs = std::filesystem;
namespace od = simdjson::ondemand;
using Json = nlohmann::ordered_json;

// A history is small next to this; a larger file is not read whole.
constexpr std::size_t kMaxHistory = 256u << 20;
// Rewriting even a long history, synced, takes far less.
constexpr std::chrono::seconds kHistoryLockWait{10};

// Recorded absolute, so that a later run from another folder finds it.
std::string absolute(const std::string& path) {
  // On failure the path is recorded as it was given, since a relative path still tells more than
  // none.
  std::error_code ec;
  const fs::path abs = fs::absolute(platform::ToPath(path), ec);
  return ec ? path : platform::FromPath(abs.lexically_normal());
}

// The structs mark an absent value with an empty string and the file marks it with null; readText
// turns null back into "".
Json textOrNull(const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); }

// A string member, "" for null.
bool readText(od::value v, std::string& out) {
  // Null is asked about first because get_string fails on it, and one failed member makes ParseRun
  // refuse the whole line.
  bool null = false;
  if (v.is_null().get(null) != simdjson::SUCCESS) return false;
  if (null) {
    out.clear();
    return true;
  }
  std::string_view s;
  if (v.get_string().get(s) != simdjson::SUCCESS) return false;
  // The view points into the parser's own buffer, which the next parse reuses, so the text is
  // copied out.
  out = std::string(s);
  return true;
}

// Unlike readText this refuses null: a flag must be true or false when it is present.
bool readBool(od::value v, bool& out) { return v.get_bool().get(out) == simdjson::SUCCESS; }

// Fills `c` from one element of "changes". Members may come in any order; one that is missing
// leaves its default, and an unknown key leaves `ok` true, so it is passed over.
bool readChange(od::value v, HistoryChange& c) {
  od::object obj;
  if (v.get_object().get(obj) != simdjson::SUCCESS) return false;
  for (auto field : obj) {
    std::string_view key;
    if (field.unescaped_key().get(key) != simdjson::SUCCESS) return false;
    od::value value = field.value();
    bool ok = true;
    if (key == "mod_id") ok = readText(value, c.ModID);
    else if (key == "name") ok = readText(value, c.Name);
    else if (key == "old_version") ok = readText(value, c.OldVersion);
    else if (key == "old_file") ok = readText(value, c.OldFile);
    else if (key == "new_version") ok = readText(value, c.NewVersion);
    else if (key == "new_file") ok = readText(value, c.NewFile);
    else if (key == "backup") ok = readText(value, c.Backup);
    else if (key == "ok") ok = readBool(value, c.Ok);
    else if (key == "error") ok = readText(value, c.Error);
    if (!ok) return false;
  }
  return true;
}

// The id of a line written by FormatRun, which puts it first; "" otherwise.
std::string_view idOf(std::string_view line) {
  // This must match what FormatRun's compact dump begins with, to the byte: a space after the
  // colon would make idOf return "", and SaveRun would then keep the old line beside the new one.
  constexpr std::string_view kStart = "{\"id\":\"";
  if (!line.starts_with(kStart)) return {};
  line.remove_prefix(kStart.size());
  // The id ends at the first quote, with no unescaping. That holds for ids such as
  // 20270102T054700Z-k3x9qa, which contain nothing JSON has to escape.
  const std::size_t end = line.find('"');
  return end == std::string_view::npos ? std::string_view{} : line.substr(0, end);
}

// Calls `each` with the lines of `text`, without their line breaks. "a\nb\n" gives "a" and "b",
// with no empty line after the last break; "a\n\nb" does give an empty one between. `each` cannot
// stop the walk, and its views live only as long as `text`.
template <typename Each>
void eachLine(std::string_view text, Each each) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    each(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

Result<std::string> readFile(const std::string& path) {
  std::error_code ec;
  // A missing file reads as empty, so the first save starts from nothing. The link itself is
  // looked at, not its target: a link that leads nowhere counts as present and goes on to
  // ReadWholeFile rather than passing for an empty history.
  if (!fs::exists(fs::symlink_status(platform::ToPath(path), ec))) return std::string();
  return platform::ReadWholeFile(path, kMaxHistory, {.RegularOnly = true});
}

}  // namespace

// Json is the ordered variant, so members are written as inserted and "id" comes first, as idOf
// needs. Line breaks inside strings are escaped by the dump, which keeps a run on one line.
std::string FormatRun(const HistoryRun& run) {
  Json changes = Json::array();
  for (const HistoryChange& c : run.Changes) {
    changes.push_back(Json{{"mod_id", c.ModID},
                           {"name", c.Name},
                           {"old_version", textOrNull(c.OldVersion)},
                           {"old_file", textOrNull(c.OldFile)},
                           {"new_version", textOrNull(c.NewVersion)},
                           {"new_file", textOrNull(c.NewFile)},
                           {"backup", textOrNull(c.Backup)},
                           {"ok", c.Ok},
                           {"error", c.Ok ? Json(nullptr) : Json(c.Error)}});
  }
  Json j{{"id", run.Id},
         {"started", run.Started},
         {"kind", run.Kind},
         {"mods_folder", run.ModsFolder},
         {"backup_folder", run.BackupFolder},
         {"kept_backups", run.KeptBackups},
         {"cut_short", run.CutShort}};
  // These two are left out when empty, not written as null; ParseRun then keeps their empty
  // defaults.
  if (!run.Undoes.empty()) j["undoes"] = run.Undoes;
  if (!run.RolledBack.empty()) j["rolled_back"] = run.RolledBack;
  j["changes"] = std::move(changes);
  // Names from the file system need not be UTF-8: such bytes become U+FFFD
  // rather than an exception.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<HistoryRun> ParseRun(std::string_view line) {
  static const Error kNotARun("not a run");
  // Kept per thread so that its buffers are reused from line to line. A parse invalidates what the
  // previous one handed out, so nothing of a document may outlive this call.
  thread_local od::parser parser;
  // simdjson reads a little past the end of its input, so the line is copied into a buffer with
  // the padding it needs.
  const simdjson::padded_string padded(line);
  od::document doc;
  if (parser.iterate(padded).get(doc) != simdjson::SUCCESS) return Fail(kNotARun);
  od::object obj;
  if (doc.get_object().get(obj) != simdjson::SUCCESS) return Fail(kNotARun);
  HistoryRun run;
  for (auto field : obj) {
    std::string_view key;
    if (field.unescaped_key().get(key) != simdjson::SUCCESS) return Fail(kNotARun);
    od::value value = field.value();
    bool ok = true;
    if (key == "id") ok = readText(value, run.Id);
    else if (key == "started") ok = readText(value, run.Started);
    else if (key == "kind") ok = readText(value, run.Kind);
    else if (key == "mods_folder") ok = readText(value, run.ModsFolder);
    else if (key == "backup_folder") ok = readText(value, run.BackupFolder);
    else if (key == "kept_backups") ok = readBool(value, run.KeptBackups);
    else if (key == "cut_short") ok = readBool(value, run.CutShort);
    else if (key == "undoes") ok = readText(value, run.Undoes);
    else if (key == "rolled_back") ok = readText(value, run.RolledBack);
    else if (key == "changes") {
      od::array arr;
      ok = value.get_array().get(arr) == simdjson::SUCCESS;
      if (ok) {
        for (auto element : arr) {
          od::value item;
          HistoryChange c;
          // One unreadable change fails the whole run: a shortened list would look like a complete
          // record of what the run did.
          if (element.get(item) != simdjson::SUCCESS || !readChange(item, c)) return Fail(kNotARun);
          run.Changes.push_back(std::move(c));
        }
      }
    }
    if (!ok) return Fail(kNotARun);
  }
  // Without an id a run can't be referred to, and without its folder it can't be matched to one.
  // Other members may be missing.
  if (run.Id.empty() || run.ModsFolder.empty()) return Fail(kNotARun);
  return run;
}

Result<std::vector<HistoryRun>> ReadHistory(const std::string& path) {
  const std::string text = TT_TRY(readFile(path));
  std::vector<HistoryRun> runs;
  eachLine(text, [&](std::string_view line) {
    // Blank lines and lines that are not runs fail to parse and are passed over; SaveRun still
    // copies the unreadable ones.
    if (Result<HistoryRun> run = ParseRun(line)) runs.push_back(std::move(*run));
  });
  return runs;
}

// `run.Id` must not be empty: idOf gives "" for a line it can't read, and such lines would then
// match and be dropped. The new line goes at the end, even when an older line with the same id
// stood further up.
Status SaveRun(const std::string& path, const HistoryRun& run) {
  // The folder must exist before the lock is taken, because the lock file lies in it too.
  TT_TRY(platform::MakeDirs(platform::FromPath(platform::ToPath(path).parent_path())));
  // Runs on other mods folders save into the same history: the read, the
  // change and the write back are one step among them. Another run holds it
  // only while it rewrites the history.
  const platform::FileLock lock = TT_TRY(platform::FileLock::Acquire(path + ".lock", kHistoryLockWait));
  const std::string old = TT_TRY(readFile(path));
  platform::AtomicFile file;
  TT_TRY(file.Open(path, {.Tag = "tmp", .Mode = 0644, .Sync = true, .ErrorsNameTarget = true}));
  const std::string newLine = FormatRun(run) + "\n";
  // Past its bound the oldest runs make room: a history that only grew would
  // one day be too large to read, and no run could be recorded or undone.
  std::size_t kept = 0;
  // This first pass only adds up the lines that would stay, one byte more for the line break of
  // each. Its test must match the one in the second pass, or `drop` would be wrong.
  eachLine(old, [&](std::string_view line) {
    if (!line.empty() && idOf(line) != run.Id) kept += line.size() + 1;
  });
  // The bytes to lose from the front. With a bound of 16777216, 16777000 bytes kept and a new line
  // of 500, it is 284.
  std::size_t drop = kept + newLine.size() > kHistoryKept ? kept + newLine.size() - kHistoryKept : 0;
  // Written in pieces, so that a long history is not held twice.
  constexpr std::size_t kPiece = 1 << 20;
  std::string text;
  Status written;
  eachLine(old, [&](std::string_view line) {
    if (!written || line.empty() || idOf(line) == run.Id) return;
    if (drop > 0) {
      // Whole lines go, so a first line of 300 bytes covers a `drop` of 284 and leaves 0, never
      // wrapping below it. The new run is not counted here and is written whatever its size.
      drop -= std::min(drop, line.size() + 1);
      return;
    }
    text.append(line);
    text += '\n';
    if (text.size() >= kPiece) {
      written = file.Write(text);
      text.clear();
    }
  });
  // A failed piece is held until now because eachLine can't be left early; the lines after it were
  // skipped.
  TT_TRY(written);
  text += newLine;
  TT_TRY(file.Write(text));
  return file.Commit();
}

bool SameModsFolder(const std::string& recorded, const std::string& modsFolder) {
  // Equal text is enough even when the folder no longer exists, where asking the file system would
  // fail.
  if (recorded == modsFolder) return true;
  std::error_code ec;
  // An error, such as a folder that is gone, counts as not the same.
  return fs::equivalent(platform::ToPath(recorded), platform::ToPath(modsFolder), ec) && !ec;
}

// Goes by RolledBack, not Undoes: a rollback that put back only some of the mods names the run in
// Undoes alone and does not count.
bool IsRolledBack(const std::vector<HistoryRun>& history, const HistoryRun& run) {
  for (const HistoryRun& r : history) {
    if (r.Kind == "rollback" && r.RolledBack == run.Id) return true;
  }
  return false;
}

std::string NowUtc() {
  using namespace std::chrono;
  // Whole seconds first, then whole days; the rest is the time of day. For 05:47:00 that rest is
  // 20820 seconds, split again into 5, 47 and 0.
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day ymd{day};
  const hh_mm_ss hms{now - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

// `settings` and `err` are held by reference and used as late as the destructor, so both must
// outlive this object.
RunHistory::RunHistory(const config::Settings& settings, std::string kind, std::ostream& err)
    : settings_(settings), err_(err) {
  run_.Started = NowUtc();
  std::string compact;
  for (char c : run_.Started) {
    if (c != '-' && c != ':') compact += c;
  }
  // The id is the start time without "-" and ":", so 2027-01-02T05:47:00Z becomes
  // 20270102T054700Z, and the random suffix tells apart runs started in the same second.
  run_.Id = compact + "-" + platform::RandomSuffix();
  run_.Kind = std::move(kind);
  run_.ModsFolder = settings.ModPath;
  run_.BackupFolder = absolute(settings.BackupPath);
  run_.KeptBackups = settings.KeepBackup;
  if (!settings.HistoryFile.empty()) {
    last_.emplace([this] {
      run_.CutShort = true;
      // Set by hand because an earlier Save may have cleared it, and Save would then not write the
      // cut_short mark.
      dirty_ = true;
      Save();
    });
  }
}

RunHistory::~RunHistory() {
  // The callback holds `this` and calls Save itself, so it is withdrawn before the final save and
  // before the members go.
  last_.reset();
  Save();
}

void RunHistory::Add(HistoryChange change) {
  run_.Changes.push_back(std::move(change));
  dirty_ = true;
}

void RunHistory::Save() {
  if (settings_.HistoryFile.empty() || broken_) return;
  // A run without changes is not recorded, even when cut short, unless WriteEvenEmpty was called.
  if (run_.Changes.empty() && !always_) return;
  if (!dirty_ && !always_) return;
  if (Status st = SaveRun(settings_.HistoryFile, run_); !st) {
    err_ << "Could not write the run history: " << st.error().Text() << "\n" << std::flush;
    // Said once; the run goes on without its record.
    broken_ = true;
  }
  dirty_ = false;
}

// The old name and version are read now, because the Replace that follows changes
// `installed->Path`. The installed mod's own id and name win over those of the update.
RunHistory::Tracker::Tracker(RunHistory& history, const installed::Manifest* installed, const Update& u,
                             ReplaceObserver& inner)
    : history_(history), installed_(installed), inner_(inner) {
  change_.ModID = installed != nullptr && !installed->ModID.empty() ? installed->ModID : u.ModID;
  change_.Name = installed != nullptr && !installed->Name.empty() ? installed->Name : u.Name;
  Result<std::string> stored = StoredName(u.Filename);
  // A name StoredName refuses is recorded as it came, so the failed change still says which file
  // was meant.
  change_.NewFile = stored ? *stored : u.Filename;
  change_.NewVersion = u.Version.String();
  if (installed != nullptr) {
    change_.OldFile = platform::BaseName(installed->Path);
    change_.OldVersion = installed->Version.String();
  } else {
    // An install onto a name already taken replaces a file whose version
    // nobody read.
    std::error_code ec;
    const std::string target = platform::JoinPath(history.settings_.ModPath, change_.NewFile);
    if (fs::exists(fs::symlink_status(platform::ToPath(target), ec))) change_.OldFile = change_.NewFile;
  }
}

void RunHistory::Tracker::done(bool ok, const std::string& error) {
  change_.Ok = ok;
  change_.Error = error;
  // By now `installed_->Path` is where the backup lies. A failed change gets no backup here;
  // RestoreFailed adds one if the old file could not be put back.
  if (ok && installed_ != nullptr && history_.settings_.KeepBackup) change_.Backup = absolute(installed_->Path);
  history_.Add(change_);
  // An index, not a pointer, since later changes may move the vector's elements.
  recorded_ = history_.run_.Changes.size() - 1;
}

void RunHistory::Tracker::BackupFailed(const tt::Error& err) {
  inner_.BackupFailed(err);
  done(false, err.Text());
}

void RunHistory::Tracker::Downloaded() {
  inner_.Downloaded();
  done(true, "");
}

void RunHistory::Tracker::DownloadFailed(const tt::Error& err) {
  inner_.DownloadFailed(err);
  done(false, err.Text());
}

// Adds to the change already recorded rather than making a second one, so its error holds both
// texts: "<first error>; Restore: <second error>".
void RunHistory::Tracker::RestoreFailed(const tt::Error& err) {
  inner_.RestoreFailed(err);
  if (!recorded_) return;
  HistoryChange& c = history_.run_.Changes[*recorded_];
  c.Error += "; Restore: " + err.Text();
  // The old mod stays where the backup put it.
  if (installed_ != nullptr) c.Backup = absolute(installed_->Path);
}

void RunHistory::Tracker::RemoveFailed(const tt::Error& err) {
  // The change stays ok, as the new file is in place. Without KeepBackup, done left Backup empty,
  // so the path is filled in here.
  inner_.RemoveFailed(err);
  // The old file stays in the backup folder.
  if (recorded_ && installed_ != nullptr) history_.run_.Changes[*recorded_].Backup = absolute(installed_->Path);
}

}  // namespace tt::update
