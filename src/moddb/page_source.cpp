#include "moddb/page_source.hpp"

#include "json/decode.hpp"
#include "moddb/address.hpp"
#include "moddb/page_cache.hpp"
#include "moddb/page_slim.hpp"

namespace tt::moddb {

const Error ErrNoPage("no such page");

Result<std::shared_ptr<const ModPage>> CachedPageSource::Fetch(std::string_view modID) {
  std::optional<std::string> cachePath = CacheFilePath(cacheDir_, modID);
  if (cachePath && !CacheDirUsable(cacheDir_)) cachePath.reset();
  if (cachePath && !forceRefresh_) {
    if (std::optional<ModPage> cached = ReadCache(*cachePath)) {
      return std::make_shared<const ModPage>(std::move(*cached));
    }
  }

  std::string url = TT_TRY(ModDocumentURL(base_, modID));
  // The status is not judged: the database answers unknown mods with a JSON
  // body whatever the status, and anything else fails to decode.
  net::HttpResponse response = TT_TRY(net::GetWhole(http_, url, kMaxPageBytes, json::kDecodePadding));
  ModPage page = TT_TRY(DecodeReadMembers(response.body));

  // The raw answer, as other runs read it.
  if (cachePath) writer_.Write(cacheDir_, *cachePath, std::move(response.body));
  return std::make_shared<const ModPage>(std::move(page));
}

Result<std::shared_ptr<const ModPage>> MemoryPageSource::Fetch(std::string_view modID) {
  auto it = pages_.find(modID);
  if (it == pages_.end()) return FailWrap(std::string(modID) + ": ", ErrNoPage);
  return it->second;
}

}  // namespace tt::moddb
