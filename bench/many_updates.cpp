// Many updates in one run: 100 installed mods, each with an update of 1 MB,
// from a local server that answers every request (page or file) after 50
// ms. Times the program, each run in a child process of its own, in the
// interactive mode with --no-confirm, in the simple mode answering "a" at
// the first question, and importing a list of the same releases; beside
// curl fetching the same pages and then the same files, ten at once, in the
// same run. Prints the medians, the ratios to curl and the peak memory.
// Goal: at most 1.5x curl in each mode, under 60 MB.
//
//   bench_many_updates [mods] [MB] [delay ms] [rounds]   (default 100 1 50 5)
//   bench_many_updates --serve [mods] [MB] [delay ms]    serves until its input ends
//   bench_many_updates --run MODE BASE FOLDER            one run against BASE
//
// --serve prints the server's address and the folder it made (mods at 1.0.0,
// a list file); --run MODE (interactive, simple or import) is one run of the
// program on that folder. Each run first puts the 1.0.0 files back into the
// mods folder (hard links, so that costs next to nothing), so runs can be
// repeated, for an outside timer too. With TANGLETHORNE_BENCH_HISTORY set, --run records into that
// history file (none otherwise).

#include <httplib.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_child.hpp"

#include "config/settings.hpp"
#include "moddb/page_cache.hpp"
#include "moddb/page_source.hpp"
#include "modes/interactive.hpp"
#include "modes/mod_list.hpp"
#include "modes/simple.hpp"
#include "net/curl_http_client.hpp"
#include "platform/paths.hpp"
#include "update/services.hpp"

namespace fs = std::filesystem;
using tt::bench::RunChild;
using tt::bench::Sample;

namespace {

std::string ModID(int i) {
  char id[16];
  std::snprintf(id, sizeof id, "mod%04d", i);
  return id;
}

// A zip of `id` at `version` with `bytes` of incompressible filler, stored.
bool WriteZip(const std::string& path, const std::string& id, const std::string& version, std::size_t bytes) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (za == nullptr) return false;
  const std::string manifest = R"({"type": "code", "modid": ")" + id + R"(", "name": ")" + id +
                               R"(", "version": ")" + version + R"("})";
  std::string filler(bytes, '\0');
  std::mt19937_64 gen(std::hash<std::string>{}(id));
  for (char& c : filler) c = static_cast<char>(gen());
  zip_source_t* m = zip_source_buffer(za, manifest.data(), manifest.size(), 0);
  zip_source_t* f = zip_source_buffer(za, filler.data(), filler.size(), 0);
  bool ok = zip_file_add(za, "modinfo.json", m, 0) >= 0;
  const zip_int64_t at = ok ? zip_file_add(za, "assets.bin", f, 0) : -1;
  ok = at >= 0 && zip_set_file_compression(za, static_cast<zip_uint64_t>(at), ZIP_CM_STORE, 0) == 0;
  if (!ok || zip_close(za) != 0) {
    zip_discard(za);
    return false;
  }
  return true;
}

