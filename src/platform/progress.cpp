#include "platform/progress.hpp"

#include <algorithm>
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
#include <termios.h>
#include <unistd.h>
#endif

#include "platform/interrupt.hpp"
#include "platform/progress_line.hpp"

namespace tt::platform {

namespace {

std::mutex g_terminalMutex;
std::shared_ptr<ProgressTerminal> g_terminal;

std::shared_ptr<ProgressTerminal> currentTerminal() {
  std::lock_guard lock(g_terminalMutex);
  return g_terminal;
}

// What the process's last moment needs to take back the shown line without
// a lock: whether lines go to standard error, the columns drawn there, and
// the typed keys counted when the line was shown.
std::atomic<bool> g_onStderr{false};
std::atomic<std::size_t> g_drawnColumns{0};
std::atomic<int> g_shownTasks{0};
std::atomic<unsigned> g_typedBeforeShown{0};
// Typed keys whose echo is taken back already (by one line, not by each).
std::atomic<unsigned> g_echoesTaken{0};

// The typed keys since `since` whose echo no line has taken back yet; from
// now on they count as taken.
unsigned claimEchoes(unsigned since) {
  const unsigned now = TypedInterrupts();
  unsigned taken = g_echoesTaken.load();
  for (;;) {
    const unsigned from = std::max(taken, since);
    if (now <= from) return 0;
    if (g_echoesTaken.compare_exchange_weak(taken, now)) return now - from;
  }
}

// Whether a Ctrl-C typed now shows as "^C" after the cursor: standard error
// is the controlling terminal, we are its foreground, and it echoes control
// keys. Safe from a signal handler.
bool echoesControlKeys() {
#ifdef _WIN32
  return false;
#else
  termios t{};
  return ::tcgetattr(STDERR_FILENO, &t) == 0 && (t.c_lflag & ECHO) != 0 && (t.c_lflag & ECHOCTL) != 0 &&
         ::tcgetpgrp(STDERR_FILENO) == ::getpgrp();
#endif
}

constexpr std::size_t kEchoColumns = 2;  // "^C"

// Passes every byte to the wrapped buffer and follows the column the
// terminal's cursor reaches: escape sequences take no room, a UTF-8
// character one column.
class ColumnTracker final : public std::streambuf {
 public:
  explicit ColumnTracker(std::streambuf* inner) : inner_(inner) {}
  std::size_t column() const { return column_.load(); }
  bool afterText() const { return column_.load() > 0 && !blank_.load(); }
  void atLineStart() {
    column_.store(0);
    blank_.store(true);
  }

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
    bool blank = blank_.load();
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (escape_) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) escape_ = false;
      } else if (c == 0x1b) {
        escape_ = true;
      } else if (c == '\n' || c == '\r') {
        col = 0;
        blank = true;
      } else if (c == '\b') {
        if (col > 0) --col;
        blank = false;
      } else if (c == '\t') {
        col = (col / 8 + 1) * 8;
        blank = true;
      } else if (c >= 0x20 && (c & 0xC0) != 0x80) {
        ++col;
        blank = c == ' ';
      }
    }
    column_.store(col);
    blank_.store(blank);
  }

  std::streambuf* inner_;
  std::atomic<std::size_t> column_{0};
  std::atomic<bool> blank_{true};  // the character before the cursor is a blank, or there is none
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
    // The last column is left free: writing there would wrap on some
    // terminals; and so is room for the echo of a Ctrl-C, which must not
    // wrap either to be taken back.
    const std::size_t used = (tracker_ != nullptr ? tracker_->column() : 0) + 1 +
                             (echoesControlKeys() ? kEchoColumns : 0);
    return used < width ? width - used : 0;
  }
  bool AfterText() override { return tracker_ != nullptr && tracker_->afterText(); }
  std::size_t EchoColumns(unsigned keys) override { return echoesControlKeys() ? kEchoColumns * keys : 0; }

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
  g_onStderr.store(true);
}

void TakeBackProgressLine() {
  if (!g_onStderr.load() || g_shownTasks.load() == 0) return;
  // Once: the exit path may come here twice (the guard, then the exit).
  std::size_t columns = g_drawnColumns.exchange(0);
  if (echoesControlKeys()) columns += kEchoColumns * claimEchoes(g_typedBeforeShown.load());
  // EraseLine's bytes, without building a string.
  static const char kBack[] = "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b";
  static const char kBlank[] = "                ";
  const auto put = [](const char* run, std::size_t n) {
    while (n > 0) {
      const std::size_t k = n < 16 ? n : 16;
#ifdef _WIN32
      if (::_write(2, run, static_cast<unsigned>(k)) <= 0) return;
#else
      if (::write(STDERR_FILENO, run, k) <= 0) return;
#endif
      n -= k;
    }
  };
  put(kBack, columns);
  put(kBlank, columns);
  put(kBack, columns);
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
    return;
  }
  if (shown_) {
    std::lock_guard lock(mutex_);
    markShownLocked();
  }
}

ProgressTask::~ProgressTask() {
  if (!ticker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    eraseLocked(shown_);
    if (shown_) g_shownTasks.fetch_sub(1);
  }
  wake_.notify_all();
  ticker_.join();
}

void ProgressTask::Show(bool shown) {
  if (!ticker_.joinable()) return;
  std::lock_guard lock(mutex_);
  const bool was = shown_;
  shown_ = shown;
  if (shown && !was) markShownLocked();
  if (!shown) {
    eraseLocked(was);
    if (was) g_shownTasks.fetch_sub(1);
  }
}

void ProgressTask::markShownLocked() {
  typedBeforeShown_ = TypedInterrupts();
  g_typedBeforeShown.store(typedBeforeShown_);
  g_shownTasks.fetch_add(1);
}

void ProgressTask::eraseLocked(bool wasShown) {
  // While shown the mode prints nothing, so an echo typed meanwhile is right
  // after the line (or after the mode's text, with no line drawn yet).
  const std::size_t echo = wasShown ? terminal_->EchoColumns(claimEchoes(typedBeforeShown_)) : 0;
  const std::size_t columns = drawn_.size() + echo;
  if (columns == 0) return;
  terminal_->Write(EraseLine(columns));
  g_drawnColumns.fetch_sub(drawn_.size());
  drawn_.clear();
}

void ProgressTask::run() {
  using namespace std::chrono;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto elapsed = steady_clock::now() - start_;
    if (shown_ && elapsed >= delay_) {
      // Set apart from a half-printed line, not glued to it.
      const bool gap = terminal_->AfterText();
      const std::size_t room = terminal_->Room();
      std::string text = FitLine(render_(duration<double>(elapsed).count()), gap && room > 0 ? room - 1 : room);
      if (gap && !text.empty()) text.insert(0, " ");
      if (text != drawn_) {
        terminal_->Write(RedrawLine(drawn_.size(), text));
        g_drawnColumns.fetch_add(text.size() - drawn_.size());
        drawn_ = std::move(text);
      }
    }
    wake_.wait_for(lock, milliseconds(100), [this] { return stopping_; });
  }
}

}  // namespace tt::platform
