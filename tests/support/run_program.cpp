/*
 * Spawns a child process and moves its output, terminal text and input through one poll loop until
 * the reading ends close or time runs out, then reaps it. A whileRunning callback gets its own
 * thread and shares only the Child object with the loop: under mu_ the loop appends output and
 * signals cv_, and Send queues input for the loop to collect. At the end outDone_ is set first, so
 * waiting callbacks wake, then the thread is joined, and waitpid comes last, so the pid can't be
 * reused while the callback may still signal it.
 */
#include "support/run_program.hpp"

#ifndef _WIN32
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

namespace tt::test {

#ifndef _WIN32
namespace {

// Closes on scope exit; -1 means nothing to close.
struct Fd {
  int fd = -1;
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    // Resetting to -1 makes a second Close, or the destructor after it, do nothing.
    fd = -1;
  }
};

// A pseudo-terminal: the master end for us, the slave end for the child.
// Output processing is off so the bytes read are the bytes written.
bool MakeTerminal(Fd& master, Fd& slave, std::string& name_out, unsigned short columns) {
  // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal.
  master.fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master.fd < 0 || ::grantpt(master.fd) != 0 || ::unlockpt(master.fd) != 0) return false;
  const char* name = ::ptsname(master.fd);
  if (name == nullptr) return false;
  // ptsname returns a static buffer that a later call may overwrite, so the name is copied.
  name_out = name;
  slave.fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave.fd < 0) return false;
  termios t{};
  if (::tcgetattr(slave.fd, &t) != 0) return false;
  // With OPOST on, the terminal could turn "\n" into "\r\n".
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (::tcsetattr(slave.fd, TCSANOW, &t) != 0) return false;
  winsize ws{};
  ws.ws_row = 24;
  ws.ws_col = columns;
  return ::ioctl(slave.fd, TIOCSWINSZ, &ws) == 0;
}

bool MakePipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  // Close-on-exec, so children spawned by other threads don't hold our ends open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.fd = fds[0];
  write_end.fd = fds[1];
  return true;
}

// Takes the error number as an argument because posix_spawn returns its error instead of setting
// errno.
std::string ErrnoText(const char* what, int err) { return std::string(what) + ": " + ::strerror(err); }

// Ties the spawn settings to a scope, so the early returns in RunProgram release them too.
struct SpawnAttrs {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnAttrs() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnAttrs() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

}  // namespace
#endif

// Searches everything written so far, so text that appeared before the call matches at once; to
// wait for a repeated prompt, wait for text that is new. The second search is needed because
// outDone_ alone can end the wait.
bool Child::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return out_.find(text) != std::string::npos || outDone_; }) &&
         out_.find(text) != std::string::npos;
}

bool Child::WaitForTerminal(const std::string& text, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return terminal_.find(text) != std::string::npos || outDone_; }) &&
         terminal_.find(text) != std::string::npos;
}

std::string Child::Output() {
  std::lock_guard lock(mu_);
  return out_;
}

// Only queues the text. The poll loop takes it over on its next pass and writes it to the pipe or
// the terminal.
void Child::Send(const std::string& text) {
  std::lock_guard lock(mu_);
  input_ += text;
}

// After a timeout this reads, for example, "timed out and killed; ended by signal 9".
std::string RunResult::Describe() const {
  std::ostringstream s;
  if (!error.empty()) {
    s << "not started: " << error << "\n";
    return s.str();
  }
  if (timedOut) s << "timed out and killed; ";
  if (signal != 0) {
    s << "ended by signal " << signal << "\n";
  } else {
    s << "exit status " << exitCode << "\n";
  }
  s << "--- stdout ---\n" << out << "\n--- stderr ---\n" << err << "\n---";
  return s.str();
}

