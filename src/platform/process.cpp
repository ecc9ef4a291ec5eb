#include "platform/process.hpp"

#include "platform/native_io.hpp"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;
#endif

namespace tt::platform {

#ifdef _WIN32

void AppendQuotedArgument(std::wstring& cmd, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    cmd += arg;
    return;
  }
  cmd += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') cmd.append(backslashes * 2 + 1, L'\\');
    else cmd.append(backslashes, L'\\');
    backslashes = 0;
    cmd += c;
  }
  cmd.append(backslashes * 2, L'\\');
  cmd += L'"';
}

namespace {

std::string lastErrorText() {
  DWORD code = GetLastError();
  wchar_t* buf = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text = "error " + std::to_string(code);
  if (buf != nullptr) {
    int n = WideCharToMultiByte(CP_UTF8, 0, buf, -1, nullptr, 0, nullptr, nullptr);
    std::string msg(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buf, -1, msg.data(), n, nullptr, nullptr);
    LocalFree(buf);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r' || msg.back() == '.')) msg.pop_back();
    if (!msg.empty()) text = msg;
  }
  return text;
}

// Runs `program` with its standard input and error on the null device, and
// its standard output there too or, with `capture`, into a pipe read here.
Result<ProgramOutput> run(const std::string& program, const std::vector<std::string>& args,
                          const std::size_t* capture) {
  const std::wstring wprogram = Widen(program);
  std::wstring cmd;
  AppendQuotedArgument(cmd, wprogram);
  for (const std::string& a : args) {
    cmd += L' ';
    AppendQuotedArgument(cmd, Widen(a));
  }

  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE null_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  HANDLE null_out = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  HANDLE pipe_read = INVALID_HANDLE_VALUE, pipe_write = INVALID_HANDLE_VALUE;
  bool ready = null_in != INVALID_HANDLE_VALUE && null_out != INVALID_HANDLE_VALUE;
  // Only the child's end is inherited; ours would keep the pipe open.
  if (ready && capture != nullptr) {
    ready = CreatePipe(&pipe_read, &pipe_write, &sa, 0) && SetHandleInformation(pipe_read, HANDLE_FLAG_INHERIT, 0);
  }
  auto closeAll = [&] {
    for (HANDLE* h : {&null_in, &null_out, &pipe_read, &pipe_write}) {
      if (*h != INVALID_HANDLE_VALUE && *h != nullptr) CloseHandle(*h);
      *h = INVALID_HANDLE_VALUE;
    }
  };
  if (!ready) {
    std::string why = lastErrorText();
    closeAll();
    return Fail("start " + program + ": " + why);
  }

  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = null_in;
  si.hStdOutput = capture != nullptr ? pipe_write : null_out;
  si.hStdError = null_out;
  PROCESS_INFORMATION pi{};
  // The application name is given so that the command line is never searched
  // for a program to run.
  BOOL ok = CreateProcessW(wprogram.c_str(), cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                           &si, &pi);
  std::string why = ok ? std::string() : lastErrorText();
  HANDLE reading = pipe_read;
  pipe_read = INVALID_HANDLE_VALUE;
  closeAll();
  if (!ok) {
    if (reading != INVALID_HANDLE_VALUE) CloseHandle(reading);
    return Fail("start " + program + ": " + why);
  }

  ProgramOutput result;
  if (reading != INVALID_HANDLE_VALUE) {
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(reading, buf, sizeof buf, &got, nullptr) && got > 0) {
      const std::size_t keep = std::min<std::size_t>(got, *capture - result.Output.size());
      result.Output.append(buf, keep);
    }
    CloseHandle(reading);
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  result.Status = static_cast<int>(code);
  return result;
}

}  // namespace

#else

namespace {

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

struct Fd {
  int fd = -1;
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Runs `program` with its standard input and error on the null device, and
// its standard output there too or, with `capture`, into a pipe read here.
Result<ProgramOutput> run(const std::string& program, const std::vector<std::string>& args,
                          const std::size_t* capture) {
  Fd read_end, write_end;
  if (capture != nullptr) {
    int fds[2];
    // Close-on-exec: only the child's standard output holds the pipe open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return Fail("start " + program + ": " + std::strerror(errno));
    read_end.fd = fds[0];
    write_end.fd = fds[1];
  }
  FileActions fa;
  const bool prepared =
      posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
      posix_spawn_file_actions_addopen(&fa.actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
      (capture != nullptr ? posix_spawn_file_actions_adddup2(&fa.actions, write_end.fd, 1)
                          : posix_spawn_file_actions_adddup2(&fa.actions, 2, 1)) == 0;
  if (!prepared) return Fail("start " + program + ": cannot prepare the null device");

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn, not posix_spawnp: the path is used as given, and glibc
  // reports a failed exec here instead of in the child.
  int rc = posix_spawn(&pid, program.c_str(), &fa.actions, nullptr, argv.data(), environ);
  if (rc != 0) return Fail("start " + program + ": " + std::strerror(rc));
  write_end.Close();

  ProgramOutput result;
  if (read_end.fd >= 0) {
    char buf[4096];
    for (;;) {
      const ssize_t got = ::read(read_end.fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      const std::size_t keep = std::min(static_cast<std::size_t>(got), *capture - result.Output.size());
      result.Output.append(buf, keep);
    }
    read_end.Close();
  }

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Fail("wait for " + program + ": " + std::strerror(errno));
  }
  if (WIFEXITED(status)) {
    result.Status = WEXITSTATUS(status);
    return result;
  }
  if (WIFSIGNALED(status)) {
    const char* name = strsignal(WTERMSIG(status));
    return Fail("signal: " + (name != nullptr ? std::string(name) : std::to_string(WTERMSIG(status))));
  }
  return Fail("wait for " + program + ": unexpected status " + std::to_string(status));
}

}  // namespace

#endif

Result<int> RunQuietly(const std::string& program, const std::vector<std::string>& args) {
  ProgramOutput ran = TT_TRY(run(program, args, nullptr));
  return ran.Status;
}

Result<ProgramOutput> RunForOutput(const std::string& program, const std::vector<std::string>& args,
                                   std::size_t limit) {
  return run(program, args, &limit);
}

}  // namespace tt::platform
