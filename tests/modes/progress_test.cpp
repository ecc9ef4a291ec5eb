// The check phase on a terminal: while a slow mod page is fetched the modes
// show "checking N/M" there, and the screen, once it is erased, reads as the
// transcript does; the transcript itself is byte for byte that of a run
// without a terminal.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <thread>

#include "config/settings.hpp"
#include "modes/interactive.hpp"
#include "modes/listing.hpp"
#include "modes/simple.hpp"
#include "platform/progress.hpp"
#include "support/local_server.hpp"
#include "support/mod_world.hpp"
#include "support/mode_run.hpp"
#include "support/screen.hpp"
#include "support/services.hpp"
#include "support/temp_dir.hpp"

namespace tt::modes {
namespace {

using namespace std::chrono_literals;

// One screen: the mode's output and the progress lines, in the order written.
class SharedScreen final : public platform::ProgressTerminal, public std::streambuf {
 public:
  void Write(std::string_view bytes) override {
    std::lock_guard lock(mu_);
    all_ += bytes;
    progress_ += bytes;
  }
  std::size_t Room() override { return 40; }
  std::string All() {
    std::lock_guard lock(mu_);
    return all_;
  }
  std::string Progress() {
    std::lock_guard lock(mu_);
    return progress_;
  }
  std::string Out() {
    std::lock_guard lock(mu_);
    return out_;
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard lock(mu_);
    all_.append(s, static_cast<std::size_t>(n));
    out_.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::mutex mu_;
  std::string all_, progress_, out_;
};

// A: its page takes longer than the progress delay; B: up to date, longer
// still, so the walk ends with the progress shown. C and D: ignored, one
// before the progress shows and one while it does.
struct SlowWorld {
  test::ModWorld w;
  test::LocalServer db;
  SlowWorld() {
    w.AddMod({.entry = "0.zip", .modid = "c", .name = "C", .version = "1.0.0"});
    w.AddMod({.entry = "a.zip", .modid = "a", .name = "A", .version = "1.0.0"});
    w.AddMod({.entry = "ab.zip", .modid = "d", .name = "D", .version = "1.0.0"});
    w.AddMod({.entry = "b.zip", .modid = "b", .name = "B", .version = "1.0.0"});
    page("a", "A", "1.1.0", 0);
    page("b", "B", "1.0.0", 200);
  }
  // How long A's page takes at least; B's 200 ms more. While `watched` is
  // set, a slow page also waits until its progress line shows there: on a
  // loaded machine the line may be drawn later than the delay says.
  std::shared_ptr<std::atomic<int>> slowMs = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<SharedScreen*>> watched = std::make_shared<std::atomic<SharedScreen*>>(nullptr);
  void page(const std::string& id, const std::string& name, const std::string& version, int extraMs) {
    w.AddPage(id, name, {{.version = version, .filename = id + "_" + version + ".zip"}});
    const std::string cached = w.CacheDir() + "/" + id + ".json";
    std::string doc = test::ReadFile(cached);
    std::filesystem::remove(cached);
    db.Handle("/api/mod/" + id, [doc, extraMs, ms = slowMs, screen = watched](const httplib::Request&,
                                                                               httplib::Response& res) {
      if (const int slow = ms->load(); slow > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(slow + extraMs));
        for (int i = 0; i < 1000; ++i) {
          SharedScreen* on = screen->load();
          if (on == nullptr || on->Progress().find("checking ") != std::string::npos) break;
          std::this_thread::sleep_for(10ms);
        }
      }
      res.set_content(doc, "application/json");
    });
  }
  config::Settings Settings() const {
    auto s = w.Settings();
    s.ModDBBase = db.base_url();
    s.IgnoredMods = {"c", "d"};
    s.DryRun = true;
    s.NoConfirm = true;
    s.ForceRefresh = true;  // every run fetches its pages
    return s;
  }
};

void ListMode(const update::Services& services, std::istream&, std::ostream& out) { List(services, out); }

TEST(CheckProgress, ShownOnTheTerminalAndGoneFromTheScreen) {
  struct Case {
    const char* name;
    test::ConsoleMode mode;
  } cases[] = {{"interactive", Interactive}, {"simple", Simple}, {"listing", ListMode}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SlowWorld world;
    const std::string plain = test::RunMode(c.mode, world.Settings(), "");
    *world.slowMs = 650;
    auto screen = std::make_shared<SharedScreen>();
    *world.watched = screen.get();
    platform::SetProgressTerminal(screen);
    {
      test::TestServices services(world.Settings());
      std::istringstream in;
      std::ostream out(screen.get());
      c.mode(services, in, out);
    }
    platform::SetProgressTerminal(nullptr);
    *world.watched = nullptr;

    EXPECT_EQ(screen->Out(), plain);
    EXPECT_NE(screen->Progress().find("checking "), std::string::npos) << screen->Progress();
    EXPECT_EQ(test::Screen(screen->All()), test::Screen(plain));
  }
}

}  // namespace
}  // namespace tt::modes
