// Peak memory of the real program on crafted input that real mods never
// hold: 100 mods whose pages are 10 MB each, 10 whose pages hold 200,000
// releases each (listing and a dry run), 200
// archives each holding a "modinfo.json" of 16.7 MB of blanks, and 200 or
// 1,000 whose manifests are just under the 1 MiB cap, the bulk in the
// description, the name or the authors (discovery through --export, and the
// listing).
//
//   bench_hostile_input [program]     (default the one built here)
//
// Each run is a child process measured by wait4; the data is written by a
// forked child first so the parent's own memory stays out of the figures.
// Data goes to a temporary folder that is removed afterwards.
//
// The program asks only the database it was built for, so the 10 MB pages
// fetched from a local server are measured with the modes run in a forked
// child of this benchmark (the code built here, whatever `program` is),
// the server in another.

#include <httplib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "moddb/page_cache.hpp"
#include "moddb/page_source.hpp"
#include "modes/interactive.hpp"
#include "modes/listing.hpp"
#include "net/curl_http_client.hpp"
#include "platform/paths.hpp"

namespace {

namespace fs = std::filesystem;

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs `body` in a forked child and waits for it.
template <class Body>
bool InChild(const Body& body, const std::string& root) {
  pid_t pid = fork();
  if (pid == 0) {
    body(root);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string BigPage(const std::string& id, const std::string& text) {
  return R"({"mod":{"name":")" + id + R"(","urlalias":")" + id + R"(","text":")" + text +
         R"(","releases":[{"modversion":"1.0.0","filename":")" + id + R"(.zip","mainfile":"http://127.0.0.1:9/)" + id +
         R"(.zip","tags":["1.20.0"],"changelog":"y"}]}})";
}

void MakeBigPages(const std::string& root) {
  const std::string text(10'000'000, 'x');
  for (int i = 0; i < 100; ++i) {
    std::string id = "big" + std::to_string(i);
    fs::create_directories(root + "/Mods/" + id);
    Write(root + "/Mods/" + id + "/modinfo.json",
          R"({"modid":")" + id + R"(","name":")" + id + R"(","version":"1.0.0"})");
    Write(root + "/tmp/Tanglethorne/" + id + ".json", BigPage(id, text));
  }
}

// 10 mods whose cached pages hold 200,000 releases each (about 50 MiB, under
// the 64 MiB cap).
void MakeManyReleasePages(const std::string& root) {
  for (int i = 0; i < 10; ++i) {
    std::string id = "many" + std::to_string(i);
    fs::create_directories(root + "/Mods/" + id);
    Write(root + "/Mods/" + id + "/modinfo.json",
          R"({"modid":")" + id + R"(","name":")" + id + R"(","version":"1.0.0"})");
    std::string page = R"({"mod":{"name":")" + id + R"(","urlalias":")" + id + R"(","releases":[)";
    for (int r = 199'999; r >= 0; --r) {
      const std::string v = "1." + std::to_string(r / 1000) + "." + std::to_string(r % 1000);
      const std::string file = id + "_" + v + ".zip";
      page += R"({"releaseid":)" + std::to_string(r) + R"(,"mainfile":"https://mods.vintagestory.at/download/)" +
              std::to_string(r) + "/" + file + R"(","filename":")" + file + R"(","fileid":)" + std::to_string(r) +
              R"(,"downloads":)" + std::to_string(r * 3) + R"(,"tags":["v1.20.0","v1.20.1"],"modidstr":")" + id +
              R"(","modversion":")" + v + R"(","created":"2024-01-01"})" + (r > 0 ? "," : "");
    }
    page += R"(]},"statuscode":"200"})";
    Write(root + "/tmp/Tanglethorne/" + id + ".json", page);
  }
}

