#include "installed/manifest.hpp"

#include "config/settings.hpp"
#include "moddb/address.hpp"
#include "moddb/page_fetch.hpp"
#include "platform/paths.hpp"

namespace tt::installed {

std::string Manifest::String() const {
  if (!Name.empty()) return Name + "@" + Version.String();
  std::string base = platform::BaseName(Path);
  std::size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  return base;
}

std::string Manifest::Details() const {
  if (Error) return "File:\t\t" + platform::BaseName(Path) + "\nError:\t\t" + Error->Text();

  std::string out = "Name:\t\t" + Name + "\nModID:\t\t" + ModID + "\nVersion:\t" + Version.String();
  if (auto game = Dependencies.find("game"); game != Dependencies.end()) {
    const std::string& v = game->second;
    out += "\nGame Version:\t" + (v.empty() || v == "*" ? std::string("any") : v);
  }
  out += "\nAuthors:\t";
  for (std::size_t i = 0; i < Authors.size(); ++i) {
    if (i > 0) out += ", ";
    out += Authors[i];
  }
  out += "\nDescription:\t" + Description;
  out += "\nURL:\t\t" + PageURL();
  return out;
}

Result<std::shared_ptr<const moddb::ModPage>> Manifest::FetchModPage() {
  if (Page) return Page;
  if (PageError) return std::unexpected(*PageError);
  auto page = moddb::FetchModPage(ModID);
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
  Result<std::string> url = Page->UrlAlias ? moddb::ModPageByAliasURL(base, *Page->UrlAlias)
                                           : moddb::ModPageByNumberURL(base, Page->AssetID);
  return url ? *url : "";
}

}  // namespace tt::installed

