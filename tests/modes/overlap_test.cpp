// The update modes with their page fetches overlapped: pages come from a
// local server that answers each mod after its own delay (the later mods
// first), and the transcripts, files and requests must be those of a walk
// that fetches one page after the other.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <streambuf>
#include <thread>
#include <vector>

#include "config/settings.hpp"
#include "moddb/page_cache.hpp"
#include "moddb/page_source.hpp"
#include "net/curl_http_client.hpp"
#include "modes/interactive.hpp"
#include "modes/simple.hpp"
#include "platform/time_zone.hpp"
#include "support/local_server.hpp"
#include "support/mod_world.hpp"
#include "support/mode_run.hpp"
#include "support/services.hpp"
#include "support/test_certs.hpp"
#include "support/temp_dir.hpp"

namespace tt::modes {
namespace {

// As the program does at start-up, before any thread: with TZ unset, every
// zip opened on a discovery thread makes glibc rebuild its zone data, which
// a thread-checking run of these tests reports as a race.
const bool kZonePinned = [] {
  platform::PinTimeZone();
#ifndef _WIN32
  ::tzset();
#endif
  return true;
}();

using namespace std::chrono_literals;
using test::Entries;
using test::ModWorld;
using test::ReleaseSpec;

// Runs in the server's handler before a page is answered.
using Gate = std::function<void()>;
Gate After(std::chrono::milliseconds delay) {
  return [delay] { std::this_thread::sleep_for(delay); };
}

// The mod database on a local server: the pages ModWorld would have cached,
// served instead, each behind a gate of its own.
class PageServer {
 public:
  explicit PageServer(test::LocalServer::Scheme scheme = test::LocalServer::Scheme::http) : server_(scheme) {}
  void Page(ModWorld& w, const std::string& id, const std::string& name, const std::vector<ReleaseSpec>& releases,
            Gate gate = {}) {
    w.AddPage(id, name, releases);
    const std::string cached = w.CacheDir() + "/" + id + ".json";
    std::string doc = test::ReadFile(cached);
    std::filesystem::remove(cached);
    server_.Handle("/api/mod/" + id, [doc, gate](const httplib::Request&, httplib::Response& res) {
      if (gate) gate();
      res.set_content(doc, "application/json");
    });
  }
  void Down(const std::string& id, Gate gate = {}) {
    server_.Handle("/api/mod/" + id, [gate](const httplib::Request&, httplib::Response& res) {
      if (gate) gate();
      res.status = 500;
      res.set_content("<html>down</html>", "text/html");
    });
  }
  // Requests per page path ("/api/mod/a" -> 1).
  std::map<std::string, int> Requests() const {
    std::map<std::string, int> n;
    for (const auto& r : server_.requests()) ++n[r.path];
    return n;
  }
  config::Settings Settings(const ModWorld& w) const {
    auto s = w.Settings();
    s.ModDBBase = server_.base_url();
    return s;
  }
  std::string PageURL(const std::string& alias) const { return server_.base_url() + alias; }
  test::LocalServer& server() { return server_; }