// A server process answering every page with a 10 MB one; its port, or 0.
int StartPageServer(pid_t& pid) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string text(10'000'000, 'x');
    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server.Get(R"(/api/mod/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
      // Not a text type, so the server doesn't compress it.
      res.set_content(BigPage(req.matches[1], text), "application/octet-stream");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    if (write(fds[1], &port, sizeof port) != static_cast<ssize_t>(sizeof port)) _exit(1);
    close(fds[1]);
    server.listen_after_bind();
    _exit(0);
  }
  close(fds[1]);
  int port = 0;
  if (read(fds[0], &port, sizeof port) != static_cast<ssize_t>(sizeof port)) port = 0;
  close(fds[0]);
  return port;
}

// Waits for the measured child `pid`; prints its peak memory and time.
void WaitAndReport(pid_t pid, const char* what) {
  int status = 0;
  rusage ru{};
  auto start = std::chrono::steady_clock::now();
  wait4(pid, &status, 0, &ru);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("  %-34s peak RSS %7.1f MiB, %.2f s%s\n", what, static_cast<double>(ru.ru_maxrss) / 1024.0, secs,
              WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "  (failed)");
  std::fflush(stdout);
}

// The listing (or a dry run) in a forked child over pages fetched from
// `port`, measured as Measure does.
void MeasureFetched(const char* what, const std::string& root, int port, bool dryRun) {
  pid_t pid = fork();
  if (pid == 0) {
    tt::config::Settings s = tt::config::Defaults();
    s.ModPath = root + "/Mods";
    s.BackupPath = root + "/ModBackups";
    s.CacheDir = root + "/tmp/Tanglethorne";
    s.ModDBBase = "http://127.0.0.1:" + std::to_string(port) + "/";
    s.ForceRefresh = true;
    s.DryRun = dryRun;
    s.NoConfirm = dryRun;
    tt::net::CurlHttpClient http;
    tt::moddb::CachedPageSource pages(http, s.ModDBBase, s.CacheDir, s.ForceRefresh);
    const tt::update::Services services{.settings = s, .http = http, .pages = pages};
    std::ostringstream out;
    std::istringstream in("\n");
    if (dryRun) {
      tt::modes::Interactive(services, in, out);
    } else {
      tt::modes::List(services, out);
    }
    pages.WaitForCacheWrites();
    // Every page was fetched and decoded.
    const std::string expected = dryRun ? ":: 0 updates available (100 are up to date)." : "big99";
    _exit(out.str().find(expected) != std::string::npos ? 0 : 1);
  }
  WaitAndReport(pid, what);
}

void MakeBlankManifests(const std::string& root) {
  const std::string blanks(16'700'000, ' ');
  fs::create_directories(root + "/Mods");
  for (int i = 0; i < 200; ++i) {
    std::string path = root + "/Mods/blank" + std::to_string(i) + ".zip";
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    zip_file_add(za, "modinfo.json", zip_source_buffer(za, blanks.data(), blanks.size(), 0), 0);
    zip_close(za);
  }
  // The listing asks for the page of the empty mod id: a cached answer keeps it off the network.
  Write(root + "/tmp/Tanglethorne/.json", R"({"statuscode":"404"})");
}

std::string program = TT_BINARY_PATH;


// Real-looking manifests just under the 1 MiB cap, the bulk in `field`: what
// discovery would keep is that text itself.
enum class Bulk { description, name, authors };

void MakeNearCapManifests(const std::string& root, int count, Bulk field) {
  const std::string text(1024 * 1024 - 200, 'x');
  std::string authors;
  while (authors.size() + 1100 < text.size()) authors += (authors.empty() ? "\"" : ",\"") + std::string(1000, 'a') + "\"";
  fs::create_directories(root + "/Mods");
  for (int i = 0; i < count; ++i) {
    std::string id = "long" + std::to_string(i);
    std::string manifest = R"({"modid":")" + id + R"(","version":"1.0.0",)";
    switch (field) {
      case Bulk::description:
        manifest += R"("name":"Long","description":")" + text + "\"}";
        break;
      case Bulk::name:
        manifest += R"("name":")" + text + "\"}";
        break;
      case Bulk::authors:
        manifest += R"("name":"Long","authors":[)" + authors + "]}";
        break;
    }
    int err = 0;
    zip_t* za = zip_open((root + "/Mods/" + id + ".zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    zip_file_add(za, "modinfo.json", zip_source_buffer(za, manifest.data(), manifest.size(), 0), 0);
    zip_close(za);
    Write(root + "/tmp/Tanglethorne/" + id + ".json", R"({"statuscode":"404"})");
  }
}

