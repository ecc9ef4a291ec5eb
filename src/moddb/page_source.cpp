#include "moddb/page_source.hpp"

#include "moddb/address.hpp"
#include "moddb/page_cache.hpp"
#include "moddb/page_slim.hpp"

namespace tt::moddb {

const Error ErrNoPage("no such page");

namespace {

// Real pages are under 1 MiB; a larger answer is an error for that mod, not
// a reason to fill the memory.
constexpr std::size_t kMaxPageBytes = 64u << 20;

}  // namespace

Result<std::shared_ptr<const ModPage>> CachedPageSource::Fetch(std::string_view modID) {
  std::optional<std::string> cachePath = CacheFilePath(cacheDir_, modID);
  if (cachePath && !CacheDirUsable(cacheDir_)) cachePath.reset();
  if (cachePath && !forceRefresh_) {
    if (std::optional<APIResponse> cached = ReadCache(*cachePath)) {
      DropUnreadMembers(cached->Mod);
      return std::make_shared<const ModPage>(std::move(cached->Mod));
    }
  }

  std::string url = TT_TRY(ModDocumentURL(base_, modID));
  // The status is not judged: the database answers unknown mods with a JSON
  // body whatever the status, and anything else fails to decode.
  net::HttpResponse response = TT_TRY(net::GetWhole(http_, url, kMaxPageBytes));
  APIResponse doc = TT_TRY(DecodeAPIResponse(response.body));

  if (cachePath) WriteCacheInBackground(cacheDir_, *cachePath, std::move(response.body));
  DropUnreadMembers(doc.Mod);
  return std::make_shared<const ModPage>(std::move(doc.Mod));
}

Result<std::shared_ptr<const ModPage>> MemoryPageSource::Fetch(std::string_view modID) {
  auto it = pages_.find(modID);
  if (it == pages_.end()) return FailWrap(std::string(modID) + ": ", ErrNoPage);
  return it->second;
}

}  // namespace tt::moddb
