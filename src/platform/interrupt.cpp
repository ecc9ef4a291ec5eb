#include "platform/interrupt.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include "platform/paths.hpp"
#include "platform/progress.hpp"

namespace tt::platform {

const Error ErrInterrupted("interrupted");

namespace {

// One word, so the handler and the guard's release can't both miss the
// other: the low 16 bits count the guards held, the next 8 hold the exit
// status of a pending end (0: none), and the bit above says whether the
// replacement in progress is to be abandoned (an interruption) or finished
// first (the output was closed).
std::atomic<uint32_t> state{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the signal handler needs a lock-free word");

constexpr uint32_t kDepthMask = 0xFFFF;
constexpr int kStatusShift = 16;
constexpr uint32_t kStatusMask = 0xFF;
constexpr uint32_t kAbandon = 1u << 24;

// The BeforeInterruptedExit alive, if any.
std::atomic<std::function<void()>*> lastWords{nullptr};
std::atomic<unsigned> typed{0};

#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif
std::atomic<const PathChar*> deleteOnExit{nullptr};

// The progress line goes first: nothing after it would take it back.
[[noreturn]] void exitNow(int status) {
  TakeBackProgressLine();
  const PathChar* doomed = deleteOnExit.load();
#ifdef _WIN32
  if (doomed != nullptr) ::DeleteFileW(doomed);
  ::ExitProcess(static_cast<UINT>(status));
#else
  if (doomed != nullptr) ::unlink(doomed);
  ::_exit(status);
#endif
}

// Called from the signal handler (or the console control thread): ends the
// process when no replacement runs, else notes the request. The first
// request's status wins; a later interruption still abandons.
void request(int status, bool abandon = true) {
  uint32_t s = state.load();
  for (;;) {
    if ((s & kDepthMask) == 0) exitNow(status);
    uint32_t pending = s;
    if (((s >> kStatusShift) & kStatusMask) == 0) pending |= static_cast<uint32_t>(status) << kStatusShift;
    if (abandon) pending |= kAbandon;
    if (pending == s || state.compare_exchange_weak(s, pending)) return;
  }
}

#ifdef _WIN32

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      request(130);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      request(129);
      // Windows ends the process as soon as this returns; wait instead for
      // the replacement to finish, whose guard then ends the process.
      for (;;) ::Sleep(50);
    default:
      return FALSE;
  }
}

#else

void onSignal(int sig, siginfo_t* info, void*) {
  // The kernel sends a terminal's Ctrl-C and Ctrl-\ itself; kill() is a
  // program's.
  if ((sig == SIGINT || sig == SIGQUIT) && info != nullptr && info->si_code == SI_KERNEL) typed.fetch_add(1);
  request(128 + sig);
}

#endif

}  // namespace

void DeleteOnInterruptExit(const std::string& path) {
  if (path.empty()) {
    deleteOnExit.store(nullptr);
    return;
  }
#ifdef _WIN32
  const std::wstring text = ToPath(path).native();
#else
  const std::string& text = path;
#endif
  // Kept for good (the handler may still read an earlier one); a process
  // locks a folder once or twice.
  static std::mutex mutex;
  static auto* kept = new std::vector<std::unique_ptr<PathChar[]>>();
  std::lock_guard lock(mutex);
  kept->push_back(std::make_unique<PathChar[]>(text.size() + 1));
  PathChar* copy = kept->back().get();
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = 0;
  deleteOnExit.store(copy);
}

void InstallInterruptHandler() {
#ifdef _WIN32
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
  // A closed output pipe must not kill a replacement half-way: writes then
  // fail with EPIPE instead, which the output handles (closed_output.hpp).
  ::signal(SIGPIPE, SIG_IGN);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old {};
    // A signal ignored by whoever started us (nohup, a background job) stays
    // ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_sigaction = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_SIGINFO;
    ::sigaction(sig, &sa, nullptr);
  }
#endif
}

bool InterruptRequested() { return (state.load() & kAbandon) != 0; }

int InterruptExitStatus() { return static_cast<int>((state.load() >> kStatusShift) & kStatusMask); }

unsigned TypedInterrupts() { return typed.load(); }

void EndAfterReplacement(int status) { request(status, false); }

ReplacementGuard::ReplacementGuard() { state.fetch_add(1); }

ReplacementGuard::~ReplacementGuard() {
  const uint32_t before = state.fetch_sub(1);
  const uint32_t status = (before >> kStatusShift) & kStatusMask;
  if ((before & kDepthMask) == 1 && status != 0) {
    // What the replacement printed must reach the console before we go,
    // after the progress line is taken back.
    TakeBackProgressLine();
    if (std::function<void()>* last = lastWords.exchange(nullptr)) (*last)();
    std::cout.flush();
    std::fflush(nullptr);
    exitNow(static_cast<int>(status));
  }
}

BeforeInterruptedExit::BeforeInterruptedExit(std::function<void()> last) : last_(std::move(last)) {
  lastWords.store(&last_);
}

BeforeInterruptedExit::~BeforeInterruptedExit() {
  std::function<void()>* mine = &last_;
  lastWords.compare_exchange_strong(mine, nullptr);
}

void ResetInterruptForTest() { state.fetch_and(kDepthMask); }

}  // namespace tt::platform
