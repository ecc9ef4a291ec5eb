// RunProgram for Windows: CreateProcessW with pipes, one thread per stream.
// fileSizeLimit and user have no Windows counterpart and are not applied:
// tests that need them are POSIX only.
#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/native_io.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "support/run_program.hpp"

namespace tt::test {

namespace {

using platform::Narrow;
using platform::Widen;

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  void Close() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
  }
};

std::string LastError(const std::string& what) { return what + ": error " + std::to_string(GetLastError()); }

// The environment block. Tests are written once for both systems, so the
// POSIX names they set are given their Windows meaning too: TMPDIR is the
// temp folder (TEMP, TMP) and the config folder that XDG_CONFIG_HOME or HOME
// would give is %AppData%, unless the test sets those itself. The variables
// that Windows itself needs to run a program are taken from this process.
std::wstring EnvironmentBlock(std::map<std::string, std::string> env) {
  auto has = [&](const char* name) { return env.find(name) != env.end(); };
  auto given = [&](const char* name) -> std::string {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  };
  for (const char* name : {"PATH", "SystemRoot", "windir", "SystemDrive"}) {
    if (!has(name)) {
      if (auto v = platform::GetEnv(name)) env[name] = *v;
    }
  }
  if (!given("TMPDIR").empty()) {
    if (!has("TEMP")) env["TEMP"] = given("TMPDIR");
    if (!has("TMP")) env["TMP"] = given("TMPDIR");
  }
  if (!has("APPDATA") && !has("AppData")) {
    if (!given("XDG_CONFIG_HOME").empty()) {
      env["APPDATA"] = given("XDG_CONFIG_HOME");
    } else if (!given("HOME").empty()) {
      env["APPDATA"] = platform::JoinPath(given("HOME"), ".config");
    }
  }
  if (!has("LOCALAPPDATA")) {
    if (!given("XDG_STATE_HOME").empty()) {
      env["LOCALAPPDATA"] = given("XDG_STATE_HOME");
    } else if (!given("HOME").empty()) {
      env["LOCALAPPDATA"] = platform::JoinPath(platform::JoinPath(given("HOME"), ".local"), "state");
    }
  }
  std::wstring block;
  for (const auto& [k, v] : env) {
    block += Widen(k + "=" + v);
    block += L'\0';
  }
  block += L'\0';
  return block;
}

void ReadAll(HANDLE h, std::string& into) {
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) into.append(buf, got);
}

}  // namespace

RunResult RunProgram(const RunOptions& options) {
  RunResult result;
  Handle in_r, in_w, out_r, out_w, err_r, err_w;
  if (!CreatePipe(&out_r.h, &out_w.h, nullptr, 0) || !CreatePipe(&err_r.h, &err_w.h, nullptr, 0) ||
      (options.stdinMode == StdinMode::Text && !CreatePipe(&in_r.h, &in_w.h, nullptr, 0))) {
    result.error = LastError("CreatePipe");
    return result;
  }
  if (options.stdinMode == StdinMode::DevNull) {
    in_r.h = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in_r.h == INVALID_HANDLE_VALUE) {
      result.error = LastError("open NUL");
      return result;
    }
  }

  std::error_code ec;
  std::filesystem::path program = std::filesystem::absolute(platform::ToPath(options.program), ec);
  if (ec) program = platform::ToPath(options.program);
  std::wstring cmd;
  platform::AppendQuotedArgument(cmd, Widen(options.argv0.value_or(options.program)));
  for (const std::string& a : options.args) {
    cmd += L' ';
    platform::AppendQuotedArgument(cmd, Widen(a));
  }
  std::wstring env = EnvironmentBlock(options.env);
  std::wstring dir = options.workDir.empty() ? std::wstring() : platform::ToPath(options.workDir).wstring();

  PROCESS_INFORMATION pi{};
  {
    // The child's ends are made inheritable only while it is created, so a
    // child started by another thread meanwhile can't hold them open.
    static std::mutex spawn_mu;
    std::lock_guard lock(spawn_mu);
    for (HANDLE h : {in_r.h, out_w.h, err_w.h}) {
      if (h != nullptr) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    // No handle at all when the test wants standard input closed (a null
    // one would let Wine hand down its own).
    si.hStdInput = in_r.h != nullptr ? in_r.h : INVALID_HANDLE_VALUE;
    si.hStdOutput = out_w.h;
    si.hStdError = err_w.h;
    BOOL ok = CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, env.data(),
                             dir.empty() ? nullptr : dir.c_str(), &si, &pi);
    if (!ok) result.error = LastError("CreateProcessW " + options.program);
    in_r.Close();
    out_w.Close();
    err_w.Close();
    if (!ok) return result;
  }
  Handle process, thread;
  process.h = pi.hProcess;
  thread.h = pi.hThread;

  Child child(static_cast<int>(pi.dwProcessId));
  std::atomic<bool> exited{false};
  std::thread out_reader([&] {
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(out_r.h, buf, sizeof buf, &got, nullptr) && got > 0) {
      result.out.append(buf, got);
      std::lock_guard lock(child.mu_);
      child.out_.append(buf, got);
      child.cv_.notify_all();
    }
  });
  std::thread err_reader([&] { ReadAll(err_r.h, result.err); });
  std::thread in_writer;
  if (in_w.h != nullptr) {
    in_writer = std::thread([&] {
      auto put_all = [&](const std::string& data) {
        for (std::size_t written = 0; written < data.size();) {
          DWORD put = 0;
          DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - written, 1 << 16));
          if (!WriteFile(in_w.h, data.data() + written, chunk, &put, nullptr)) return false;
          written += put;
        }
        return true;
      };
      bool open = put_all(options.stdinText);
      // With keepStdinOpen, what the watcher sends goes on until the child ends.
      while (open && options.keepStdinOpen && !exited) {
        std::string more;
        {
          std::lock_guard lock(child.mu_);
          more.swap(child.input_);
        }
        if (more.empty()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else {
          open = put_all(more);
        }
      }
      in_w.Close();
    });
  }
  std::thread watcher;
  if (options.whileRunning) watcher = std::thread([&] { options.whileRunning(child); });

  DWORD waited = WaitForSingleObject(process.h, static_cast<DWORD>(options.timeout.count()));
  if (waited != WAIT_OBJECT_0) {
    result.timedOut = true;
    TerminateProcess(process.h, 1);
    WaitForSingleObject(process.h, INFINITE);
  }
  exited = true;
  if (in_writer.joinable()) in_writer.join();
  out_reader.join();
  err_reader.join();
  {
    std::lock_guard lock(child.mu_);
    child.outDone_ = true;
    child.cv_.notify_all();
  }
  if (watcher.joinable()) watcher.join();
  DWORD code = 0;
  GetExitCodeProcess(process.h, &code);
  result.exitCode = static_cast<int>(code);
  return result;
}

}  // namespace tt::test
#endif
