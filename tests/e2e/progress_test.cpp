// The real binary with its standard error, or both outputs, on a terminal
// while a release downloads slowly: a progress line shows there, fitted
// into what is left of the line, and once the download ends the screen
// reads as the transcript of a run without a terminal, which standard output
// repeats byte for byte.

#ifndef _WIN32

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/screen.hpp"

namespace tt::test {
namespace {

using namespace std::chrono_literals;

// Holds the rest of a download until the test has seen the progress line (a
// fixed pause is too short on a loaded machine), or for a while where no line
// is to show.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  void Open() {
    {
      std::lock_guard lock(mu);
      open = true;
    }
    cv.notify_all();
  }
  void Wait(std::chrono::milliseconds most) {
    std::unique_lock lock(mu);
    cv.wait_for(lock, most, [&] { return open; });
  }
};

struct SlowDownload {
  ModWorld w;
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  // slow: half at once, the rest once `gate` opens or after `hold`.
  explicit SlowDownload(bool slow = true, std::chrono::milliseconds hold = 10s) {
    w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
    w.AddPage("foo", "Foo", {{.version = "1.1.0", .filename = "foo_1.1.0.zip"}});
    auto bytes = std::make_shared<const std::string>(w.ReleaseBytes("foo_1.1.0.zip"));
    if (!slow) return;
    w.Server().Handle("/files/foo_1.1.0.zip", [bytes, g = gate, hold](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(bytes->size(), "application/octet-stream",
                               [bytes, g, hold](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 const std::size_t half = bytes->size() / 2;
                                 if (offset >= half) g->Wait(hold);
                                 const std::size_t end = offset < half ? half : bytes->size();
                                 return sink.write(bytes->data() + offset, end - offset);
                               });
    });
  }
  // Lets the download finish once the terminal shows `line`.
  void OpenOn(RunOptions& o, std::string line) const {
    o.whileRunning = [g = gate, line = std::move(line)](Child& child) {
      child.WaitForTerminal(line);
      g->Open();
    };
  }
  // With `line`, the download finishes once the terminal shows it.
  RunResult Run(std::vector<std::string> args, Terminal terminal, std::string line = "") const {
    RunOptions o;
    o.args = w.Args(std::move(args));
    o.env = w.Env();
    o.stdinMode = StdinMode::Text;
    o.stdinText = "\n\n";
    o.terminal = terminal;
    o.terminalColumns = 50;
    if (!line.empty()) OpenOn(o, line);
    RunResult r = RunProgram(o);
    for (std::string* text : {&r.out, &r.terminal})
      for (std::size_t at; (at = text->find(w.Root())) != std::string::npos;) text->replace(at, w.Root().size(), "<root>");
    return r;
  }
};

