#pragma once
// Release files downloaded ahead of a walk that puts them in place one by
// one, in its own order: the walk waits only for the file of the mod it is
// at, while the next ones arrive meanwhile.
//
//   update::DownloadAhead ahead(services);
//   for (k...) ahead.Start(k, updates[k]);
//   for (k...) Replace(..., [&] { return ahead.Take(k, updates[k]); });
//
// Each file is fetched, checked and synced by the worker that downloaded
// it, and waits on disk under its hidden name until taken.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "net/http_client.hpp"
#include "platform/interrupt.hpp"
#include "update/download.hpp"
#include "update/selection.hpp"
#include "update/services.hpp"

namespace tt::update {

class DownloadAhead {
 public:
  explicit DownloadAhead(const Services& services, std::size_t limit = net::kTransfersAtOnce);
  // Stops the transfers, waits for the workers, and deletes every file not
  // taken.
  ~DownloadAhead();
  DownloadAhead(const DownloadAhead&) = delete;
  DownloadAhead& operator=(const DownloadAhead&) = delete;

  // Queues the download of `u` under `key`; downloads start in the order
  // queued, at most `limit` at once. From the first Start until this object
  // is gone a replacement guard is held, so that Ctrl-C and the like are
  // noted (InterruptExitStatus) rather than ending the process with
  // transfers in flight; the caller stops at its next step. A key already
  // queued is ignored. Any thread.
  void Start(std::size_t key, const Update& u);

  // The download under `key`, once finished; a progress line follows it
  // meanwhile. A key never started is downloaded here and now. Each key can
  // be taken once.
  Result<FetchedRelease> Take(std::size_t key, const Update& u);

 private:
  struct Job;
  void work();

  const Services& services_;
  std::size_t limit_;
  std::optional<platform::ReplacementGuard> guard_;  // released last: that may end the run
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::size_t, std::unique_ptr<Job>> jobs_;  // guarded by mutex_
  std::deque<Job*> queue_;                            // guarded by mutex_
  std::vector<std::thread> workers_;                  // guarded by mutex_
};

}  // namespace tt::update
