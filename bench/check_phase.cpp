// Times the check phase of "--dry-run --no-confirm" (the interactive mode,
// in-process) over a mods folder of zip mods whose pages come from a local
// server that answers every request after a fixed delay, and counts the TCP
// connections the server saw. Prints the figures next to the two floors: one
// page after the other, and ten at once.
//
//   bench_check_phase [mods] [delay ms] [rounds]     (default 200 50 3)
//
// Each round uses a fresh server (so no connection is carried over) and an
// empty page cache. Data goes to a temporary folder removed afterwards.

#include <httplib.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.hpp"
#include "moddb/page_cache.hpp"
#include "moddb/page_source.hpp"
#include "net/curl_http_client.hpp"
#include "modes/interactive.hpp"
#include "platform/paths.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Counts accepted connections: the server hands each one to its task queue.
class CountingQueue final : public httplib::TaskQueue {
 public:
  CountingQueue(std::atomic<int>& count, std::size_t threads) : count_(count), pool_(threads) {}
  void enqueue(std::function<void()> fn) override {
    ++count_;
    pool_.enqueue(std::move(fn));
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  std::atomic<int>& count_;
  httplib::ThreadPool pool_;
};

// The mod database with a round trip of `delay` on every request.
class SlowDatabase {
 public:
  explicit SlowDatabase(std::chrono::milliseconds delay) {
    // Like a production server: connections stay open for many requests,
    // and enough workers that none waits for another's connection.
    server_.new_task_queue = [this] { return new CountingQueue(connections_, 64); };
    server_.set_keep_alive_max_count(100000);
    server_.set_tcp_nodelay(true);
    server_.Get(R"(/api/mod/(.+))", [this, delay](const httplib::Request& req, httplib::Response& res) {
      std::this_thread::sleep_for(delay);
      ++requests_;
      const std::string id = req.matches[1];
      res.set_content(R"({"statuscode": "200", "mod": {"name": ")" + id + R"(", "urlalias": ")" + id +
                          R"(", "releases": [{"modversion": "2.0.0", "filename": ")" + id +
                          R"(.zip", "mainfile": "http://127.0.0.1/files/)" + id +
                          R"(.zip", "tags": ["1.20.0"]}]}})",
                      "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~SlowDatabase() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int connections() const { return connections_.load(); }
  int requests() const { return requests_.load(); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<int> requests_{0};
};

// Notes when the check phase starts (its heading is out) and ends (the
// summary line is out).
class Stopwatch final : public std::streambuf {
 public:
  std::optional<Clock::time_point> start, end;
  std::string text;

 protected:
  int_type overflow(int_type ch) override {
    if (ch != traits_type::eof()) {
      char c = traits_type::to_char_type(ch);
      xsputn(&c, 1);
    }
    return ch;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text.append(s, static_cast<std::size_t>(n));
    if (!start && text.find(":: Searching for updates...\n") != std::string::npos) start = Clock::now();
    if (!end && text.find(" updates available (") != std::string::npos) end = Clock::now();
    return n;
  }
};

bool MakeMods(const std::string& folder, int mods) {
  fs::create_directories(folder);
  for (int i = 0; i < mods; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "mod%04d", i);
    std::string path = folder + "/" + id + ".zip";
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (za == nullptr) return false;
    std::string manifest = std::string(R"({"type": "code", "modid": ")") + id + R"(", "name": ")" + id +
                           R"(", "version": "1.0.0"})";
    zip_source_t* s = zip_source_buffer(za, manifest.data(), manifest.size(), 0);
    if (zip_file_add(za, "modinfo.json", s, 0) < 0 || zip_close(za) != 0) {
      zip_discard(za);
      return false;
    }
  }
  return true;
}

struct Round {
  double seconds = 0;
  int connections = 0;
  int requests = 0;
};

std::optional<Round> RunRound(const fs::path& dir, int mods, std::chrono::milliseconds delay) {
  SlowDatabase db(delay);
  tt::config::Settings s = tt::config::Defaults();
  s.ModPath = (dir / "Mods").string();
  s.BackupPath = (dir / "ModBackups").string();
  s.CacheDir = (dir / "cache").string();
  s.ModDBBase = db.base();
  s.DryRun = true;
  s.NoConfirm = true;
  s.ForceRefresh = true;
  tt::net::CurlHttpClient http;
  tt::moddb::CachedPageSource pages(http, s.ModDBBase, s.CacheDir, s.ForceRefresh);
  const tt::update::Services services{.settings = s, .http = http, .pages = pages};

  Stopwatch watch;
  std::ostream out(&watch);
  std::istringstream in("\n");
  tt::modes::Interactive(services, in, out);
  pages.WaitForCacheWrites();

  const std::string summary = ":: " + std::to_string(mods) + " updates available (0 are up to date).";
  if (!watch.start || !watch.end || watch.text.find(summary) == std::string::npos) {
    std::fprintf(stderr, "unexpected output:\n%s\n", watch.text.c_str());
    return std::nullopt;
  }
  return Round{std::chrono::duration<double>(*watch.end - *watch.start).count(), db.connections(), db.requests()};
}

}  // namespace

int main(int argc, char** argv) {
  const int mods = argc > 1 ? std::atoi(argv[1]) : 200;
  const int delay_ms = argc > 2 ? std::atoi(argv[2]) : 50;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  if (mods <= 0 || delay_ms < 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: bench_check_phase [mods] [delay ms] [rounds]\n");
    return 2;
  }
  const fs::path dir = fs::path(tt::platform::TempDir()) / ("tanglethorne-check-" + std::to_string(getpid()));
  if (!MakeMods((dir / "Mods").string(), mods)) {
    std::fprintf(stderr, "could not write the mods folder\n");
    return 1;
  }

  std::vector<Round> all;
  for (int r = 0; r < rounds; ++r) {
    fs::remove_all(dir / "cache");
    auto round = RunRound(dir, mods, std::chrono::milliseconds(delay_ms));
    if (!round) return 1;
    all.push_back(*round);
  }
  fs::remove_all(dir);

  std::sort(all.begin(), all.end(), [](const Round& a, const Round& b) { return a.seconds < b.seconds; });
  const Round& median = all[all.size() / 2];
  int connections = 0, requests = 0;
  for (const auto& r : all) {
    connections = std::max(connections, r.connections);
    requests = std::max(requests, r.requests);
  }
  const double delay = delay_ms / 1000.0;
  const double one_by_one = mods * delay;
  const double ten_at_once = ((mods + 9) / 10) * delay;
  std::printf("check phase, %d mods, %d ms per request, %d rounds (median):\n", mods, delay_ms, rounds);
  std::printf("  measured             %7.3f s   (%.2fx the ten-at-once floor; goal <= 1.50x)\n", median.seconds,
              median.seconds / ten_at_once);
  std::printf("  floor, ten at once   %7.3f s\n", ten_at_once);
  std::printf("  floor, one by one    %7.3f s   (%.1fx slower than measured)\n", one_by_one,
              one_by_one / median.seconds);
  std::printf("  requests per round   %7d\n", requests);
  std::printf("  TCP connections      %7d     (most in a round; goal <= 10)\n", connections);
  return 0;
}
