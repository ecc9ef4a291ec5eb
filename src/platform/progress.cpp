#include "platform/progress.hpp"

#include <atomic>
#include <cstdio>
#include <istream>
#include <ostream>
#include <streambuf>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/progress_line.hpp"

namespace tt::platform {

namespace {

std::mutex g_terminalMutex;
std::shared_ptr<ProgressTerminal> g_terminal;

std::shared_ptr<ProgressTerminal> currentTerminal() {
  std::lock_guard lock(g_terminalMutex);
  return g_terminal;
}

// Passes every byte to the wrapped buffer and follows the column the
// terminal's cursor reaches: escape sequences take no room, a UTF-8
// character one column.
class ColumnTracker final : public std::streambuf {
 public:
  explicit ColumnTracker(std::streambuf* inner) : inner_(inner) {}
  std::size_t column() const { return column_.load(); }
  void atLineStart() { column_.store(0); }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    follow(&ch, 1);
    return inner_->sputc(ch);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    follow(s, static_cast<std::size_t>(n));
    return inner_->sputn(s, n);
  }
  int sync() override { return inner_->pubsync(); }

 private:
  void follow(const char* s, std::size_t n) {
    std::size_t col = column_.load();
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (escape_) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) escape_ = false;
      } else if (c == 0x1b) {
        escape_ = true;
      } else if (c == '\n' || c == '\r') {
        col = 0;
      } else if (c == '\b') {
        if (col > 0) --col;
      } else if (c == '\t') {
        col = (col / 8 + 1) * 8;
      } else if (c >= 0x20 && (c & 0xC0) != 0x80) {
        ++col;
      }
    }
    column_.store(col);
  }

  std::streambuf* inner_;
  std::atomic<std::size_t> column_{0};
  bool escape_ = false;
};

// Standard input from the same terminal: the terminal echoes the Enter
// that ends each line read, which puts the cursor back at the start.
class EchoWatcher final : public std::streambuf {
 public:
  EchoWatcher(std::streambuf* inner, ColumnTracker* tracker) : inner_(inner), tracker_(tracker) {}

 protected:
  int_type underflow() override { return inner_->sgetc(); }
  int_type uflow() override {
    const int_type c = inner_->sbumpc();
    if (traits_type::eq_int_type(c, traits_type::to_int_type('\n'))) tracker_->atLineStart();
    return c;
  }
  int_type pbackfail(int_type c) override {
    return traits_type::eq_int_type(c, traits_type::eof()) ? inner_->sungetc() : inner_->sputbackc(traits_type::to_char_type(c));
  }
  std::streamsize showmanyc() override { return inner_->in_avail(); }

 private:
  std::streambuf* inner_;
  ColumnTracker* tracker_;
};

class StderrTerminal final : public ProgressTerminal {
 public:
  explicit StderrTerminal(const ColumnTracker* tracker) : tracker_(tracker) {}
  void Write(std::string_view bytes) override {
    // What the mode has written so far must be on the screen first, or the
    // line would be drawn before it and the column be wrong.
    if (tracker_ != nullptr) std::fflush(stdout);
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

bool stderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return ::isatty(STDERR_FILENO) == 1;
#endif
}

// Whether file descriptor `fd` is the terminal standard error is on.
bool onStderrTerminal(int fd) {
#ifdef _WIN32
  return _isatty(fd) != 0;
#else
  struct stat other{}, err{};
  return ::isatty(fd) == 1 && ::fstat(fd, &other) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
         other.st_rdev == err.st_rdev;
#endif
}

}  // namespace

void SetProgressTerminal(std::shared_ptr<ProgressTerminal> terminal) {
  std::lock_guard lock(g_terminalMutex);
  g_terminal = std::move(terminal);
}

void UseStderrForProgress(std::ostream& out, std::istream& in) {
  if (!stderrIsTerminal()) return;
  ColumnTracker* tracker = nullptr;
#ifdef _WIN32
  const int outFd = _fileno(stdout), inFd = _fileno(stdin);
#else
  const int outFd = STDOUT_FILENO, inFd = STDIN_FILENO;
#endif
  if (onStderrTerminal(outFd)) {
    // Never freed: the stream flushes through it until the very end of the
    // process, after static objects are gone.
    static ColumnTracker* const wrapper = new ColumnTracker(out.rdbuf());
    out.rdbuf(wrapper);
    tracker = wrapper;
    if (onStderrTerminal(inFd)) {
      static EchoWatcher* const watcher = new EchoWatcher(in.rdbuf(), wrapper);
      in.rdbuf(watcher);
    }
  }
  SetProgressTerminal(std::make_shared<StderrTerminal>(tracker));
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