// Runs the program on `root` with `args`; prints its peak memory and time.
void Measure(const char* what, const std::string& root, std::vector<std::string> args) {
  std::vector<std::string> full = {program, "--mod-path", root + "/Mods"};
  full.insert(full.end(), args.begin(), args.end());
  pid_t pid = fork();
  if (pid == 0) {
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    setenv("HOME", root.c_str(), 1);
    std::vector<char*> argv;
    for (auto& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "r", stdin);
    execv(argv[0], argv.data());
    _exit(127);
  }
  WaitAndReport(pid, what);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) program = argv[1];
  std::string root = tt::platform::JoinPath(tt::platform::TempDir(), "tt-bench-hostile-" + std::to_string(getpid()));
  fs::create_directories(root + "/tmp");
  ::mkdir((root + "/tmp/Tanglethorne").c_str(), 0700);

  std::printf("100 mods with 10 MB pages (from the page cache):\n");
  std::fflush(stdout);
  if (!InChild(MakeBigPages, root)) return 1;
  Measure("--list", root, {"--list"});
  Measure("--dry-run --no-confirm", root, {"--dry-run", "--no-confirm"});

  std::printf("100 mods with 10 MB pages (fetched from a local server, modes in process):\n");
  std::fflush(stdout);
  pid_t server = 0;
  if (int port = StartPageServer(server); port != 0) {
    MeasureFetched("listing", root, port, false);
    MeasureFetched("dry run", root, port, true);
  }
  if (server > 0) {
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
  }
  fs::remove_all(root + "/Mods");
  for (const auto& e : fs::directory_iterator(root + "/tmp/Tanglethorne")) fs::remove(e.path());

  std::printf("10 mods with 50 MiB pages of 200,000 releases (from the page cache):\n");
  std::fflush(stdout);
  if (!InChild(MakeManyReleasePages, root)) return 1;
  Measure("--list", root, {"--list"});
  Measure("--dry-run --no-confirm", root, {"--dry-run", "--no-confirm"});
  fs::remove_all(root + "/Mods");
  for (const auto& e : fs::directory_iterator(root + "/tmp/Tanglethorne")) fs::remove(e.path());

  std::printf("200 archives, each a modinfo.json of 16.7 MB of blanks:\n");
  std::fflush(stdout);
  if (!InChild(MakeBlankManifests, root)) return 1;
  Measure("--export (discovery)", root, {"--export", root + "/list.txt"});
  Measure("--list", root, {"--list"});
  fs::remove_all(root + "/Mods");
  for (const auto& e : fs::directory_iterator(root + "/tmp/Tanglethorne")) fs::remove(e.path());

  const struct {
    const char* title;
    int count;
    Bulk field;
  } nearCap[] = {
      {"200 archives, each a modinfo.json of 1 MiB with a 1 MB description:", 200, Bulk::description},
      {"1,000 archives, each a modinfo.json of 1 MiB with a 1 MB description:", 1000, Bulk::description},
      {"1,000 archives, each a modinfo.json of 1 MiB with a 1 MB name:", 1000, Bulk::name},
      {"1,000 archives, each a modinfo.json of 1 MiB of authors (1 KB each):", 1000, Bulk::authors},
  };
  for (const auto& c : nearCap) {
    std::printf("%s\n", c.title);
    std::fflush(stdout);
    if (!InChild([&](const std::string& r) { MakeNearCapManifests(r, c.count, c.field); }, root)) return 1;
    Measure("--export (discovery)", root, {"--export", root + "/list.txt"});
    Measure("--list", root, {"--list"});
    fs::remove_all(root + "/Mods");
    for (const auto& e : fs::directory_iterator(root + "/tmp/Tanglethorne")) fs::remove(e.path());
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
