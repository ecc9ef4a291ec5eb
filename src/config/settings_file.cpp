/*
 * Reads JSON with comments into optional fields, so that a caller can tell a key that was not
 * given from one set to false. ReadSettingsFile loads the text, converts it to plain JSON and
 * decodes it with readTop as the callback. readTop finds each member's entry in kKeys and calls
 * its reader, which checks the value's kind before storing it. The readers return nothing: they
 * leave faults in the shared Decoder, and DecodeTopLevel hands them back for ReadSettingsFile to
 * prefix with the path.
 */
#include "config/settings_file.hpp"

#include <filesystem>
#include <span>
#include <system_error>

#include "base/ascii.hpp"
#include "base/semver.hpp"
#include "json/decode.hpp"
#include "json/jwcc.hpp"
#include "platform/input_file.hpp"
#include "platform/paths.hpp"

namespace tt::config {

namespace {

using simdjson::ondemand::json_type;

// What readTop gets through its void pointer, so that one pointer carries both the result being
// built and the folder.
struct Reading {
  FileSettings settings;
  std::string folder;  // the file's own, for relative paths
};

std::string kindOf(json_type kind) {
  switch (kind) {
    case json_type::array:
      return "an array";
    case json_type::object:
      return "an object";
    case json_type::number:
      return "a number";
    case json_type::string:
      return "a text";
    case json_type::boolean:
      return "true or false";
    case json_type::null:
      return "null";
  }
  return "a value";
}

tt::Error wrongKind(std::string_view name, std::string_view wanted, json_type found) {
  return tt::Error("key \"" + std::string(name) + "\": must be " + std::string(wanted) + ", not " + kindOf(found));
}

// The value's kind; false (reported) after a library fault, or when it is
// null (the key stays unset).
bool kindOr(json::Value& v, json::Decoder& d, json_type& kind) {
  if (d.Failed(v.type().get(kind))) return false;
  return kind != json_type::null;
}

void readFlag(std::optional<bool>& out, json::Value& v, json::Decoder& d, std::string_view name) {
  json_type kind{};
  if (!kindOr(v, d, kind)) return;
  if (kind != json_type::boolean) return d.Report(wrongKind(name, "true or false", kind));
  bool b = false;
  if (d.Failed(v.get_bool().get(b))) return;
  out = b;
}

void readText(std::optional<std::string>& out, json::Value& v, json::Decoder& d, std::string_view name) {
  json_type kind{};
  if (!kindOr(v, d, kind)) return;
  if (kind != json_type::string) return d.Report(wrongKind(name, "a text", kind));
  // The raw token still has its quotes and escapes; Unescape turns it into the text.
  out = json::Unescape(v.raw_json_token());
}

void readPath(std::optional<std::string>& out, json::Value& v, json::Decoder& d, std::string_view name,
              const std::string& folder) {
  readText(out, v, d, name);
  // An empty path stays empty: joined to the folder, it would name the folder itself.
  if (!out || out->empty()) return;
  if (const std::filesystem::path p = platform::ToPath(*out); !p.is_absolute()) {
    // With the file in "/home/u/cfg", "../mods" becomes "/home/u/mods". An absolute path skips
    // this step and is stored as written.
    out = platform::FromPath((platform::ToPath(folder) / p).lexically_normal());
  }
}

void readGameVersion(std::optional<std::string>& out, json::Value& v, json::Decoder& d, std::string_view name) {
  readText(out, v, d, name);
  if (!out || out->empty()) return;
  auto version = base::NewSemVer(*out);
  if (!version) return d.Report(Error::Wrap("key \"" + std::string(name) + "\": ", version.error()));
  // Replaces the text as typed with the version's own form, so that later code meets one spelling.
  out = version->Text();
}

void readIgnore(std::vector<std::string>& out, json::Value& v, json::Decoder& d, std::string_view name) {
  json_type kind{};
  if (!kindOr(v, d, kind)) return;
  if (kind != json_type::array) return d.Report(wrongKind(name, "an array of mod ids", kind));
  simdjson::ondemand::array arr;
  if (d.Failed(v.get_array().get(arr))) return;
  // If the key appears again in the file, the later array replaces the earlier one; a later null
  // returns above and leaves the list alone.
  out.clear();
  for (auto item : arr) {
    json::Value elem;
    if (d.Failed(std::move(item).get(elem))) return;
    // Asks for the type directly and not through kindOr, so a null inside the array is a wrong
    // kind and not an unset value.
    if (d.Failed(elem.type().get(kind))) return;
    if (kind != json_type::string) return d.Report(wrongKind(name, "an array of mod ids", kind));
    out.push_back(json::Unescape(elem.raw_json_token()));
  }
}

using KeyReader = void (*)(Reading&, json::Value&, json::Decoder&, std::string_view);

struct Key {
  std::string_view name;
  KeyReader read;
};

// The lambdas capture nothing, so they convert to the plain function pointer in Key. A new key
// needs an entry here, a field in FileSettings and a line in applyFile, or its value is read and
// then lost.
constexpr Key kKeys[] = {
    {"modPath", [](Reading& r, json::Value& v, json::Decoder& d,
                   std::string_view n) { readPath(r.settings.ModPath, v, d, n, r.folder); }},
    {"backup", [](Reading& r, json::Value& v, json::Decoder& d,
                  std::string_view n) { readFlag(r.settings.KeepBackup, v, d, n); }},
    {"backupPath", [](Reading& r, json::Value& v, json::Decoder& d,
                      std::string_view n) { readPath(r.settings.BackupPath, v, d, n, r.folder); }},
    {"gameVersion", [](Reading& r, json::Value& v, json::Decoder& d,
                       std::string_view n) { readGameVersion(r.settings.GameVersion, v, d, n); }},
    {"preRelease", [](Reading& r, json::Value& v, json::Decoder& d,
                      std::string_view n) { readFlag(r.settings.AllowPreRelease, v, d, n); }},
    {"ignore", [](Reading& r, json::Value& v, json::Decoder& d,
                  std::string_view n) { readIgnore(r.settings.Ignore, v, d, n); }},
};

const Key* findKey(std::string_view name) {
  for (const Key& k : kKeys) {
    if (k.name == name) return &k;
  }
  // A second pass, so that an exact name wins wherever it stands in the table; "MODPATH" finds
  // modPath only here.
  for (const Key& k : kKeys) {
    if (base::EqualsFolded(k.name, name)) return &k;
  }
  return nullptr;
}

void readTop(void* ctx, simdjson::ondemand::object obj, json::Decoder& d) {
  auto& reading = *static_cast<Reading*>(ctx);
  for (auto item : obj) {
    simdjson::ondemand::field field;
    if (d.Failed(std::move(item).get(field))) return;
    const std::string name = json::MemberName(field);
    const Key* key = findKey(name);
    // A misspelt key would otherwise be a setting silently not in force.
    if (key == nullptr) return d.Stop(tt::Error("unknown key \"" + name + "\""));
    // Passes the name as the file spells it, not the table's, so that an error message shows what
    // the user wrote.
    key->read(reading, field.value(), d, name);
    // The readers can't return a fault, so one they reported is noticed here; without this the
    // loop would go on to the next key.
    if (d.First()) return;
  }
}

}  // namespace

Result<std::optional<FileSettings>> ReadSettingsFile(const std::string& path, bool mustExist) {
  namespace fs = std::filesystem;
  const std::string where = "settings file " + path + ": ";
  std::error_code ec;
  if (!fs::exists(platform::ToPath(path), ec)) {
    // At the default place, a folder this user may not look into holds no
    // settings of theirs (a run as another user with HOME left as it was).
    if (!mustExist) return std::optional<FileSettings>{};
    // A file that is plainly absent leaves ec clear. When ec is set, the check itself failed, for
    // instance on a folder without access, and going on lets ReadWholeFile give the reason.
    if (!ec) return Fail(where + "no such file");
  }
  auto text = platform::ReadWholeFile(path);
  if (!text) return FailWrap(where, text.error());
  std::string_view bytes = *text;
  // As in a manifest: editors on Windows often start the file with one.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  auto json = json::JWCCToJSON(bytes);
  if (!json) return FailWrap(where, json.error());
  Reading reading;
  // Must be set before decoding starts, as readPath uses it while the keys are being read.
  reading.folder = platform::FromPath(platform::ToPath(path).parent_path());
  if (auto decoded = json::DecodeTopLevel(*json, readTop, &reading); !decoded) {
    return FailWrap(where, decoded.error());
  }
  return std::optional<FileSettings>{std::move(reading.settings)};
}

}  // namespace tt::config