 private:
  test::LocalServer server_;
};

// "m<n>", the id of the n-th generated mod.
std::string modID(int n) {
  char id[16];
  std::snprintf(id, sizeof id, "m%d", n);
  return id;
}

std::string run(const config::Settings& s, const std::string& input, test::ConsoleMode mode) {
  return test::RunMode(mode, s, input);
}

// One mod of every kind; the pages of the earlier mods take longest, so
// results come in against discovery order.
struct MixedWorld {
  ModWorld w;
  PageServer db;
  MixedWorld() {
    w.AddMod({.entry = "a.zip", .modid = "a", .name = "A", .version = "1.0.0"});
    w.AddMod({.entry = "b.zip", .modid = "b", .name = "B", .version = "1.0.0"});
    w.AddMod({.entry = "c.zip", .modid = "c", .name = "C", .version = "1.0.0"});
    w.AddMod({.entry = "d.zip", .rawFile = "not a zip"});
    w.AddMod({.entry = "e.zip", .name = "E", .version = "1.0.0"});
    w.AddMod({.entry = "f.zip", .modid = "f", .name = "F", .version = "1.0.0"});
    w.AddMod({.entry = "g", .modid = "g", .name = "G", .version = "1.0.0"});
    w.AddMod({.entry = "h.zip", .modid = "h", .name = "H", .version = "1.0.0"});
    db.Page(w, "a", "A", {{.version = "1.1.0", .filename = "a_1.1.0.zip"}}, After(250ms));
    db.Page(w, "b", "B", {{.version = "1.0.0", .filename = "b.zip"}}, After(200ms));
    db.Page(w, "c", "C", {{.version = "9.0.0", .filename = "c_9.zip"}});
    db.Down("f", After(150ms));
    db.Page(w, "g", "G", {{.version = "1.1.0-rc.1", .filename = "g_rc.zip"}}, After(100ms));
    db.Page(w, "h", "H", {{.version = "2.0.0", .filename = "h_2.0.0.zip"}});
  }
  config::Settings Settings() const {
    auto s = db.Settings(w);
    s.IgnoredMods = {"c"};
    return s;
  }
  // Every page the walk needs exactly once (the failed one too); none for
  // the ignored mod, the unreadable one or the one without an id.
  void ExpectEachPageOnce() const {
    EXPECT_EQ(db.Requests(), (std::map<std::string, int>{
                                 {"/api/mod/a", 1}, {"/api/mod/b", 1}, {"/api/mod/f", 1},
                                 {"/api/mod/g", 1}, {"/api/mod/h", 1}}));
  }
};

const char* const kBrokenZip = "zip: Not a zip archive";
const char* const kDownError =
    "Info.CheckUpdates: syntax error at line 1, column 1: unexpected character '<', looking for a value";

TEST(Overlap, InteractiveTranscriptFilesAndRequestsAreThoseOfTheOneByOneWalk) {
  MixedWorld m;
  auto s = m.Settings();
  s.NoConfirm = true;
  EXPECT_EQ(run(s, "", Interactive),
            ":: Searching for updates...\n"
            " C@v1.0.0 - Ignored\n"
            ":: Errors encountered during check:\n"
            " : " + std::string(kBrokenZip) + "\n"
            " E: no modid\n"
            " F: " + kDownError + "\n"
            ":: Pre-release updates skipped:\n"
            " G (v1.0.0 -> v1.1.0-rc.1) - " + m.db.PageURL("g") + "\n"
            ":: 2 updates available (1 are up to date).\n\n"
            "[1] A (v1.0.0 -> v1.1.0) - " + m.db.PageURL("a") + "\n"
            "[2] H (v1.0.0 -> v2.0.0) - " + m.db.PageURL("h") + "\n"
            "\n"
            ":: Updating mods...\n"
            " A@v1.1.0 - OK\n"
            " H@v2.0.0 - OK\n"
            "Press any key to exit...");
  EXPECT_EQ(Entries(m.w.ModsDir()), (std::vector<std::string>{"a_1.1.0.zip", "b.zip", "c.zip", "d.zip", "e.zip",
                                                               "f.zip", "g", "h_2.0.0.zip"}));
  m.ExpectEachPageOnce();
}

TEST(Overlap, SimpleTranscriptFilesAndRequestsAreThoseOfTheOneByOneWalk) {
  MixedWorld m;
  EXPECT_EQ(run(m.Settings(), "n\ny\n", Simple),
            "Updating mods: " + m.w.ModsDir() + "\n"
            "Update A: v1.0.0 => v1.1.0? [Y/n/a] "
            "B@v1.0.0 - No updates\n"
            "C@v1.0.0 - Ignore\n"
            "\x1b[0;31m!!! d.zip - Failed: " + kBrokenZip + "\n\x1b[0m"
            "E@v1.0.0 - no modid\n"
            "F@v1.0.0 - " + kDownError + "\n"
            "G@v1.0.0 - Pre-release version available\n"
            "Update H: v1.0.0 => v2.0.0? [Y/n/a] "
            "Downloading H: v1.0.0 => v2.0.0 - SUCCESS\n"
            "Removing H@v1.0.0 - SUCCESS\n"
            "Finished update\n"
            "Press any key ");
  EXPECT_EQ(Entries(m.w.ModsDir()), (std::vector<std::string>{"a.zip", "b.zip", "c.zip", "d.zip", "e.zip", "f.zip",
                                                               "g", "h_2.0.0.zip"}));
  m.ExpectEachPageOnce();
}

void setEnv(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
  ::_putenv_s(name, value ? value->c_str() : "");
#else
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
#endif
}

// Points the program's client at the test CA for the lifetime of this object.
class TrustTestCA {
 public:
  TrustTestCA() {
    if (const char* old = std::getenv("CURL_CA_BUNDLE")) old_ = old;
    setEnv("CURL_CA_BUNDLE", test::GetTestCerts().ca_file);
  }
  ~TrustTestCA() { setEnv("CURL_CA_BUNDLE", old_); }