#ifndef _WIN32
// Windows: run_program_win.cpp.
RunResult RunProgram(const RunOptions& options) {
  RunResult result;

  // A child that exits before reading its input must not kill the test with
  // SIGPIPE; the child itself gets the default disposition back below.
  static const bool sigpipe_ignored = [] {
    ::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)sigpipe_ignored;

  // Both output pipes are made even when a terminal takes their place. An unused one reaches end
  // of file as soon as our writing end is closed, so it doesn't hold up the loop.
  Fd in_r, in_w, out_r, out_w, err_r, err_w;
  if (!MakePipe(out_r, out_w) || !MakePipe(err_r, err_w) ||
      (options.stdinMode == StdinMode::Text && !MakePipe(in_r, in_w))) {
    result.error = ErrnoText("pipe", errno);
    return result;
  }
  Fd term_m, term_s;
  std::string term_name;
  if (options.terminal != Terminal::None && !MakeTerminal(term_m, term_s, term_name, options.terminalColumns)) {
    result.error = ErrnoText("pseudo-terminal", errno);
    return result;
  }

  SpawnAttrs sa;
  const bool typed = options.terminal == Terminal::All;
  const bool outOnTerminal = typed || options.terminal == Terminal::StdoutAndStderr;
  if (typed) {
    // Opened anew in a session of its own, it becomes the child's controlling
    // terminal, as a console is: a Ctrl-C typed there signals the child.
    posix_spawn_file_actions_addopen(&sa.actions, 0, term_name.c_str(), O_RDWR, 0);
  } else switch (options.stdinMode) {
    case StdinMode::Text:
      // The duplicate doesn't inherit close-on-exec, so descriptor 0 survives the exec while the
      // original end closes.
      posix_spawn_file_actions_adddup2(&sa.actions, in_r.fd, 0);
      break;
    case StdinMode::DevNull:
      posix_spawn_file_actions_addopen(&sa.actions, 0, "/dev/null", O_RDONLY, 0);
      break;
    case StdinMode::Closed:
      posix_spawn_file_actions_addclose(&sa.actions, 0);
      break;
  }
  posix_spawn_file_actions_adddup2(&sa.actions, outOnTerminal ? term_s.fd : out_w.fd, 1);
  posix_spawn_file_actions_adddup2(&sa.actions, options.terminal != Terminal::None ? term_s.fd : err_w.fd, 2);
  if (!options.workDir.empty()) {
    posix_spawn_file_actions_addchdir_np(&sa.actions, options.workDir.c_str());
  }
  sigset_t default_signals, empty_mask;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  // The empty mask stops the child from inheriting signals blocked in the calling thread.
  sigemptyset(&empty_mask);
  posix_spawnattr_setsigdefault(&sa.attr, &default_signals);
  posix_spawnattr_setsigmask(&sa.attr, &empty_mask);
  // The signal settings above take effect only with their flags set here.
  posix_spawnattr_setflags(&sa.attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                                        (typed ? POSIX_SPAWN_SETSID : 0)));

  std::vector<std::string> argv_strings;
  if (!options.user.empty()) {
    const passwd* pw = ::getpwnam(options.user.c_str());
    if (pw == nullptr) {
      result.error = "no user " + options.user;
      return result;
    }
    // The wrappers nest from the outside in: setpriv changes the user, then sh and prlimit set the
    // limit, then the program runs. Each "--" keeps the following words from being read as the
    // wrapper's options.
    argv_strings.insert(argv_strings.end(), {"setpriv", "--reuid=" + std::to_string(pw->pw_uid),
                                             "--regid=" + std::to_string(pw->pw_gid), "--clear-groups", "--"});
  }
  if (options.fileSizeLimit) {
    // An ignored signal stays ignored across exec, so the trap reaches the program. The second
    // "sh" fills $0, and "$@" passes the remaining words on unsplit.
    argv_strings.insert(argv_strings.end(), {"sh", "-c", "trap '' XFSZ; exec \"$@\"", "sh", "prlimit",
                                             "--fsize=" + std::to_string(*options.fileSizeLimit), "--"});
  }
  const bool wrapped = !argv_strings.empty();
  argv_strings.push_back(wrapped ? options.program : options.argv0.value_or(options.program));
  argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // The pointers lead into argv_strings, which must not change from here until the spawn: a
  // reallocation would leave them dangling. env_strings follows the same rule.
  for (auto& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::map<std::string, std::string> env = options.env;
  if (env.find("PATH") == env.end()) {
    const char* path = std::getenv("PATH");
    // The wrappers also need PATH to find the next command.
    env["PATH"] = path != nullptr ? path : "/usr/bin:/bin";
  }
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  // Only the wrappers are searched for in PATH; a direct program is taken as a path. With a
  // wrapper, a program that can't be run shows up as the wrapper's exit status, not in
  // result.error.
  int rc = wrapped ? ::posix_spawnp(&pid, argv_strings[0].c_str(), &sa.actions, &sa.attr, argv.data(), envp.data())
                   : ::posix_spawn(&pid, options.program.c_str(), &sa.actions, &sa.attr, argv.data(), envp.data());
  if (rc != 0) {
    result.error = ErrnoText(("spawn " + options.program).c_str(), rc);
    return result;
  }
  // Only the child keeps these ends; end of file then comes when it exits.
  in_r.Close();
  out_w.Close();
  err_w.Close();
  term_s.Close();

  Child child(pid);
  std::string input = options.stdinText;
  // Only StdinMode::Text makes this pipe, so keepStdinOpen has no effect on the other modes.
  const bool keepOpen = options.keepStdinOpen && in_w.fd >= 0;
  std::size_t written = 0;
  // POLLOUT promises room for some bytes, not for the whole rest. A blocking write of a large
  // input could stall here while the child is itself stuck on a full output pipe.
  if (in_w.fd >= 0) {
    ::fcntl(in_w.fd, F_SETFL, ::fcntl(in_w.fd, F_GETFL) | O_NONBLOCK);
    // With nothing to send, closing now gives the child its end of file.
    if (input.empty() && !keepOpen) in_w.Close();
  }
  std::thread watcher;
  if (options.whileRunning) watcher = std::thread([&] { options.whileRunning(child); });
  // A watcher's input must not wait for the next second.
  const long long pollCap = options.whileRunning ? 20 : 1000;

  // The steady clock keeps the timeout independent of changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  char buf[65536];
  // The end of output decides, not the child's exit: a descendant that inherited an output end
  // keeps the loop running until the deadline.
  while (out_r.fd >= 0 || err_r.fd >= 0 || term_m.fd >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    if (keepOpen) {
      std::lock_guard lock(child.mu_);
      // `input` only grows and `written` marks how far it was sent, so added text follows what is
      // still waiting.
      input += child.input_;
      child.input_.clear();
    }
    pollfd fds[4];
    int n = 0;
    // An index of -1 means the descriptor isn't polled in this pass.
    int out_i = -1, err_i = -1, in_i = -1, term_i = -1;
    if (out_r.fd >= 0) fds[out_i = n++] = {out_r.fd, POLLIN, 0};
    if (err_r.fd >= 0) fds[err_i = n++] = {err_r.fd, POLLIN, 0};
    if (term_m.fd >= 0) fds[term_i = n++] = {term_m.fd, POLLIN, 0};
    // With nothing to write the input is still watched for the child closing it.
    if (in_w.fd >= 0) fds[in_i = n++] = {in_w.fd, static_cast<short>(written < input.size() ? POLLOUT : 0), 0};
    // Waits for the shorter time: with 300 ms left and a cap of 1000 it waits 300, with 5000 left
    // and a cap of 20 it waits 20.
    int ready = ::poll(fds, n, static_cast<int>(std::min<long long>(left.count(), pollCap)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      result.error = ErrnoText("poll", errno);
      ::kill(pid, SIGKILL);
      break;
    }
    // Reads once per pass on any event, a hang-up included, so bytes still buffered after the
    // child's exit are collected before a read of 0 closes the end.
    auto drain = [&](int i, Fd& fd, std::string& into) {
      if (i < 0 || fds[i].revents == 0) return;
      ssize_t got = ::read(fd.fd, buf, sizeof buf);
      if (got > 0) {
        into.append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        fd.Close();
      }
    };
    if (out_i >= 0 && fds[out_i].revents != 0) {
      const std::size_t before = result.out.size();
      drain(out_i, out_r, result.out);
      if (result.out.size() != before) {
        std::lock_guard lock(child.mu_);
        // Copies only the new bytes: with 100 before and 150 now, those from index 100 on.
        child.out_.append(result.out, before);
        child.cv_.notify_all();
      }
    }
    drain(err_i, err_r, result.err);
    // Once the child's last handle on the terminal is closed, reading gives EIO.
    if (term_i >= 0 && fds[term_i].revents != 0) {
      const std::size_t before = result.terminal.size();
      drain(term_i, term_m, result.terminal);
      if (result.terminal.size() != before) {
        std::lock_guard lock(child.mu_);
        // Lets WaitForOutput work the same whether standard output is a pipe or the terminal;
        // result.out gets none of this text.
        if (outOnTerminal) child.out_.append(result.terminal, before);
        child.terminal_.append(result.terminal, before);
        child.cv_.notify_all();
      }
    }
    if (typed && term_m.fd >= 0) {
      std::string keys;
      {
        std::lock_guard lock(child.mu_);
        // Swapping under the lock and writing after it keeps Send from waiting on a slow terminal.
        keys.swap(child.input_);
      }
      for (std::size_t put = 0; put < keys.size();) {
        const ssize_t wrote = ::write(term_m.fd, keys.data() + put, keys.size() - put);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        // A write may take only part of the keys, so the loop goes on from there; a failure other
        // than EINTR drops the rest.
        put += static_cast<std::size_t>(wrote);
      }
    }
    if (in_i >= 0 && fds[in_i].revents != 0) {
      if (fds[in_i].revents & (POLLERR | POLLHUP)) {
        in_w.Close();  // the child closed its input; the rest is dropped
      } else {
        ssize_t put = ::write(in_w.fd, input.data() + written, input.size() - written);
        if (put > 0) {
          written += static_cast<std::size_t>(put);
          // Closing after the last byte is what the child sees as end of file.
          if (written == input.size() && !keepOpen) in_w.Close();
        } else if (put < 0 && errno != EINTR && errno != EAGAIN) {
          in_w.Close();
        }
      }
    }
  }
  // Covers leaving the loop with input still open, so a child that reads on gets end of file
  // before waitpid waits for it.
  in_w.Close();
  {
    std::lock_guard lock(child.mu_);
    child.outDone_ = true;
    child.cv_.notify_all();
  }
  // The thread uses `child` and `options` by reference, so it must end before this function
  // returns.
  if (watcher.joinable()) watcher.join();

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      result.error = ErrnoText("waitpid", errno);
      return result;
    }
  }
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // exitCode keeps its -1 here, which tells a signal from a normal exit.
    result.signal = WTERMSIG(status);
  }
  return result;
}
#endif

// Other options keep their defaults: input from /dev/null, no terminal and a timeout of 30
// seconds.
RunResult RunTanglethorne(std::vector<std::string> args, std::map<std::string, std::string> env,
                          std::string workDir) {
  RunOptions options;
  options.args = std::move(args);
  options.env = std::move(env);
  options.workDir = std::move(workDir);
  return RunProgram(options);
}

}  // namespace tt::test
