#include "platform/detached.hpp"

#include <memory>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#endif

namespace tt::platform {

void RunDetached(std::function<void()> job) {
#ifdef _WIN32
  // A native thread: mingw-w64's winpthreads crashes or hangs now and then
  // when detached threads end while other threads are created and joined
  // (the listing's workers).
  auto* owned = new std::function<void()>(std::move(job));
  uintptr_t thread = _beginthreadex(
      nullptr, 0,
      [](void* arg) -> unsigned {
        std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(arg));
        (*run)();
        return 0;
      },
      owned, 0, nullptr);
  if (thread != 0) {
    CloseHandle(reinterpret_cast<HANDLE>(thread));
  } else {
    std::unique_ptr<std::function<void()>> run(owned);  // no thread to be had: do it here
    (*run)();
  }
#else
  auto shared = std::make_shared<std::function<void()>>(std::move(job));
  try {
    std::thread([shared] { (*shared)(); }).detach();
  } catch (const std::system_error&) {
    (*shared)();  // no thread to be had: do it here
  }
#endif
}

}  // namespace tt::platform
