#pragma once
// Ctrl-C, a closed console and termination requests, handled so that no mod
// is lost. Outside a replacement the process ends at once; while a
// ReplacementGuard is held the request is only noted, the replacement in
// progress notices it (InterruptRequested), undoes or finishes its step, and
// the process ends when the last guard is released.
//
// Exit statuses: 128 + the signal number (130 for SIGINT, 143 for SIGTERM,
// 129 for SIGHUP, 131 for SIGQUIT); on Windows CTRL_C and CTRL_BREAK give 130
// and CTRL_CLOSE 129. SIGPIPE is ignored: see EndAfterReplacement.

#include <functional>
#include <string>

#include "base/error.hpp"

namespace tt::platform {

// "interrupted": what a transfer or step given up for an interruption fails
// with.
extern const Error ErrInterrupted;

// Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT and ignores
// SIGPIPE (Windows: the console control handler). Call once at start-up, before any thread is started.
void InstallInterruptHandler();

// True once an interruption arrived while a guard was held. Safe from any
// thread; meant to be polled by long waits (a download) so they give up.
bool InterruptRequested();

// The exit status an interruption asks for (0 when none arrived).
int InterruptExitStatus();

// How many interruptions so far were keys typed at the controlling terminal
// (Ctrl-C, Ctrl-\), which the terminal echoes where its cursor is ("^C"),
// as opposed to signals sent by a program (kill). Always 0 on Windows,
// whose console echoes nothing. Safe from a signal handler.
unsigned TypedInterrupts();

// Ends the process with `status` at once when no replacement runs, else when
// the last guard is released, without abandoning the replacement in
// progress (InterruptRequested stays false). For an output nobody reads any
// more. Safe from any thread.
void EndAfterReplacement(int status);

// The file to delete when an interruption ends the process (the folder
// lock's, which goes while it is still held); "" for none. One at a time.
void DeleteOnInterruptExit(const std::string& path);

// Held around one replacement (backup, download, restore or delete). Guards
// nest. Releasing the last one while an interruption is pending flushes
// standard output and ends the process with its status; the destructor then
// doesn't return.
class ReplacementGuard {
 public:
  ReplacementGuard();
  ~ReplacementGuard();
  ReplacementGuard(const ReplacementGuard&) = delete;
  ReplacementGuard& operator=(const ReplacementGuard&) = delete;
};

// While one is alive, `last` runs when a released guard is about to end the
// process for a pending interruption (or a closed output), on that thread,
// before standard output is flushed: the run's last record can still be
// written. One at a time; a process ended outside a guard does not run it.
class BeforeInterruptedExit {
 public:
  explicit BeforeInterruptedExit(std::function<void()> last);
  ~BeforeInterruptedExit();
  BeforeInterruptedExit(const BeforeInterruptedExit&) = delete;
  BeforeInterruptedExit& operator=(const BeforeInterruptedExit&) = delete;

 private:
  std::function<void()> last_;
};

// For tests: forgets a pending interruption (so one test can't leak into the
// next in the same process).
void ResetInterruptForTest();

}  // namespace tt::platform
