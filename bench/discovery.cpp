// Times ManifestsFromPath over a mods folder of 1,000 realistic zip mods and
// reports peak memory; then again with archives 4x bigger, to show that the
// cost follows the number of mods, not their size.
//
//   bench_discovery [mods] [entries] [entry KiB]     (default 1000 300 10)
//
// The scan runs in a fresh child process so its peak memory is its own.
// Data goes to a temporary folder that is removed afterwards.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "installed/discovery.hpp"
#include "base/bounded_pool.hpp"
#include "platform/paths.hpp"
#include "platform/time_zone.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Linux carries ru_maxrss over an exec, so a spawned child would report the
// parent's peak; VmHWM belongs to the current image alone.
long PeakRssKiB() {
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    }
    std::fclose(f);
    if (kib >= 0) return kib;
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

int Scan(const std::string& folder) {
  auto start = std::chrono::steady_clock::now();
  auto mods = tt::installed::ManifestsFromPath(folder);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!mods) {
    std::fprintf(stderr, "scan failed: %s\n", mods.error().Text().c_str());
    return 1;
  }
  int bad = 0;
  for (const auto& m : *mods) bad += m->Error ? 1 : 0;
  std::printf("  %zu mods (%d with errors) in %.3f s, peak RSS %.1f MiB\n", mods->size(), bad, secs,
              static_cast<double>(PeakRssKiB()) / 1024.0);
  return bad == 0 ? 0 : 1;
}

// Writes `mods` archives of `entries` stored entries of `entry_size` random
// bytes each, with "modinfo.json" among them.
bool MakeMods(const std::string& folder, int mods, int entries, std::size_t entry_size, const std::string& pool) {
  fs::create_directories(folder);
  std::atomic<bool> ok{true};
  tt::base::RunBounded(static_cast<std::size_t>(mods), 16, [&](std::size_t i) {
    std::string path = folder + "/mod" + std::to_string(i) + ".zip";
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (za == nullptr) {
      ok = false;
      return;
    }
    std::string manifest = "{\"type\":\"code\",\"modid\":\"mod" + std::to_string(i) + "\",\"name\":\"Mod " +
                           std::to_string(i) + "\",\"version\":\"1.0." + std::to_string(i) +
                           "\",\"dependencies\":{\"game\":\"1.20.0\"}}";
    for (int e = 0; e < entries; ++e) {
      if (e == entries / 2) {
        zip_source_t* s = zip_source_buffer(za, manifest.data(), manifest.size(), 0);
        zip_file_add(za, "modinfo.json", s, 0);
      }
      std::size_t off = (i * 7919 + static_cast<std::size_t>(e) * 104729) % (pool.size() - entry_size);
      zip_source_t* s = zip_source_buffer(za, pool.data() + off, entry_size, 0);
      std::string name = "assets/mod" + std::to_string(i) + "/textures/block/t" + std::to_string(e) + ".png";
      zip_int64_t idx = zip_file_add(za, name.c_str(), s, 0);
      if (idx >= 0) zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    }
    if (zip_close(za) != 0) {
      ok = false;
      zip_discard(za);
    }
  });
  return ok;
}

int RunChild(const std::string& self, const std::string& folder) {
  std::vector<std::string> args = {self, "--scan", folder};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

std::uintmax_t FolderBytes(const std::string& folder) {
  std::uintmax_t total = 0;
  for (const auto& e : fs::directory_iterator(folder)) total += e.file_size();
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  tt::platform::PinTimeZone();
  if (argc == 3 && std::string(argv[1]) == "--scan") return Scan(argv[2]);

  int mods = argc > 1 ? std::atoi(argv[1]) : 1000;
  int entries = argc > 2 ? std::atoi(argv[2]) : 300;
  std::size_t entry_kib = argc > 3 ? static_cast<std::size_t>(std::atoi(argv[3])) : 10;
  std::string self = fs::canonical("/proc/self/exe").string();

  std::string pool(64u << 20, '\0');
  std::mt19937_64 rng(42);
  for (std::size_t i = 0; i + 8 <= pool.size(); i += 8) {
    std::uint64_t v = rng();
    std::memcpy(pool.data() + i, &v, 8);
  }

  std::string root = tt::platform::JoinPath(tt::platform::TempDir(), "tt-bench-discovery-" + std::to_string(getpid()));
  int rc = 0;
  for (int scale : {1, 4}) {
    std::string folder = root + "/x" + std::to_string(scale);
    std::size_t entry_size = entry_kib * 1024 * static_cast<std::size_t>(scale);
    if (!MakeMods(folder, mods, entries, entry_size, pool)) {
      std::fprintf(stderr, "could not write the archives in %s\n", folder.c_str());
      rc = 1;
      break;
    }
    double mib = static_cast<double>(FolderBytes(folder)) / (1024.0 * 1024.0);
    std::printf("%d archives of %d entries, %.1f MiB each (%.0f MiB in all), warm page cache:\n", mods, entries + 1,
                mib / mods, mib);
    std::fflush(stdout);
    for (int run = 0; run < 3; ++run) rc |= RunChild(self, folder);
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return rc;
}
