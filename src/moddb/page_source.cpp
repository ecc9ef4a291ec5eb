#include "moddb/page_source.hpp"

#include "json/decode.hpp"
#include "moddb/address.hpp"
#include "moddb/mod_id.hpp"
#include "moddb/page_cache.hpp"
#include "moddb/page_slim.hpp"

namespace tt::moddb {

const Error ErrNoPage("no such page");

Result<std::shared_ptr<const ModPage>> CachedPageSource::Fetch(std::string_view modID) {
  TT_TRY(CheckModIDSegment(modID));
  std::optional<std::string> cachePath = CacheFilePath(cacheDir_, modID);
  if (cachePath && !CacheDirUsable(cacheDir_)) cachePath.reset();
  if (cachePath && !forceRefresh_) {
    if (std::optional<ModPage> cached = ReadCache(*cachePath, std::filesystem::file_time_type::clock::now(), &decoding_)) {
      return std::make_shared<const ModPage>(std::move(*cached));
    }
  }

  std::string url = TT_TRY(ModDocumentURL(base_, modID));
  // The status is not judged: the database answers unknown mods with a JSON
  // body whatever the status, and anything else fails to decode.
  net::HttpResponse response = TT_TRY(net::GetWhole(http_, url, kMaxPageBytes, json::kDecodePadding));
  // The body itself is in memory already (at most kMaxPageBytes a transfer).
  std::optional<base::ByteBudget::Held> share(std::in_place, &decoding_, response.body.size());
  ModPage page = TT_TRY(DecodeReadMembers(response.body));
  share.reset();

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
