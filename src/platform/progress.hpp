#pragma once
// Progress lines on standard error while the user waits on the network: a
// download, the fetch of the mod pages. Only when standard error is a
// terminal (main turns it on); otherwise every ProgressTask does nothing and
// starts no thread, so redirected runs behave as if this did not exist.
// Standard output is never written here.
//
//   platform::ProgressTask task([&](double s) { return CountLine("checking", done, n); }, 500ms);
//   task.Show(true); ...wait...; task.Show(false);   // erased before the mode prints again

#include <chrono>
#include <condition_variable>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tt::platform {

// Progress lines wait this long before they show: quick work stays silent.
inline constexpr std::chrono::milliseconds kProgressDelay{500};

// Where progress lines are drawn.
class ProgressTerminal {
 public:
  virtual ~ProgressTerminal() = default;
  virtual void Write(std::string_view bytes) = 0;
  // Columns free after the cursor on its line.
  virtual std::size_t Room() = 0;
  // True when the cursor follows a character other than a blank on its line
  // (a half-printed " Foo@v1.1.0"): a line drawn there starts with a blank.
  virtual bool AfterText() { return false; }
  // Columns the terminal's echo of a typed Ctrl-C ("^C") took after the
  // cursor, for `keys` such keys: taken back with the line.
  virtual std::size_t EchoColumns(unsigned /*keys*/) { return 0; }
};

// The terminal in force; nullptr (the default) turns progress off. Set it
// before any task starts.
void SetProgressTerminal(std::shared_ptr<ProgressTerminal> terminal);

// When standard error is a terminal, makes it the progress terminal. When
// `out` (standard output) goes to the same terminal, its buffer is wrapped so
// that the column its unfinished line has reached is known (the bytes pass
// through unchanged); a progress line then never runs past the edge. When
// `in` (standard input) is that terminal too, the line feeds read from it
// count as echoed there.
void UseStderrForProgress(std::ostream& out, std::istream& in);

// Takes back the progress line shown now, with the echo of a Ctrl-C typed
// while it showed, by writes alone: for the moment the process ends, also
// from a signal handler. Nothing when none shows on standard error.
void TakeBackProgressLine();

// One progress line, redrawn at most 10 times a second from `render` (given
// the seconds since the task began) while shown, and not before `delay` has
// passed since then. The line is erased by Show(false) and by the destructor,
// both of which return only once it is gone, together with the terminal's
// echo of a Ctrl-C typed while it showed (the shown line's columns are known,
// the echo's are counted).
class ProgressTask {
 public:
  using Render = std::function<std::string(double seconds)>;
  ProgressTask(Render render, std::chrono::milliseconds delay, bool shown = true);
  ~ProgressTask();
  ProgressTask(const ProgressTask&) = delete;
  ProgressTask& operator=(const ProgressTask&) = delete;

  void Show(bool shown);

 private:
  void run();
  void markShownLocked();
  void eraseLocked(bool wasShown);

  std::shared_ptr<ProgressTerminal> terminal_;
  Render render_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::milliseconds delay_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool shown_;
  unsigned typedBeforeShown_ = 0;  // TypedInterrupts() when last shown
  bool stopping_ = false;
  std::string drawn_;
  std::thread ticker_;
};

}  // namespace tt::platform
