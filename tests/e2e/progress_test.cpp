// The real binary with its standard error, or both outputs, on a terminal
// while a release downloads slowly: a progress line shows there, fitted
// into what is left of the line, and once the download ends the screen
// reads as the transcript of a run without a terminal, which standard output
// repeats byte for byte.

#ifndef _WIN32

#include <gtest/gtest.h>

#include <thread>

#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/screen.hpp"

namespace tt::test {
namespace {

using namespace std::chrono_literals;

struct SlowDownload {
  ModWorld w;
  explicit SlowDownload(bool slow = true) {
    w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
    w.AddPage("foo", "Foo", {{.version = "1.1.0", .filename = "foo_1.1.0.zip"}});
    auto bytes = std::make_shared<const std::string>(w.ReleaseBytes("foo_1.1.0.zip"));
    // Half at once, the rest after longer than the progress waits.
    if (!slow) return;
    w.Server().Handle("/files/foo_1.1.0.zip", [bytes](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(bytes->size(), "application/octet-stream",
                               [bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 const std::size_t half = bytes->size() / 2;
                                 if (offset >= half) std::this_thread::sleep_for(700ms);
                                 const std::size_t end = offset < half ? half : bytes->size();
                                 return sink.write(bytes->data() + offset, end - offset);
                               });
    });
  }
  RunResult Run(std::vector<std::string> args, Terminal terminal) const {
    RunOptions o;
    o.args = w.Args(std::move(args));
    o.env = w.Env();
    o.stdinMode = StdinMode::Text;
    o.stdinText = "\n\n";
    o.terminal = terminal;
    o.terminalColumns = 50;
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
      RunResult r = d.Run(c.args, Terminal::Stderr);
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

    SlowDownload d;
    RunResult r = d.Run(c.args, Terminal::StdoutAndStderr);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Screen(r.terminal), Screen(transcript));
    if (c.args.front() == "-y") {
      // After " Foo@v1.1.0" (11 columns) 38 of the 50 are left.
      EXPECT_NE(r.terminal.find(" Foo@v1.1.0foo_1.1.0.zip "), std::string::npos) << r.terminal;
    } else {
      // The prompt line was never ended (the answer came from a pipe, not
      // typed), so no room is left after it for a progress line.
      EXPECT_EQ(r.terminal.find("foo_1.1.0.zip"), std::string::npos) << r.terminal;
    }
  }
}

// Typed at the terminal, the answer's Enter is echoed and the cursor is back
// at the start of a line: the progress line then fits after "Downloading
// Foo: v1.0.0 => v1.1.0 - ", in the 13 columns that are left of 50.
TEST(ProgressE2E, AfterAnAnswerTypedAtTheTerminal) {
  SlowDownload d;
  RunOptions o;
  o.args = d.w.Args({"--simple"});
  o.env = d.w.Env();
  o.terminal = Terminal::All;
  o.terminalColumns = 50;
  o.whileRunning = [](Child& child) {
    if (child.WaitForOutput("[Y/n/a] ")) child.Send("\n");
    if (child.WaitForOutput("Press any key ")) child.Send("\n");
  };
  RunResult r = RunProgram(o);
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_NE(r.terminal.find(" - foo_1.1.0.zip\b"), std::string::npos) << r.terminal;
  EXPECT_EQ(r.terminal.find("foo_1.1.0.zip "), std::string::npos) << r.terminal;
  EXPECT_EQ(Screen(r.terminal), "Updating mods: " + d.w.ModsDir() + "\n"
                                "Update Foo: v1.0.0 => v1.1.0? [Y/n/a]\n"
                                "Downloading Foo: v1.0.0 => v1.1.0 - SUCCESS\n"
                                "Removing Foo@v1.0.0 - SUCCESS\n"
                                "Finished update\n"
                                "Press any key\n");
}

}  // namespace
}  // namespace tt::test

#endif
