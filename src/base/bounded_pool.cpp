#include "base/bounded_pool.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace tt::base {

void RunBounded(std::size_t count, std::size_t limit, const std::function<void(std::size_t)>& job) {
  if (count == 0) return;
  // A thread per slot pulling the next index gives the same bound as a thread
  // per job waiting for a slot, without parking hundreds of threads.
  std::size_t threads = std::min(count, std::max<std::size_t>(limit, 1));
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) job(i);
  };
  if (threads == 1) {
    worker();
    return;
  }
  std::vector<std::jthread> pool;
  pool.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) {
    try {
      pool.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // the system is out of threads: make do with those we have
    }
  }
  // With no thread at all, the jobs still run, one after the other.
  if (pool.empty()) worker();
}

}  // namespace tt::base
