#pragma once
// Page-cache writes made beside the fetches, on threads of this object, so a
// fetch does not wait for the disk. Its end waits for every write handed to
// it: a run never ends before its cache is written.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/http_client.hpp"

namespace tt::moddb {

class CacheWriter {
 public:
  explicit CacheWriter(std::size_t limit = net::kTransfersAtOnce);
  // Waits for the writes handed over and ends the threads.
  ~CacheWriter();
  CacheWriter(const CacheWriter&) = delete;
  CacheWriter& operator=(const CacheWriter&) = delete;

  // WriteCache (page_cache.hpp) on a thread of this object, at most `limit`
  // at once; errors are dropped. Each waiting write holds its body, and on a
  // disk slower than the network they would pile up: with `limit` of them
  // under way, or no thread to be had, the caller writes its own. Any
  // thread.
  void Write(std::string cacheDir, std::string path, std::string body);

  // Blocks until every write handed over so far has finished.
  void Wait();

 private:
  struct Job {
    std::string cacheDir;
    std::string path;
    std::string body;
  };
  void work();

  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;             // guarded by mutex_
  std::size_t underWay_ = 0;          // queued or being written; guarded by mutex_
  bool stopping_ = false;             // guarded by mutex_
  std::vector<std::thread> workers_;  // guarded by mutex_
};

}  // namespace tt::moddb
