// Downloads a 200 MB file from a local server with update::Download and with
// the curl command, each in its own child process, and prints throughput and
// peak memory of both. Goal: at least 0.9x curl's throughput, under 30 MB.
//
//   bench_download [megabytes] [rounds]

#include <httplib.h>
#include <zip.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/run_child.hpp"

#include "config/settings.hpp"
#include "moddb/page_source.hpp"
#include "net/curl_http_client.hpp"
#include "update/download.hpp"
#include "base/semver.hpp"
#include "update/selection.hpp"
#include "platform/paths.hpp"

namespace fs = std::filesystem;
using tt::bench::RunChild;
using tt::bench::Sample;

namespace {

// The child side of our own measurement: one download into `folder`.
int FetchWithUpdate(const std::string& url, const std::string& folder) {
  tt::config::Settings s = tt::config::Defaults();
  s.ModPath = folder;
  tt::net::CurlHttpClient http;
  tt::moddb::MemoryPageSource pages;
  const tt::update::Services services{.Settings = s, .Http = http, .Pages = pages};
  tt::update::Update u;
  u.URL = url;
  u.Filename = "big.zip";
  u.ModID = "bench";
  u.Version = *tt::base::NewSemVer("1.0.0");  // what the archive holds, as the download checks
  auto st = tt::update::Download(services, u);
  if (!st) {
    std::fprintf(stderr, "download failed: %s\n", st.error().Text().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--fetch") return FetchWithUpdate(argv[2], argv[3]);

  const long megabytes = argc > 1 ? std::atol(argv[1]) : 200;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const fs::path dir = fs::path(tt::platform::TempDir()) / ("tanglethorne-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "ours");
  fs::create_directories(dir / "curl");
  const fs::path payload = dir / "big.bin";
  {
    std::ofstream out(payload, std::ios::binary);
    std::mt19937_64 gen(42);
    std::vector<uint64_t> block(1 << 17);  // 1 MB
    for (long i = 0; i < megabytes; ++i) {
      for (auto& w : block) w = gen();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
  }
  // A mod archive, as the download checks: the payload stored beside a manifest.
  const fs::path source = dir / "big.zip";
  {
    static const char kManifest[] = R"({"modid": "bench", "version": "1.0.0"})";
    int err = 0;
    zip_t* za = zip_open(source.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    zip_source_t* manifest = za ? zip_source_buffer(za, kManifest, sizeof kManifest - 1, 0) : nullptr;
    zip_source_t* data = za ? zip_source_file(za, payload.c_str(), 0, -1) : nullptr;
    const zip_int64_t m = manifest ? zip_file_add(za, "modinfo.json", manifest, 0) : -1;
    const zip_int64_t d = data ? zip_file_add(za, "assets/big.bin", data, 0) : -1;
    if (m < 0 || d < 0 || zip_set_file_compression(za, static_cast<zip_uint64_t>(d), ZIP_CM_STORE, 0) < 0 ||
        zip_close(za) < 0) {
      std::fprintf(stderr, "could not write the release archive\n");
      return 1;
    }
  }
  const auto size = fs::file_size(source);

  httplib::Server server;
  server.Get("/big.zip", [&](const httplib::Request&, httplib::Response& res) {
    auto in = std::make_shared<std::ifstream>(source, std::ios::binary);
    auto buffer = std::make_shared<std::vector<char>>(256 * 1024);
    res.set_content_provider(size, "application/octet-stream",
                             [in, buffer](size_t offset, size_t length, httplib::DataSink& sink) {
                               in->seekg(static_cast<std::streamoff>(offset));
                               in->read(buffer->data(), static_cast<std::streamsize>(std::min(length, buffer->size())));
                               return in->gcount() > 0 && sink.write(buffer->data(), static_cast<size_t>(in->gcount()));
                             });
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/big.zip";
  const std::string self = fs::read_symlink("/proc/self/exe").string();

  std::vector<Sample> ours, theirs;
  for (int r = 0; r < rounds; ++r) {
    // Each run's unwritten data goes to the disk before the next run: curl
    // rewriting its file makes the kernel write it out when curl closes it,
    // and that write would otherwise slow the next run's sync.
    ours.push_back(RunChild({self, "--fetch", url, (dir / "ours").string()}, true));
    theirs.push_back(RunChild({"curl", "-s", "-f", "-o", (dir / "curl" / "big.zip").string(), url}, true));
    if (fs::file_size(dir / "ours" / "big.zip") != size || fs::file_size(dir / "curl" / "big.zip") != size) {
      std::fprintf(stderr, "a download came out short\n");
      return 1;
    }
  }
  server.stop();
  listener.join();

  auto report = [&](const char* name, std::vector<Sample> s) {
    std::sort(s.begin(), s.end(), [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; });
    const Sample& median = s[s.size() / 2];
    long rss = 0;
    for (const auto& x : s) rss = std::max(rss, x.max_rss_kb);
    const double mb = static_cast<double>(size) / (1024.0 * 1024.0);
    std::printf("%-16s median %.3f s  %8.1f MB/s   peak memory %.1f MB\n", name, median.seconds, mb / median.seconds,
                static_cast<double>(rss) / 1024.0);
    return mb / median.seconds;
  };
  std::printf("%ld MB over loopback, %d rounds each, median round:\n", megabytes, rounds);
  const double a = report("update::Download", ours);
  const double b = report("curl -o", theirs);
  std::printf("throughput ratio %.2fx curl\n", a / b);
  fs::remove_all(dir);
  return 0;
}
