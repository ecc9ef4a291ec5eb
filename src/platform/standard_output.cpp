/*
 * Stacks buffers on the two streams in the constructor and unstacks them in the destructor. Output
 * enters the filter, passes the tracker if there is one, and ends in the closed-output buffer or
 * the stream's own. Each layer is built on the one below, so teardown runs from the top down.
 */
#include "platform/standard_output.hpp"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/closed_output.hpp"
#include "platform/column_tracker.hpp"
#include "platform/progress.hpp"
#include "platform/terminal_filter.hpp"

namespace tt::platform {

namespace {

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
  // The same st_rdev means the same terminal device; being a terminal is not enough, since the two
  // descriptors may be on different ones.
  struct stat other{}, err{};
  return ::isatty(fd) == 1 && ::fstat(fd, &other) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
         other.st_rdev == err.st_rdev;
#endif
}

}  // namespace

StandardOutput::StandardOutput(std::ostream& out, std::istream& in)
    : out_(out), in_(in), own_out_(out.rdbuf()), own_in_(in.rdbuf()), closed_(MakeClosedOutputBuf()) {
  std::streambuf* below = closed_ ? closed_.get() : own_out_;
  if (stderrIsTerminal()) {
#ifdef _WIN32
    const int outFd = _fileno(stdout), inFd = _fileno(stdin);
#else
    const int outFd = STDOUT_FILENO, inFd = STDIN_FILENO;
#endif
    if (onStderrTerminal(outFd)) {
      tracker_ = std::make_unique<ColumnTracker>(below);
      below = tracker_.get();
      if (onStderrTerminal(inFd)) {
        echo_ = std::make_unique<EchoWatcher>(own_in_, tracker_.get());
        in.rdbuf(echo_.get());
      }
    }
    // The tracker is null when standard output goes elsewhere; progress is turned on all the same.
    UseStderrForProgress(tracker_.get());
    progress_ = true;
  }
  filter_ = std::make_unique<TerminalFilter>(below);
  out.rdbuf(filter_.get());
  if (tracker_) out << std::unitbuf;
}

StandardOutput::~StandardOutput() {
  if (progress_) SetProgressTerminal(nullptr);
  out_.flush();
  if (tracker_) out_ << std::nounitbuf;
  // Both streams leave our buffers before these are destroyed, so neither is left pointing at a
  // dead one.
  out_.rdbuf(own_out_);
  in_.rdbuf(own_in_);
  // Top down: the filter hands on a character it still held.
  filter_.reset();
  if (tracker_) tracker_->pubsync();
  if (closed_) closed_->pubsync();
}

}  // namespace tt::platform
