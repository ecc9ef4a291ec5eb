#pragma once
// Release files downloaded ahead of a walk that puts them in place one by
// one, in its own order: the walk waits only for the file of the mod it is
// at, while the next ones arrive meanwhile.
//
//   update::DownloadAhead ahead(services);
//   for (k...) ahead.Start(k, updates[k]);     // or ahead.Follow(checks, 0)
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
#include "update/update_feed.hpp"

namespace tt::update {

class DownloadAhead {
 public:
  explicit DownloadAhead(const Services& services, std::size_t limit = net::kTransfersAtOnce);
  // Stops following and the transfers, waits for its threads, and deletes
  // every file not taken. A feed followed must outlive this.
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

  // Starts, on a thread of its own, the download of every update of `feed`
  // from position `from` on as soon as it is known, in order, each under
  // its position as key; once a signal is noted (InterruptExitStatus) no
  // more are started. Once per object.
  void Follow(UpdateFeed& feed, std::size_t from);

  // The download under `key`, once finished; a progress line follows it
  // meanwhile. A key never started (nor still to come from the feed
  // followed) is downloaded here and now. Each key can be taken once, in
  // the order of the walk.
  //
  // A drive that fills up stops the downloads ahead: one that failed for
  // lack of room is fetched again here, at its turn, after the replacements
  // before it; and when the one fetched here finds no room, the files
  // waiting ahead (and the transfers in flight) give theirs up and are
  // fetched again at their own turn. So a nearly full drive takes as many
  // updates as one download at a time would.
  Result<FetchedRelease> Take(std::size_t key, const Update& u);

 private:
  struct Job;
  void startLocked(std::size_t key, const Update& u);
  void follow(UpdateFeed& feed, std::size_t from);
  void work();
  Result<FetchedRelease> takeOrFetch(std::size_t key, const Update& u);
  // Fetches on the walk's thread, making room as needed.
  Result<FetchedRelease> fetchAtTurn(std::size_t key, const Update& u);
  // Deletes the files waiting ahead and gives up the transfers in flight,
  // but that of `key`; false when there was none.
  bool giveUpRoom(std::size_t key);

  const Services& services_;
  std::size_t limit_;
  std::optional<platform::ReplacementGuard> guard_;  // released last: that may end the run
  std::atomic<bool> stopping_{false};
  bool short_of_room_ = false;  // no download ahead starts; guarded by mutex_
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::size_t, std::unique_ptr<Job>> jobs_;  // guarded by mutex_
  std::deque<Job*> queue_;                            // guarded by mutex_
  std::vector<std::thread> workers_;                  // guarded by mutex_
  // The next position the follower will look at, while it follows.
  std::optional<std::size_t> following_;  // guarded by mutex_
  std::thread follower_;
};

}  // namespace tt::update