// The stand-in database and file host: the page of every mod offers 2.0.0,
// the same mod with the same filler, read as 2.0.0.
class Server {
 public:
  Server(const fs::path& dir, int mods, std::size_t bytes, std::chrono::milliseconds delay) {
    fs::create_directories(dir / "files");
    fs::create_directories(dir / "installed");
    for (int i = 0; i < mods; ++i) {
      const std::string path = (dir / "files" / (ModID(i) + ".zip")).string();
      if (!WriteZip(path, ModID(i), "2.0.0", bytes)) std::exit(1);
      files_[ModID(i)] = path;
      if (!WriteZip((dir / "installed" / (ModID(i) + ".zip")).string(), ModID(i), "1.0.0", bytes)) std::exit(1);
    }
    server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server_.set_keep_alive_max_count(100000);
    server_.set_tcp_nodelay(true);
    server_.Get(R"(/api/mod/(.+))", [this, delay](const httplib::Request& req, httplib::Response& res) {
      std::this_thread::sleep_for(delay);
      const std::string id = req.matches[1];
      res.set_content(R"({"statuscode": "200", "mod": {"name": ")" + id + R"(", "urlalias": ")" + id +
                          R"(", "releases": [{"modversion": "2.0.0", "filename": ")" + id + R"(.zip", "mainfile": ")" +
                          base() + "files/" + id + R"(.zip", "tags": ["1.20.0"]}]}})",
                      "application/json");
    });
    server_.Get(R"(/files/(.+)\.zip)", [this, delay](const httplib::Request& req, httplib::Response& res) {
      std::this_thread::sleep_for(delay);
      auto it = files_.find(req.matches[1]);
      if (it == files_.end()) {
        res.status = 404;
        return;
      }
      // From the disk piece by piece: a parent holding 100 MB would count in
      // each child's peak memory (forked before it executes).
      const std::string path = it->second;
      res.set_content_provider(fs::file_size(path), "application/zip",
                               [path](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 std::ifstream in(path, std::ios::binary);
                                 in.seekg(static_cast<std::streamoff>(offset));
                                 std::string piece(std::min<std::size_t>(length, 64 << 10), '\0');
                                 in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
                                 sink.write(piece.data(), static_cast<std::size_t>(in.gcount()));
                                 return in.gcount() > 0;
                               });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Server() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  std::map<std::string, std::string> files_;  // id -> path
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// The mods folder as before any run: every mod at 1.0.0, under its release's
// file name. The program never writes into a file it replaces, so links to
// the same files are safe.
void ResetMods(const fs::path& dir) {
  fs::remove_all(dir / "Mods");
  fs::create_directories(dir / "Mods");
  for (const auto& e : fs::directory_iterator(dir / "installed")) {
    fs::create_hard_link(e.path(), dir / "Mods" / e.path().filename());
  }
}

// The installed mods and a list of the updates.
void MakeFolder(const fs::path& dir, int mods) {
  ResetMods(dir);
  std::ofstream list(dir / "list.txt");
  for (int i = 0; i < mods; ++i) list << ModID(i) << "@2.0.0\n";
}

// One run of the program, in this process.
int RunOnce(const std::string& mode, const std::string& base, const fs::path& dir) {
  ResetMods(dir);
  tt::config::Settings s = tt::config::Defaults();
  s.ModPath = (dir / "Mods").string();
  s.BackupPath = (dir / "ModBackups").string();
  s.CacheDir = (dir / "cache").string();
  s.ModDBBase = base;
  s.ForceRefresh = true;
  s.NoConfirm = true;
  // The run history costs a rewrite of the whole file per run: point this
  // at a large one to see what that adds.
  if (const char* history = std::getenv("TANGLETHORNE_BENCH_HISTORY")) s.HistoryFile = history;
  tt::net::CurlHttpClient http;
  tt::moddb::CachedPageSource pages(http, s.ModDBBase, s.CacheDir, s.ForceRefresh);
  const tt::update::Services services{.Settings = s, .Http = http, .Pages = pages};
  std::ostringstream out;
  std::istringstream in("a\n");
  if (mode == "interactive") {
    tt::modes::Interactive(services, in, out);
  } else if (mode == "simple") {
    tt::modes::Simple(services, in, out);
  } else if (mode == "import") {
    tt::modes::Import(services, (dir / "list.txt").string(), out);
  } else {
    return 2;
  }
  pages.WaitForCacheWrites();
  // Every mod replaced (the simple mode also says SUCCESS for each removed backup).
  const std::string& text = out.str();
  std::size_t done = 0;
  for (const char* word : {" - OK\n", "SUCCESS\n"}) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++done;
  }
  const auto mods = static_cast<std::size_t>(std::distance(fs::directory_iterator(dir / "Mods"), {}));
  if (done < mods || text.find("FAIL") != std::string::npos) {
    std::fprintf(stderr, "%s run failed:\n%s\n", mode.c_str(), text.c_str());
    return 1;
  }
  return 0;
}

// curl, ten at once: the pages, then the files.
std::string CurlScript(const std::string& base, const fs::path& dir, int mods) {
  std::string pages = "curl -sSf --no-progress-meter -Z --parallel-max 10";
  std::string files = pages;
  for (int i = 0; i < mods; ++i) {
    pages += " -o /dev/null " + base + "api/mod/" + ModID(i);
    files += " -o " + (dir / "curl" / (ModID(i) + ".zip")).string() + " " + base + "files/" + ModID(i) + ".zip";
  }
  return pages + " && " + files;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "--run") return RunOnce(args[1], args[2], args[3]);
  const bool serve = !args.empty() && args[0] == "--serve";
  const std::size_t first = serve ? 1 : 0;
  auto number = [&](std::size_t at, int fallback) {
    return args.size() > first + at ? std::atoi(args[first + at].c_str()) : fallback;
  };
  const int mods = number(0, 100), megabytes = number(1, 1), delay_ms = number(2, 50), rounds = number(3, 5);
  if (mods <= 0 || megabytes <= 0 || delay_ms < 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: bench_many_updates [mods] [MB] [delay ms] [rounds]\n");
    return 2;
  }
  const fs::path dir = fs::path(tt::platform::TempDir()) / ("tanglethorne-many-" + std::to_string(getpid()));
  Server server(dir, mods, static_cast<std::size_t>(megabytes) << 20, std::chrono::milliseconds(delay_ms));
  MakeFolder(dir, mods);
  fs::create_directories(dir / "curl");
  if (serve) {
    std::printf("%s %s\n", server.base().c_str(), dir.c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    fs::remove_all(dir);
    return 0;
  }

  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::vector<std::string> modes = {"interactive", "simple", "import"};
  std::map<std::string, std::vector<double>> seconds;
  std::map<std::string, std::vector<double>> ratio;
  std::map<std::string, long> peak_kb;
  for (int r = 0; r < rounds; ++r) {
    const Sample curl = RunChild({"/bin/sh", "-c", CurlScript(server.base(), dir, mods)}, true);
    seconds["curl"].push_back(curl.seconds);
    for (const std::string& mode : modes) {
      const Sample s = RunChild({self, "--run", mode, server.base(), dir.string()}, true);
      seconds[mode].push_back(s.seconds);
      ratio[mode].push_back(s.seconds / curl.seconds);
      peak_kb[mode] = std::max(peak_kb[mode], s.max_rss_kb);
    }
  }
  fs::remove_all(dir);

  std::printf("%d updates of %d MB, %d ms per request, %d rounds (medians):\n", mods, megabytes, delay_ms, rounds);
  std::printf("  curl, ten at once, pages then files  %6.2f s\n", Median(seconds["curl"]));
  for (const std::string& mode : modes) {
    std::printf("  %-36s %6.2f s  %5.2fx curl (goal <= 1.50x)  peak %5.1f MB (goal < 60)\n", mode.c_str(),
                Median(seconds[mode]), Median(ratio[mode]), peak_kb[mode] / 1024.0);
  }
  return 0;
}