 private:
  std::optional<std::string> old_;
};

// 40 pages at 100 ms each: one after the other that is 4 s; ten at once
// about 0.4 s. The bound is loose for slow and sanitized builds.
TEST(Overlap, FortySlowPagesAreCheckedTenAtATimeOverAtMostTenConnections) {
  using Scheme = test::LocalServer::Scheme;
  struct Case {
    const char* name;
    test::ConsoleMode mode;
    Scheme scheme;
  };
  TrustTestCA trust;
  for (const Case& c : {Case{"interactive", Interactive, Scheme::http}, Case{"simple", Simple, Scheme::http},
                        Case{"interactive over TLS", Interactive, Scheme::https}}) {
    SCOPED_TRACE(c.name);
    ModWorld w;
    PageServer db(c.scheme);
    for (int i = 0; i < 40; ++i) {
      std::string id = modID(100 + i);
      w.AddMod({.entry = id + ".zip", .modid = id, .name = id, .version = "1.0.0"});
      db.Page(w, id, id, {{.version = "1.1.0", .filename = id + "_1.1.0.zip"}});
    }
    db.server().SetDelay(100ms);
    auto s = db.Settings(w);
    s.DryRun = true;
    s.NoConfirm = true;
    auto start = std::chrono::steady_clock::now();
    std::string out = run(s, "", c.mode);
    auto took = std::chrono::steady_clock::now() - start;
    // One by one can't take less than 40 x 100 ms = 4 s; ten at once needs
    // about 0.4 s. The margin is for TLS handshakes on a loaded machine (and
    // under Wine), which alone took over 2.5 s there.
#ifdef _WIN32
    // Under Wine the TLS handshakes alone can take that long on a busy
    // machine, whatever the overlap; the plain cases show the overlap there.
    const bool timed = c.scheme != Scheme::https;
#else
    const bool timed = true;
#endif
    if (timed) {
      EXPECT_LT(took, 3500ms) << out;
    }
    EXPECT_NE(out.find("m139"), std::string::npos) << out;
    EXPECT_EQ(db.server().requests().size(), 40u);
    EXPECT_LE(db.server().connections(), 10u);
  }
}

// Counts the questions written so far and lets others wait for the first.
class QuestionWatch : public std::streambuf {
 public:
  std::string text() {
    std::lock_guard lock(mu_);
    return text_;
  }
  bool WaitForQuestion(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    return asked_.wait_for(lock, limit, [&] { return text_.find("[Y/n/a] ") != std::string::npos; });
  }

 protected:
  int_type overflow(int_type ch) override {
    if (ch != traits_type::eof()) {
      char c = traits_type::to_char_type(ch);
      xsputn(&c, 1);
    }
    return ch;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    {
      std::lock_guard lock(mu_);
      text_.append(s, static_cast<std::size_t>(n));
    }
    asked_.notify_all();
    return n;
  }

 private:
  std::mutex mu_;
  std::condition_variable asked_;
  std::string text_;
};

// The later pages are held back until the first question is on screen: a
// walk that waited for every page first would stall until the hold times out.
TEST(Overlap, SimpleModeAsksTheFirstQuestionBeforeTheLaterPagesAreDone) {
  ModWorld w;
  PageServer db;
  QuestionWatch screen;
  std::atomic<int> heldTooLong{0};
  for (int i = 1; i <= 5; ++i) {
    std::string id = modID(i);
    w.AddMod({.entry = id + ".zip", .modid = id, .name = id, .version = "1.0.0"});
    Gate hold;
    if (i > 1) hold = [&] {
      if (!screen.WaitForQuestion(10s)) ++heldTooLong;
    };
    db.Page(w, id, id, {{.version = "1.1.0", .filename = id + "_1.1.0.zip"}}, hold);
  }
  {
    test::TestServices services(db.Settings(w));
    std::istringstream in("n\nn\nn\nn\nn\n");
    std::ostream out(&screen);
    Simple(services, in, out);
  }

  EXPECT_EQ(heldTooLong.load(), 0) << screen.text();
  EXPECT_EQ(screen.text(), "Updating mods: " + w.ModsDir() + "\n"
                           "Update m1: v1.0.0 => v1.1.0? [Y/n/a] "
                           "Update m2: v1.0.0 => v1.1.0? [Y/n/a] "
                           "Update m3: v1.0.0 => v1.1.0? [Y/n/a] "
                           "Update m4: v1.0.0 => v1.1.0? [Y/n/a] "
                           "Update m5: v1.0.0 => v1.1.0? [Y/n/a] "
                           "Finished update\n"
                           "Press any key ");
}

// Built as main builds them: the run's end, not the test, waits for the
// cache writes, and after every dry run the cache holds every page fetched.
// Pages of a few MB, so the last writes are still under way as the mode
// returns.
TEST(Overlap, TheCacheHoldsEveryPageWhenTheRunEnds) {
  ModWorld w;
  PageServer db;
  std::vector<std::string> want;
  const std::string padding = "{\"mod\":{\"text\":\"" + std::string(4 << 20, 'x') + "\",";
  for (int i = 0; i < 10; ++i) {
    const std::string id = modID(i);
    w.AddMod({.entry = id + ".zip", .modid = id, .name = id, .version = "1.0.0"});
    w.AddPage(id, id, {{.version = "1.1.0", .filename = id + "_1.1.0.zip"}});
    const std::string cached = w.CacheDir() + "/" + id + ".json";
    std::string doc = test::ReadFile(cached);
    ASSERT_TRUE(doc.starts_with("{\"mod\":{"));
    doc.replace(0, 8, padding);
    db.server().Serve("/api/mod/" + id, doc, 200, "application/octet-stream");
    want.push_back(id + ".json");
  }
  std::sort(want.begin(), want.end());
  auto s = db.Settings(w);
  s.DryRun = true;
  s.NoConfirm = true;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove_all(w.CacheDir());
    {
      net::CurlHttpClient http;
      moddb::CachedPageSource pages(http, s.ModDBBase, s.CacheDir, s.ForceRefresh);
      const update::Services services{.settings = s, .http = http, .pages = pages};
      std::istringstream in("");
      std::ostringstream out;
      Interactive(services, in, out);
    }
    EXPECT_EQ(test::Entries(w.CacheDir()), want);
  }
}

}  // namespace
}  // namespace tt::modes
