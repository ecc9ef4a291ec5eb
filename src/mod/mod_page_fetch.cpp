#include <memory>

#include "config/settings.hpp"
#include "mod/manifest.hpp"
#include "mod/moddb_url.hpp"
#include "mod/page_cache.hpp"
#include "mod/page_slim.hpp"
#include "platform/http_client.hpp"

namespace tt::mod {

namespace {

// Real pages are under 1 MiB; a larger answer is an error for that mod, not
// a reason to fill the memory.
constexpr std::size_t kMaxPageBytes = 64u << 20;

Result<std::shared_ptr<const ModPage>> fetchModPage(const std::string& modID) {
  const config::Settings& settings = config::Get();

  std::optional<std::string> cachePath = CacheFilePath(settings.CacheDir, modID);
  if (cachePath && !CacheDirUsable(settings.CacheDir)) cachePath.reset();
  if (cachePath && !settings.ForceRefresh) {
    if (std::optional<APIResponse> cached = readCache(*cachePath)) {
      DropUnreadMembers(cached->Mod);
      return std::make_shared<const ModPage>(std::move(cached->Mod));
    }
  }

  std::string url = TT_TRY(ModDocumentURL(settings.ModDBBase, modID));
  // The status is not judged: the database answers unknown mods with a JSON
  // body whatever the status, and anything else fails to decode.
  platform::HttpResponse response = TT_TRY(platform::GetWhole(platform::DefaultHttpClient(), url, kMaxPageBytes));
  APIResponse doc = TT_TRY(DecodeAPIResponse(response.body));

  if (cachePath) WriteCacheInBackground(settings.CacheDir, *cachePath, std::move(response.body));
  DropUnreadMembers(doc.Mod);
  return std::make_shared<const ModPage>(std::move(doc.Mod));
}

}  // namespace

Result<std::shared_ptr<const ModPage>> Manifest::FetchModPage() {
  if (Page) return Page;
  if (PageError) return std::unexpected(*PageError);
  auto page = fetchModPage(ModID);
  if (!page) {
    PageError = page.error();
    return page;
  }
  Page = *page;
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
