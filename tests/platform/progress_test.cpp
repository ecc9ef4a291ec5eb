// Progress lines: their text, the bytes that draw and erase them, and the
// task that redraws one while work goes on.

#include "platform/progress.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/progress_line.hpp"
#include "support/screen.hpp"

namespace tt::platform {
namespace {

using namespace std::chrono_literals;

TEST(ProgressLine, Texts) {
  // 12.3 MB in 3 s is 4.1 MB/s, so the remaining 287.7 MB take about 70 s, shown as 1 min 10 s.
  EXPECT_EQ(DownloadLine("foo.zip", 12'300'000, 300'000'000, 3.0), "foo.zip 12.3 MB / 300.0 MB, 4.1 MB/s, 1 min 10 s left");
  // With no known total there is no time left to work out; 2'500 bytes in 2 s are 1'250 B/s,
  // printed as 1.2 kB/s.
  EXPECT_EQ(DownloadLine("foo.zip", 2'500, std::nullopt, 2.0), "foo.zip 2.5 kB, 1.2 kB/s");
  // No time has passed, so there is no rate yet, and both the speed and the time left are dropped.
  EXPECT_EQ(DownloadLine("foo.zip", 0, 10, 0.0), "foo.zip 0 B / 10 B");
  // 8'999'000 bytes at 1'000 B/s take 8'999 s, or 2 h 29 min 59 s: the seconds are cut off, not
  // rounded up.
  EXPECT_EQ(DownloadLine("big.zip", 1'000, 9'000'000, 1.0), "big.zip 1.0 kB / 9.0 MB, 1.0 kB/s, 2 h 29 min left");
  EXPECT_EQ(CountLine("checking", 37, 200), "checking 37/200");
  // Nothing the terminal could act on gets through, and nothing wider than the room.
  EXPECT_EQ(FitLine("K\xc3\xb6ppen\x1b[2J.zip", 80), "K?ppen?[2J.zip");
  EXPECT_EQ(FitLine("foo.zip 12.3 MB", 7), "foo.zip");
  EXPECT_EQ(FitLine("foo", 0), "");
}

TEST(ProgressLine, ErasedLineLeavesTheScreenAsBefore) {
  const std::string before = "Downloading Foo: v1.0.0 => v1.1.0 - ";
  // The number is the width of the text now on screen: 0 at first, then 11 for "foo.zip 1 B", 14
  // for "foo.zip 2.0 kB" and 1 for "x".
  std::string bytes = before + RedrawLine(0, "foo.zip 1 B") + RedrawLine(11, "foo.zip 2.0 kB") +
                      RedrawLine(14, "x") + EraseLine(1) + "SUCCESS\n";
  EXPECT_EQ(test::Screen(bytes), test::Screen(before + "SUCCESS\n"));
  // Mid-way the screen shows the latest text only.
  EXPECT_EQ(test::Screen(before + RedrawLine(0, "foo.zip 12 B") + RedrawLine(12, "foo.zip 3 B")),
            "Downloading Foo: v1.0.0 => v1.1.0 - foo.zip 3 B");
}

// Collects the drawn bytes in memory. The task draws while the test thread sleeps or reads, so the
// bytes and the count are reached only under the mutex; room_ needs no lock because it is not
// changed after construction.
class RecordingTerminal final : public ProgressTerminal {
 public:
  explicit RecordingTerminal(std::size_t room) : room_(room) {}
  void Write(std::string_view bytes) override {
    std::lock_guard lock(mu_);
    bytes_ += bytes;
    ++writes_;
  }
  std::size_t Room() override { return room_; }
  std::string Bytes() {
    std::lock_guard lock(mu_);
    return bytes_;
  }
  int Writes() {
    std::lock_guard lock(mu_);
    return writes_;
  }

 private:
  std::size_t room_;
  std::mutex mu_;
  std::string bytes_;
  int writes_ = 0;
};

// Installs a recording terminal for one scope. The destructor resets the global one, so a later
// test doesn't draw into it.
struct TerminalInForce {
  std::shared_ptr<RecordingTerminal> terminal;
  explicit TerminalInForce(std::size_t room = 80) : terminal(std::make_shared<RecordingTerminal>(room)) {
    SetProgressTerminal(terminal);
  }
  ~TerminalInForce() { SetProgressTerminal(nullptr); }
};

TEST(ProgressTask, RedrawsWhileShownAndErasesBeforeItReturns) {
  TerminalInForce t(12);
  std::atomic<int> n{0};
  {
    ProgressTask task([&](double) { return "step " + std::to_string(n.load()) + " of many"; }, 0ms);
    for (int i = 1; i <= 4; ++i) {
      n = i;
      // Longer than the tenth of a second between redraws, so each value of n has time to be
      // drawn.
      std::this_thread::sleep_for(120ms);
    }
    // "step 4 of many" has 14 characters and the room is 12, so the text has to be cut.
    const std::string shown = test::Screen(t.terminal->Bytes());
    EXPECT_EQ(shown.rfind("step ", 0), 0u) << shown;
    EXPECT_LE(shown.size(), 12u) << shown;  // fitted into the room
    // The screen is checked right after this call, so the line must be gone when Show returns, not
    // at some later tick.
    task.Show(false);
    EXPECT_EQ(test::Screen(t.terminal->Bytes()), "");
    const int writes = t.terminal->Writes();
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(t.terminal->Writes(), writes);  // hidden: not redrawn
    task.Show(true);
    std::this_thread::sleep_for(250ms);
    EXPECT_NE(test::Screen(t.terminal->Bytes()), "");
  }
  EXPECT_EQ(test::Screen(t.terminal->Bytes()), "");
  // At most one redraw per tenth of a second, and only when the text changes.
  EXPECT_LE(t.terminal->Writes(), 12);
}

TEST(ProgressTask, QuickWorkAndNoTerminalDrawNothing) {
  {
    TerminalInForce t;
    { ProgressTask task([](double) { return std::string("never"); }, 500ms); }
    EXPECT_EQ(t.terminal->Bytes(), "");
  }
  // The block above has reset the terminal, so even with no delay the text callback must not run
  // at all.
  std::atomic<int> calls{0};
  {
    ProgressTask task([&](double) { return std::to_string(++calls); }, 0ms);
    std::this_thread::sleep_for(150ms);
  }
  EXPECT_EQ(calls.load(), 0);
}

}  // namespace
}  // namespace tt::platform
