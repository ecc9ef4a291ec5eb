#include "support/mod_world.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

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

struct ModWorld::Server {
  struct File {
    std::string bytes;
    ReleaseSpec::Serve serve;
  };
  httplib::Server http;
  std::thread thread;
  int port = 0;
  std::atomic<int> requests{0};
  mutable std::mutex mu;
  std::map<std::string, File> files;

  Server() {
    // One request per connection: a kept-alive client would hold stop() up.
    http.set_keep_alive_max_count(1);
    http.Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      File file;
      {
        std::lock_guard lock(mu);
        auto it = files.find(req.matches[1].str());
        if (it == files.end()) {
          res.status = 404;
          return;
        }
        file = it->second;
      }
      switch (file.serve) {
        case ReleaseSpec::Serve::File:
          res.set_content(file.bytes, "application/zip");
          break;
        case ReleaseSpec::Serve::NotFound:
          res.status = 404;
          res.set_content("not here", "text/plain");
          break;
        case ReleaseSpec::Serve::Cut:
          res.set_content_provider(file.bytes.size(), "application/zip",
                                   [bytes = file.bytes](size_t, size_t, httplib::DataSink& sink) {
                                     sink.write(bytes.data(), bytes.size() / 2);
                                     return false;
                                   });
          break;
      }
    });
    port = http.bind_to_any_port("127.0.0.1");
    if (port <= 0) ADD_FAILURE() << "mod world: cannot listen on 127.0.0.1";
    thread = std::thread([this] { http.listen_after_bind(); });
    // stop() before the accept loop has started would be lost.
    while (port > 0 && !http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~Server() {
    http.stop();
    if (thread.joinable()) thread.join();
  }
};

ModWorld::ModWorld() : server_(std::make_unique<Server>()) {
  fs::create_directories(ModsDir());
  fs::create_directories(TmpDir());
  fs::create_directories(dir_ / "home");
}

ModWorld::~ModWorld() = default;

void ModWorld::AddMod(const ModSpec& spec) {
  const std::string path = ModsDir() + "/" + spec.entry;
  const std::string manifest =
      spec.manifest ? *spec.manifest : manifestText(spec.modid, spec.name, spec.version, spec.extra);
  const bool archive = spec.entry.size() > 4 && spec.entry.ends_with(".zip");
  if (archive) {
    if (spec.rawFile) {
      WriteFile(path, *spec.rawFile);
      return;
    }
    std::vector<ZipEntry> entries;
    if (!spec.noManifest) entries.push_back({"modinfo.json", manifest});
    entries.push_back({"assets/" + (spec.modid.empty() ? std::string("mod") : spec.modid) + "/lang/en.json", "{}"});
    WriteZip(path, entries);
    return;
  }
  fs::create_directories(path);
  if (!spec.noManifest) WriteFile(path + "/modinfo.json", manifest);
  WriteFile(path + "/assets/readme.txt", "folder mod " + spec.entry + "\n");
}

void ModWorld::AddPage(const std::string& modid, const std::string& name,
                       const std::vector<ReleaseSpec>& releases) {
  std::string list;
  int id = 1;
  for (const auto& r : releases) {
    std::string bytes = ZipBytes({{"modinfo.json", manifestText(modid, name, r.version, "")},
                                  {"release.txt", modid + " " + r.version + "\n"}});
    {
      std::lock_guard lock(server_->mu);
      server_->files[r.filename] = {bytes, r.serve};
    }
    std::string tags;
    for (size_t i = 0; i < r.tags.size(); ++i) tags += (i ? "," : "") + jsonString(r.tags[i]);
    if (!list.empty()) list += ",";
    list += "{\"releaseid\":" + std::to_string(id) + ",\"mainfile\":" + jsonString(URL("/files/" + escapePath(r.filename))) +
            ",\"filename\":" + jsonString(r.filename) + ",\"fileid\":" + std::to_string(id) + ",\"downloads\":0" +
            ",\"tags\":[" + tags + "],\"modidstr\":" + jsonString(modid) + ",\"modversion\":" + jsonString(r.version) +
            ",\"created\":\"2025-01-01 12:00:00\",\"changelog\":\"\"}";
    ++id;
  }
  AddPageText(modid, "{\"mod\":{\"modid\":7,\"assetid\":7,\"name\":" + jsonString(name) + ",\"urlalias\":" +
                         jsonString(modid) + ",\"releases\":[" + list + "]},\"statuscode\":\"200\"}");
}

void ModWorld::AddPageText(const std::string& modid, const std::string& document) {
  WriteFile(CacheDir() + "/" + modid + ".json", document);
}

std::string ModWorld::ReleaseBytes(const std::string& filename) const {
  std::lock_guard lock(server_->mu);
  auto it = server_->files.find(filename);
  return it == server_->files.end() ? std::string() : it->second.bytes;
}

std::string ModWorld::URL(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(server_->port) + path;
}

int ModWorld::Requests() const { return server_->requests; }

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

std::map<std::string, std::string> ModWorld::Env() const {
  return {{"HOME", dir_ / "home"}, {"TMPDIR", TmpDir()}};
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string DefaultPageURL(const std::string& alias) { return config::Defaults().ModDBBase + alias; }

}  // namespace tt::test
