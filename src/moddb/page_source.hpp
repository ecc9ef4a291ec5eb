#pragma once
// Where mod pages come from: the database over HTTP with the page cache in
// front of it for the program, a fixed set of pages for tests.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/byte_budget.hpp"
#include "base/error.hpp"
#include "moddb/cache_writer.hpp"
#include "moddb/mod_page.hpp"
#include "net/http_client.hpp"

namespace tt::moddb {

class PageSource {
 public:
  virtual ~PageSource() = default;
  // The page for `modID`. Must be safe to call from many threads at once.
  virtual Result<std::shared_ptr<const ModPage>> Fetch(std::string_view modID) = 0;
};

// Bytes of page bodies being decoded at once by all fetching threads: a page
// takes about three times its size while it is decoded, so a few pages near
// the cap (kMaxPageBytes) decode one after the other instead of together,
// while the pages of real mods (well under 1 MiB) never wait.
inline constexpr std::size_t kPageDecodingBudget = 64u << 20;

// The cached document unless forceRefresh is set or it is stale, else a
// request to modDBBase whose status is not judged (the database answers
// unknown mods with a JSON body whatever the status), cached afterwards in
// the background. Fails on a mod id that is not one address segment
// (CheckModIDSegment), before the cache or the database is asked, on a
// transport error or a body that does not decode. Bodies are decoded within
// a budget of `decodingBudget` bytes shared by the threads that fetch. Its
// end waits for the cache writes.
class CachedPageSource final : public PageSource {
 public:
  CachedPageSource(net::HttpClient& http, std::string modDBBase, std::string cacheDir, bool forceRefresh,
                   std::size_t decodingBudget = kPageDecodingBudget)
      : http_(http), base_(std::move(modDBBase)), cacheDir_(std::move(cacheDir)), forceRefresh_(forceRefresh),
        decoding_(decodingBudget) {}
  Result<std::shared_ptr<const ModPage>> Fetch(std::string_view modID) override;

  // Blocks until the cache writes of the fetches so far have finished.
  void WaitForCacheWrites() { writer_.Wait(); }

 private:
  net::HttpClient& http_;
  std::string base_;
  std::string cacheDir_;
  bool forceRefresh_;
  base::ByteBudget decoding_;
  CacheWriter writer_;
};

// Pages held in memory; an id without one fails with ErrNoPage.
class MemoryPageSource final : public PageSource {
 public:
  void Add(std::string modID, ModPage page) { pages_[std::move(modID)] = std::make_shared<const ModPage>(std::move(page)); }
  Result<std::shared_ptr<const ModPage>> Fetch(std::string_view modID) override;

 private:
  std::map<std::string, std::shared_ptr<const ModPage>, std::less<>> pages_;
};

// "no such page"
extern const Error ErrNoPage;

}  // namespace tt::moddb
