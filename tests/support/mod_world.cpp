/*
 * Sets up the folders, cached pages and downloads that an update run works on. AddPage links them:
 * for each release it builds a zip, gives it a route under /files/ on the local server, keeps its
 * bytes for ReleaseBytes and lists its address in a JSON page written to the cache folder.
 * Settings points an in-process run at these folders, while Args and Env do so for the real
 * binary. Mods and pages are written at once, so they must be added before the run that should see
 * them.
 */
#include "support/mod_world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "platform/paths.hpp"
#include "support/local_server.hpp"
#include "support/zip_builder.hpp"

namespace fs = std::filesystem;

namespace tt::test {
namespace {

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Works on a single path segment: a slash is escaped too, as %2F. "a b.zip" gives "a%20b.zip".
std::string escapePath(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// `extra` is pasted in as raw JSON, so it must be one or more complete members without a comma at
// either end. With all four empty the result is still a valid, empty object.
std::string manifestText(const std::string& modid, const std::string& name, const std::string& version,
                         const std::string& extra) {
  std::vector<std::string> members;
  if (!modid.empty()) members.push_back("\"modid\": " + jsonString(modid));
  if (!name.empty()) members.push_back("\"name\": " + jsonString(name));
  if (!version.empty()) members.push_back("\"version\": " + jsonString(version));
  if (!extra.empty()) members.push_back(extra);
  std::string out = "{";
  for (size_t i = 0; i < members.size(); ++i) out += (i ? ",\n  " : "\n  ") + members[i];
  return out + "\n}\n";
}

}  // namespace

ModWorld::ModWorld() : server_(std::make_unique<LocalServer>()) {
  fs::create_directories(ModsDir());
  fs::create_directories(TmpDir());
  fs::create_directories(dir_ / "home");
}

// Members are destroyed in reverse order, so the server stops before dir_ goes.
ModWorld::~ModWorld() = default;

// noManifest wins over `manifest`, which wins over the single fields. rawFile counts for archives
// only.
void ModWorld::AddMod(const ModSpec& mod) {
  const std::string path = ModsDir() + "/" + mod.entry;
  const std::string manifest =
      mod.manifest ? *mod.manifest : manifestText(mod.modid, mod.name, mod.version, mod.extra);
  // The test is case-sensitive and needs a name before the suffix: "x.zip" is an archive, "x.ZIP"
  // and ".zip" are folders.
  const bool archive = mod.entry.size() > 4 && mod.entry.ends_with(".zip");
  if (archive) {
    if (mod.rawFile) {
      WriteFile(path, *mod.rawFile);
      return;
    }
    std::vector<ZipEntry> entries;
    if (!mod.noManifest) entries.push_back({"modinfo.json", manifest});
    // Gives the zip an entry even when the manifest is left out.
    entries.push_back({"assets/" + (mod.modid.empty() ? std::string("mod") : mod.modid) + "/lang/en.json", "{}"});
    WriteZip(path, entries);
    return;
  }
  fs::create_directories(platform::ToPath(path));
  if (!mod.noManifest) WriteFile(path + "/modinfo.json", manifest);
  WriteFile(path + "/assets/readme.txt", "folder mod " + mod.entry + "\n");
}

void ModWorld::AddPage(const std::string& modid, const std::string& name,
                       const std::vector<ReleaseSpec>& releases) {
  std::string list;
  int id = 1;
  for (const auto& r : releases) {
    // Only the manifest inside the zip takes the other id; the page keeps naming `modid`.
    const std::string held = r.archiveModID.empty() ? modid : r.archiveModID;
    std::string bytes = ZipBytes({{"modinfo.json", manifestText(held, name, r.version, r.extra)},
                                  {"release.txt", modid + " " + r.version + "\n"}});
    // Routes match the decoded path, so the name stays plain here and is escaped only in the
    // page's "mainfile".
    const std::string path = "/files/" + r.filename;
    switch (r.serve) {
      case ReleaseSpec::Serve::File:
        server_->Serve(path, bytes);
        break;
      case ReleaseSpec::Serve::NotFound:
        server_->Serve(path, "not here", 404, "text/plain");
        break;
      case ReleaseSpec::Serve::Cut:
        server_->ServeCut(path, bytes);
        break;
    }
    // Kept for NotFound and Cut as well. A file name used again replaces both the earlier bytes
    // and the earlier route.
    releases_[r.filename] = bytes;
    std::string tags;
    for (size_t i = 0; i < r.tags.size(); ++i) tags += (i ? "," : "") + jsonString(r.tags[i]);
    if (!list.empty()) list += ",";
    list += "{\"releaseid\":" + std::to_string(id) + ",\"mainfile\":" + jsonString(URL("/files/" + escapePath(r.filename))) +
            ",\"filename\":" + jsonString(r.filename) + ",\"fileid\":" + std::to_string(id) + ",\"downloads\":0" +
            ",\"tags\":[" + tags + "],\"modidstr\":" + jsonString(modid) + ",\"modversion\":" + jsonString(r.version) +
            ",\"created\":\"2025-01-01 12:00:00\",\"changelog\":\"\"}";
    ++id;
  }
  // The numeric ids are the same on every page; "urlalias" and "modidstr" carry the text id.
  AddPageText(modid, "{\"mod\":{\"modid\":7,\"assetid\":7,\"name\":" + jsonString(name) + ",\"urlalias\":" +
                         jsonString(modid) + ",\"releases\":[" + list + "]},\"statuscode\":\"200\"}");
}

void ModWorld::AddPageText(const std::string& modid, const std::string& document) {
  WriteFile(CacheDir() + "/" + modid + ".json", document);
}

// An unknown file name gives an empty string, not a failure.
std::string ModWorld::ReleaseBytes(const std::string& filename) const {
  auto it = releases_.find(filename);
  return it == releases_.end() ? std::string() : it->second;
}

std::string ModWorld::URL(const std::string& path) const { return server_->url(path); }

int ModWorld::Requests() const { return static_cast<int>(server_->requests().size()); }

config::Settings ModWorld::Settings() const {
  config::Settings s = config::Defaults();
  s.ModPath = ModsDir();
  s.BackupPath = BackupDir();
  s.CacheDir = CacheDir();
  return s;
}

std::vector<std::string> ModWorld::Args(std::vector<std::string> extra) const {
  std::vector<std::string> args = {"--mod-path", ModsDir(), "--backup-path", BackupDir()};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// Args names no cache folder; the binary gets TMPDIR instead, and CacheDir lies below it.
std::map<std::string, std::string> ModWorld::Env() const {
  return {{"HOME", dir_ / "home"}, {"TMPDIR", TmpDir()}};
}

RunResult ModWorld::Run(std::vector<std::string> extra, StdinMode mode, std::string input) const {
  RunOptions o;
  o.args = Args(std::move(extra));
  o.env = Env();
  o.stdinMode = mode;
  o.stdinText = std::move(input);
  return RunProgram(o);
}

// The error_code overloads keep a missing folder from throwing. Directory order is unspecified,
// hence the sort.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(platform::ToPath(dir), ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    names.push_back(platform::FromPath(it->path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

std::string DefaultPageURL(const std::string& alias) { return config::Defaults().ModDBBase + alias; }

}  // namespace tt::test
