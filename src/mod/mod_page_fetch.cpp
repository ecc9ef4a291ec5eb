#include <memory>

#include "config/settings.hpp"
#include "mod/manifest.hpp"
#include "mod/moddb_url.hpp"
#include "mod/page_cache.hpp"
#include "platform/http_client.hpp"

namespace tt::mod {

Result<std::shared_ptr<const ModPage>> Manifest::FetchModPage() {
  if (Page) return Page;
  const config::Settings& settings = config::Get();

  std::optional<std::string> cachePath = CacheFilePath(settings.CacheDir, ModID);
  if (cachePath && !settings.ForceRefresh) {
    if (std::optional<APIResponse> cached = readCache(*cachePath)) {
      Page = std::make_shared<const ModPage>(std::move(cached->Mod));
      return Page;
    }
  }

  std::string url = TT_TRY(ModDocumentURL(settings.ModDBBase, ModID));
  // The status is not judged: the database answers unknown mods with a JSON
  // body whatever the status, and anything else fails to decode.
  platform::HttpResponse response = TT_TRY(platform::GetWhole(platform::DefaultHttpClient(), url));
  APIResponse doc = TT_TRY(DecodeAPIResponse(response.body));

  if (cachePath) WriteCacheInBackground(settings.CacheDir, *cachePath, std::move(response.body));
  Page = std::make_shared<const ModPage>(std::move(doc.Mod));
  return Page;
}

std::string Manifest::PageURL() const {
  if (!Page) return "";
  const std::string& base = config::Get().ModDBBase;
  Result<std::string> url = Page->UrlAlias ? ModPageByAliasURL(base, *Page->UrlAlias)
                                           : ModPageByNumberURL(base, Page->AssetID);
  return url ? *url : "";
}

}  // namespace tt::mod