TEST(ProgressE2E, DownloadLineOnTheTerminalOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {{"simple", {"--simple"}}, {"interactive", {"-y"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string transcript = [&] {
      SlowDownload d(false);
      RunResult r = d.Run(c.args, Terminal::None);
      EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
      EXPECT_EQ(r.err, "");
      return r.out;
    }();

    {
      SlowDownload d;
      RunResult r = d.Run(c.args, Terminal::Stderr, "foo_1.1.0.zip ");
      ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
      EXPECT_EQ(r.out, transcript);
      EXPECT_EQ(r.err, "");
      // Name, bytes so far and total, rate; at the start of the line all 49 columns are free.
      EXPECT_NE(r.terminal.find("foo_1.1.0.zip "), std::string::npos) << r.terminal;
      EXPECT_NE(r.terminal.find(" B / "), std::string::npos) << r.terminal;
      EXPECT_NE(r.terminal.find("/s"), std::string::npos) << r.terminal;
      EXPECT_EQ(Screen(r.terminal), "");
      EXPECT_EQ(Entries(d.w.ModsDir()), (std::vector<std::string>{"foo_1.1.0.zip"}));
    }

    const bool lineShows = c.args.front() == "-y";
    SlowDownload d(true, lineShows ? 10s : 700ms);
    RunResult r = d.Run(c.args, Terminal::StdoutAndStderr, lineShows ? " Foo@v1.1.0 foo_1.1.0.zip " : "");
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Screen(r.terminal), Screen(transcript));
    if (lineShows) {
      // After " Foo@v1.1.0" (11 columns) 38 of the 50 are left, the first
      // for a blank that sets the line apart.
      EXPECT_NE(r.terminal.find(" Foo@v1.1.0 foo_1.1.0.zip "), std::string::npos) << r.terminal;
    } else {
      // The prompt line was never ended (the answer came from a pipe, not
      // typed), so no room is left after it for a progress line.
      EXPECT_EQ(r.terminal.find("foo_1.1.0.zip"), std::string::npos) << r.terminal;
    }
  }
}

// Typed at the terminal, the answer's Enter is echoed and the cursor is back
// at the start of a line: the progress line then fits after "Downloading
// Foo: v1.0.0 => v1.1.0 - " (which ends in a blank already), in the 13
// columns that are left of 50 less the 2 kept for the echo of a Ctrl-C.
TEST(ProgressE2E, AfterAnAnswerTypedAtTheTerminal) {
  SlowDownload d;
  RunOptions o;
  o.args = d.w.Args({"--simple"});
  o.env = d.w.Env();
  o.terminal = Terminal::All;
  o.terminalColumns = 50;
  o.whileRunning = [g = d.gate](Child& child) {
    if (child.WaitForOutput("[Y/n/a] ")) child.Send("\n");
    child.WaitForTerminal(" - foo_1.1.0.z");
    g->Open();
    if (child.WaitForOutput("Press any key ")) child.Send("\n");
  };
  RunResult r = RunProgram(o);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_NE(r.terminal.find(" - foo_1.1.0.z\b"), std::string::npos) << r.terminal;
  EXPECT_EQ(r.terminal.find("foo_1.1.0.zi"), std::string::npos) << r.terminal;
  EXPECT_EQ(Screen(r.terminal), "Updating mods: " + d.w.ModsDir() + "\n"
                                "Update Foo: v1.0.0 => v1.1.0? [Y/n/a]\n"
                                "Downloading Foo: v1.0.0 => v1.1.0 - SUCCESS\n"
                                "Removing Foo@v1.0.0 - SUCCESS\n"
                                "Finished update\n"
                                "Press any key\n");
}

// Ctrl-C typed at the terminal while a download's line shows: the line is
// taken back wholly, with the terminal's echo of "^C" after it, before the
// mode says the download was interrupted, so the screen reads as the
// transcript of a run interrupted by a signal without a terminal.
TEST(ProgressE2E, CtrlCTypedDuringADownloadLeavesNoMark) {
  const std::string transcript = [] {
    SlowDownload d;
    RunOptions o;
    o.args = d.w.Args({"-y"});
    o.env = d.w.Env();
    o.whileRunning = [g = d.gate](Child& child) {
      if (child.WaitForOutput(" Foo@v1.1.0")) ::kill(child.pid(), SIGINT);
      child.WaitForOutput("- interrupted");
      g->Open();
    };
    RunResult r = RunProgram(o);
    EXPECT_TRUE(r.ExitedWith(130)) << r.Describe();
    EXPECT_NE(r.out.find(" Foo@v1.1.0- interrupted\n"), std::string::npos) << r.out;
    return r.out;
  }();

  SlowDownload d;
  RunOptions o;
  o.args = d.w.Args({"-y"});
  o.env = d.w.Env();
  o.terminal = Terminal::All;
  o.terminalColumns = 50;
  o.whileRunning = [g = d.gate](Child& child) {
    if (child.WaitForTerminal(" Foo@v1.1.0 foo_1.1.0.zip ")) child.Send("\x03");
    child.WaitForTerminal("- interrupted");
    g->Open();
  };
  RunResult r = RunProgram(o);
  ASSERT_TRUE(r.ExitedWith(130)) << r.Describe();
  EXPECT_NE(r.terminal.find("^C"), std::string::npos) << r.terminal;  // the terminal did echo it
  EXPECT_EQ(Screen(r.terminal), Screen(transcript)) << r.terminal;
  EXPECT_EQ(Entries(d.w.ModsDir()), (std::vector<std::string>{"foo.zip"}));
}

// Where nothing holds the process (the check), Ctrl-C ends it at once: the
// line "checking 0/1" and the echo are taken back on that path too.
TEST(ProgressE2E, CtrlCTypedDuringTheCheckLeavesNoMark) {
  // A proxy that takes the connection and never answers: the page fetch waits.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::listen(listener, 16), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ModWorld w;
  w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
  RunOptions o;
  o.args = w.Args({"-y"});
  o.env = w.Env();
  const std::string proxy = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) o.env[name] = proxy;
  o.terminal = Terminal::All;
  o.terminalColumns = 50;
  o.whileRunning = [](Child& child) {
    if (child.WaitForTerminal("checking 0/1")) child.Send("\x03");
  };
  RunResult r = RunProgram(o);
  ::close(listener);
  ASSERT_TRUE(r.ExitedWith(130)) << r.Describe();
  EXPECT_NE(r.terminal.find("checking 0/1^C"), std::string::npos) << r.terminal;
  EXPECT_EQ(Screen(r.terminal), ":: Searching for updates...\n") << r.terminal;
}

}  // namespace
}  // namespace tt::test

#endif
