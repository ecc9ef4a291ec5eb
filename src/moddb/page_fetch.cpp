#include "moddb/page_fetch.hpp"

#include "config/settings.hpp"
#include "moddb/address.hpp"
#include "moddb/page_cache.hpp"
#include "net/http_client.hpp"

namespace tt::moddb {

Result<std::shared_ptr<const ModPage>> FetchModPage(std::string_view modID) {
  const config::Settings& settings = config::Get();

  std::optional<std::string> cachePath = CacheFilePath(settings.CacheDir, modID);
  if (cachePath && !settings.ForceRefresh) {
    if (std::optional<APIResponse> cached = ReadCache(*cachePath)) {
      return std::make_shared<const ModPage>(std::move(cached->Mod));
    }
  }

  std::string url = TT_TRY(ModDocumentURL(settings.ModDBBase, modID));
  // The status is not judged: the database answers unknown mods with a JSON
  // body whatever the status, and anything else fails to decode.
  net::HttpResponse response = TT_TRY(net::GetWhole(net::DefaultHttpClient(), url));
  APIResponse doc = TT_TRY(DecodeAPIResponse(response.body));

  if (cachePath) WriteCacheInBackground(settings.CacheDir, *cachePath, std::move(response.body));
  return std::make_shared<const ModPage>(std::move(doc.Mod));
}

}  // namespace tt::moddb
