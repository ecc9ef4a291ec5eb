// Release downloads that stall, on the real binary with the stall time
// shortened to 1 s: one stopping half-way and one dripping a byte at a time
// fail and put the mod back; a slow one that keeps moving is never cut.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/local_server.hpp"
#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace tt::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Names = std::vector<std::string>;

// StopHalfWay sends half and then nothing, Drip keeps sending but far too slowly, and Slow takes
// longer than the stall time while moving fast enough to be let through.
enum class Pace { StopHalfWay, Drip, Slow };

// Serves `bytes` at /release.zip at the given pace. Held answers end when
// the client goes or the test ends.
struct PacedServer {
  // Atomic because the server's handler reads it while the test's thread sets it. It is declared
  // before the server, so it is destroyed after it and a handler still finishing never reads a
  // dead flag.
  std::atomic<bool> done{false};
  LocalServer server;
  // The handler captures this, so the object must stay where it was built. The bytes are captured
  // by value and outlive the constructor's argument.
  PacedServer(std::string bytes, Pace pace) {
    server.Handle("/release.zip", [this, bytes, pace](const httplib::Request&, httplib::Response& res) {
      // The library calls the provider again and again with the offset reached so far, until the
      // announced size is sent or the provider returns false.
      res.set_content_provider(bytes.size(), "application/zip",
                               [this, bytes, pace](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (done || !sink.is_writable()) return false;
                                 switch (pace) {
                                   case Pace::StopHalfWay:
                                     // Only the first call, at offset 0, writes. Later calls sleep
                                     // briefly to avoid a busy loop and return true, which holds
                                     // the connection open without sending the rest.
                                     if (offset == 0) return sink.write(bytes.data(), bytes.size() / 2);
                                     std::this_thread::sleep_for(10ms);
                                     return true;
                                   case Pace::Drip:
                                     // One byte per 100 ms is about 10 bytes a second: data keeps
                                     // arriving, so a check for total silence would not catch this
                                     // case.
                                     std::this_thread::sleep_for(100ms);
                                     return sink.write(bytes.data() + offset, 1);
                                   case Pace::Slow: {
                                     // About 1.5 s for the whole file, never under 150 bytes/s.
                                     std::this_thread::sleep_for(50ms);
                                     // For 3000 bytes a step is 3000 / 30 + 1 = 101 bytes, so 30
                                     // steps of 50 ms make 1.5 s. The 1 keeps tiny files moving,
                                     // and the minimum stops the last step at the end of the data.
                                     const size_t n = std::min<size_t>(bytes.size() - offset, bytes.size() / 30 + 1);
                                     return sink.write(bytes.data() + offset, n);
                                   }
                                 }
                                 return false;
                               });
    });
  }
  // Runs before the members are destroyed, so held answers end and the server can shut down.
  ~PacedServer() { done = true; }
};

TEST(StallE2E, AStalledDownloadFailsAndPutsTheModBack) {
  struct Case {
    const char* name;
    Pace pace;
    bool replaced;
  } cases[] = {
      {"stops half-way", Pace::StopHalfWay, false},
      {"drips", Pace::Drip, false},
      {"slow but moving", Pace::Slow, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModWorld w;
    w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
    w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}});
    const std::string before = ReadFile(w.ModsDir() + "/foo.zip");
    PacedServer paced(w.ReleaseBytes("foo_1.2.0.zip"), c.pace);
    std::string page = ReadFile(w.CacheDir() + "/foo.json");
    const std::string from = w.URL("/files/foo_1.2.0.zip");
    // Points the cached page at the paced server and leaves the rest alone. The old URL must occur
    // in the page: otherwise find gives npos and replace throws.
    page.replace(page.find(from), from.size(), paced.server.url("/release.zip"));
    w.AddPageText("foo", page);

    RunOptions o;
    // The options are put together by hand because the stall time has to be added to the world's
    // environment.
    o.args = w.Args({"-y"});
    o.env = w.Env();
    o.env["TANGLETHORNE_STALL_SECONDS"] = "1";
    const auto start = std::chrono::steady_clock::now();
    RunResult r = RunProgram(o);
    const auto took = std::chrono::steady_clock::now() - start;

    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    // The half-way case would never end by itself, so this bound shows that the program gave up on
    // its own. It leaves ample room over the 1 s stall time and the 1.5 s slow download.
    EXPECT_LT(took, 10s);
    if (c.replaced) {
      EXPECT_THAT(r.out, HasSubstr(" Foo@v1.2.0 - OK\n"));
      EXPECT_EQ(Entries(w.ModsDir()), Names{"foo_1.2.0.zip"});
      EXPECT_EQ(ReadFile(w.ModsDir() + "/foo_1.2.0.zip"), w.ReleaseBytes("foo_1.2.0.zip"));
    } else {
      // Matching stops at "too slow." because libcurl goes on with measured figures there.
      EXPECT_THAT(r.out, HasSubstr(" Foo@v1.2.0- Get \"" + paced.server.url("/release.zip") +
                                   "\": Timeout was reached: Operation too slow."));
      EXPECT_EQ(Entries(w.ModsDir()), Names{"foo.zip"});
      EXPECT_EQ(ReadFile(w.ModsDir() + "/foo.zip"), before);
    }
    // Holds for both outcomes: the old mod is either replaced and removed or moved back.
    EXPECT_EQ(Entries(w.BackupDir()), Names{});
  }
}

}  // namespace
}  // namespace tt::test
