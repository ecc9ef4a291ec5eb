#pragma once
// Standard output as the program writes it: built once, by main, before
// anything is printed, and taken down when the mode is done. Its buffers,
// from the file descriptor up:
//
//   1. the closed-pipe watch (closed_output.hpp; POSIX): a reader that went
//      away ends the output, not the run;
//   2. the column tracker (column_tracker.hpp), only when standard error is
//      a terminal and standard output goes to it: where the unfinished line
//      has got to, for the progress lines drawn on standard error;
//   3. the terminal filter (terminal_filter.hpp), outermost, so that the
//      tracker sees what the terminal sees.
//
// When standard error is a terminal it becomes the progress terminal
// (progress.hpp), and standard input read from the same terminal counts its
// echoed line feeds in the tracker.
//
// Flushing: while progress lines share a terminal with standard output, the
// stream is unit-buffered, so every output operation is on the screen before
// the next begins. A progress line, drawn from another thread, then always
// follows what the mode wrote and starts at the column the tracker holds,
// and no thread but the writer's ever touches the stream. Anywhere else
// (a pipe, a file, another terminal) output is buffered; the modes flush it
// before they wait for an answer, and the destructor at the end.

#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>

namespace tt::platform {

class ColumnTracker;
class EchoWatcher;
class TerminalFilter;

class StandardOutput {
 public:
  // Puts the buffers in front of `out`'s and `in`'s (std::cout and std::cin).
  StandardOutput(std::ostream& out, std::istream& in);
  // Flushes everything down to the file descriptor, turns progress lines off
  // and gives the streams their own buffers back; also when a mode throws.
  ~StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

 private:
  std::ostream& out_;
  std::istream& in_;
  std::streambuf* const own_out_;  // the streams' buffers before ours
  std::streambuf* const own_in_;
  std::unique_ptr<std::streambuf> closed_;
  std::unique_ptr<ColumnTracker> tracker_;
  std::unique_ptr<EchoWatcher> echo_;
  std::unique_ptr<TerminalFilter> filter_;
  bool progress_ = false;
};

}  // namespace tt::platform
