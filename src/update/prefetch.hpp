#pragma once
// Fetching mod pages ahead of a walk that consumes them one by one, so that a
// check of hundreds of mods costs about (mods / limit) round trips instead of
// one round trip per mod, while the walk itself stays sequential.
//
//   update::PagePrefetcher prefetch(pages, mods, [&](const installed::Manifest& m) { return ...; });
//   for (auto& m : mods) { ...; prefetch.WaitFor(*m); update::CheckUpdates(services, *m); ... }

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "installed/manifest.hpp"
#include "moddb/page_source.hpp"
#include "net/http_client.hpp"

namespace tt::update {

// The mod database is asked for at most this many pages at once.
inline constexpr std::size_t kPageFetchesAtOnce = net::kTransfersAtOnce;

class PagePrefetcher {
 public:
  static constexpr std::size_t kDefaultLimit = kPageFetchesAtOnce;

  // Starts FetchPage from `pages`, on a background thread, for every manifest of `mods`
  // for which `wanted` gives true (asked here, on the calling thread), at
  // most `limit` at once (0 counts as 1). Fetches start in the order of
  // `mods`, so the first ones are ready first. When no thread can be started
  // nothing is fetched ahead and WaitFor returns at once (the caller's own
  // fetch then does the work).
  //
  // Until WaitFor(m) has returned, the caller must not touch m's Page or
  // PageError, nor call FetchPage or CheckUpdates on m, nor write any of
  // m's fields; reading the other fields is fine.
  //
  // `then`, when given, runs right after each fetch, on the thread that
  // fetched, before WaitFor for that manifest returns; it may use the page.
  PagePrefetcher(moddb::PageSource& pages, const std::vector<std::unique_ptr<installed::Manifest>>& mods,
                 const std::function<bool(const installed::Manifest&)>& wanted, std::size_t limit = kDefaultLimit,
                 std::function<void(installed::Manifest&)> then = {});

  // Skips the fetches not yet started and waits for the running ones, so no
  // thread touches a manifest after this returns.
  ~PagePrefetcher();

  PagePrefetcher(const PagePrefetcher&) = delete;
  PagePrefetcher& operator=(const PagePrefetcher&) = delete;

  // Blocks until the fetch of `m` has finished (successfully or not); from
  // then on the calling thread sees its Page / PageError. Returns at once for
  // a manifest that was not wanted.
  void WaitFor(const installed::Manifest& m);

  // Fetches finished so far, out of Wanted(); any thread may ask.
  std::size_t Finished() const { return finished_count_.load(); }
  std::size_t Wanted() const { return targets_.size(); }

 private:
  void run(std::size_t limit);

  moddb::PageSource& pages_;
  std::function<void(installed::Manifest&)> then_;
  std::vector<installed::Manifest*> targets_;
  std::unordered_map<const installed::Manifest*, std::size_t> index_;
  std::vector<char> done_;  // guarded by mutex_
  std::mutex mutex_;
  std::condition_variable finished_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> finished_count_{0};
  std::thread runner_;
};

}  // namespace tt::update
