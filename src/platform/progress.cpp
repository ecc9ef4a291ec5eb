#include "platform/progress.hpp"

#include <cstdio>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "platform/column_tracker.hpp"
#include "platform/progress_line.hpp"

namespace tt::platform {

namespace {

std::mutex g_terminalMutex;
std::shared_ptr<ProgressTerminal> g_terminal;

std::shared_ptr<ProgressTerminal> currentTerminal() {
  std::lock_guard lock(g_terminalMutex);
  return g_terminal;
}

class StderrTerminal final : public ProgressTerminal {
 public:
  explicit StderrTerminal(const ColumnTracker* tracker) : tracker_(tracker) {}
  void Write(std::string_view bytes) override {
    // Standard output needs no flush first: on this terminal it is
    // unit-buffered (standard_output.hpp).
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
  }
  std::size_t Room() override {
    std::size_t width = 80;
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
      width = static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
#else
    winsize ws{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) width = ws.ws_col;
#endif
    // The last column is left free: writing there would wrap on some terminals.
    const std::size_t used = (tracker_ != nullptr ? tracker_->column() : 0) + 1;
    return used < width ? width - used : 0;
  }

 private:
  const ColumnTracker* tracker_;
};

}  // namespace

void SetProgressTerminal(std::shared_ptr<ProgressTerminal> terminal) {
  std::lock_guard lock(g_terminalMutex);
  g_terminal = std::move(terminal);
}

void UseStderrForProgress(const ColumnTracker* outputColumn) {
  SetProgressTerminal(std::make_shared<StderrTerminal>(outputColumn));
}

ProgressTask::ProgressTask(Render render, std::chrono::milliseconds delay, bool shown)
    : terminal_(currentTerminal()),
      render_(std::move(render)),
      start_(std::chrono::steady_clock::now()),
      delay_(delay),
      shown_(shown) {
  if (!terminal_) return;
  try {
    ticker_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    terminal_.reset();  // no progress then; the work goes on
  }
}

ProgressTask::~ProgressTask() {
  if (!ticker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    eraseLocked();
  }
  wake_.notify_all();
  ticker_.join();
}

void ProgressTask::Show(bool shown) {
  if (!ticker_.joinable()) return;
  std::lock_guard lock(mutex_);
  shown_ = shown;
  if (!shown) eraseLocked();
}

void ProgressTask::eraseLocked() {
  if (drawn_.empty()) return;
  terminal_->Write(EraseLine(drawn_.size()));
  drawn_.clear();
}

void ProgressTask::run() {
  using namespace std::chrono;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto elapsed = steady_clock::now() - start_;
    if (shown_ && elapsed >= delay_) {
      std::string text = FitLine(render_(duration<double>(elapsed).count()), terminal_->Room());
      if (text != drawn_) {
        terminal_->Write(RedrawLine(drawn_.size(), text));
        drawn_ = std::move(text);
      }
    }
    wake_.wait_for(lock, milliseconds(100), [this] { return stopping_; });
  }
}

}  // namespace tt::platform
