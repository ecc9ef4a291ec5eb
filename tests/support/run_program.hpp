#pragma once
// Runs a program (by default the built Tanglethorne) as a child process with
// a chosen command line, working folder, environment and standard input, and
// collects its exit status and both output streams.
//
// The child's environment is exactly `env` plus PATH (the test's own PATH
// unless `env` sets one): nothing else leaks in from the test's environment,
// so HOME, XDG_CONFIG_HOME and TMPDIR are whatever the test gives. Give
// TMPDIR a per-test folder whenever the page cache may be touched.
// On Windows (run_program_win.cpp) the child also gets the variables Windows
// needs (SystemRoot, windir, SystemDrive), and unless `env` sets them TEMP
// and TMP from TMPDIR, APPDATA from XDG_CONFIG_HOME, else HOME/.config, and
// LOCALAPPDATA from XDG_STATE_HOME, else HOME/.local/state, so one test works
// on both systems. fileSizeLimit and user are POSIX only.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tt::test {

enum class StdinMode {
  Text,     // the child reads `stdinText`, then end of file
  DevNull,  // the child reads /dev/null
  Closed,   // file descriptor 0 is closed in the child
};

// Which outputs go to a pseudo-terminal instead of a pipe (POSIX only).
enum class Terminal {
  None,
  Stderr,           // standard output stays a pipe
  StdoutAndStderr,  // both on one terminal, as in a console
  All,              // standard input too, and the controlling terminal: what Child::Send gives is typed
                    // there (and echoed; "\x03" is Ctrl-C)
};

struct RunOptions;
struct RunResult;
RunResult RunProgram(const RunOptions& options);

// The running child, as RunOptions::whileRunning sees it.
class Child {
 public:
  int pid() const { return pid_; }
  // Waits until standard output (or the terminal it is on) so far contains
  // `text`; false when the timeout passes or the output ends first.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The same for what reached the terminal, whichever outputs are on it.
  bool WaitForTerminal(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Standard output so far.
  std::string Output();
  // More standard input (needs keepStdinOpen).
  void Send(const std::string& text);

 private:
  friend RunResult RunProgram(const RunOptions& options);
  explicit Child(int pid) : pid_(pid) {}
  int pid_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string out_;
  std::string terminal_;
  bool outDone_ = false;
  std::string input_;
};

struct RunOptions {
  std::string program = TT_BINARY_PATH;
  std::vector<std::string> args;       // the words after argv[0]
  std::optional<std::string> argv0;    // argv[0]; `program` when not set
  std::string workDir;                 // empty: the test's working folder
  std::map<std::string, std::string> env;
  StdinMode stdinMode = StdinMode::DevNull;
  std::string stdinText;               // used with StdinMode::Text
  std::chrono::milliseconds timeout{30000};
  // With StdinMode::Text: the input stays open after stdinText (and whatever
  // Child::Send adds) until the child exits, so it waits at its prompts.
  bool keepStdinOpen = false;
  // Runs on a thread of its own once the child started (to watch its files,
  // answer its prompts, signal it); joined before RunProgram returns.
  std::function<void(Child&)> whileRunning;
  // RLIMIT_FSIZE of the child in bytes (through prlimit), with SIGXFSZ
  // ignored, so a write past it fails with EFBIG instead of killing it.
  std::optional<unsigned long long> fileSizeLimit;
  // Runs the child as this user and the user's group (through setpriv);
  // needs root. With either wrapper `argv0` is not used.
  std::string user;
  // A pseudo-terminal of this many columns (24 rows) for the outputs chosen;
  // what the child writes to it is RunResult::terminal.
  Terminal terminal = Terminal::None;
  unsigned short terminalColumns = 80;
};

struct RunResult {
  std::string error;     // set when the program could not be started; nothing else is then valid
  int exitCode = -1;     // the exit status, or -1 when it was ended by a signal
  int signal = 0;        // the signal that ended it, or 0
  bool timedOut = false; // it outlived the timeout and was killed
  std::string out;       // everything written to standard output
  std::string err;       // everything written to standard error
  std::string terminal;  // everything written to the pseudo-terminal (output processing off: "\n" stays "\n")

  // True when the program started and exited normally with `code`.
  bool ExitedWith(int code) const { return error.empty() && !timedOut && signal == 0 && exitCode == code; }
  // A summary for assertion messages: status, stdout and stderr.
  std::string Describe() const;
};

// Starts the program, feeds standard input while reading both outputs (no
// pipe can fill up and stall either side), and waits for it. After the
// timeout the child is killed with SIGKILL, and whatever it wrote is kept.
// Input the child never reads is dropped without error.
RunResult RunProgram(const RunOptions& options);

// RunProgram on the built Tanglethorne with these words and environment.
RunResult RunTanglethorne(std::vector<std::string> args, std::map<std::string, std::string> env,
                          std::string workDir = {});

}  // namespace tt::test
