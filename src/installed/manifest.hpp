#pragma once
// One installed mod: where it is, whether its "modinfo.json" could be read,
// its mod database page once fetched, and the manifest's fields.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "moddb/mod_page.hpp"
#include "installed/semver.hpp"
#include "base/error.hpp"

namespace tt::installed {

enum class Type : uint8_t { theme = 0, content = 1, code = 2 };
enum class AppSide : uint8_t { absent = 0, server = 1, client = 2, universal = 3 };

struct Manifest {
  std::string Path;
  std::optional<tt::Error> Error;
  std::shared_ptr<const moddb::ModPage> Page;
  // Why the page fetch failed; kept so that nothing asks twice.
  std::optional<tt::Error> PageError;

  tt::installed::Type Type = tt::installed::Type::theme;
  std::string Name;
  std::string ModID;
  SemVer Version;
  std::string NetworkVersion;
  int64_t TextureSize = 0;
  std::string Description;
  std::string Website;
  std::string IconPath;
  std::vector<std::string> Authors;
  std::vector<std::string> Contributors;
  tt::installed::AppSide Side = tt::installed::AppSide::absent;
  bool RequiredOnClient = false;
  bool RequiredOnServer = false;
  std::map<std::string, std::string> Dependencies;

  // Name@version, or the last element of Path without its extension.
  std::string String() const;

  // The listing's block for this mod (no trailing line break).
  std::string Details() const;

  // The mod database page; cached in Page after the first success. A failure
  // is remembered in PageError and given again by later calls without a
  // second request.
  Result<std::shared_ptr<const moddb::ModPage>> FetchModPage();

  // Web page address of Page (by alias, else by number); "" when Page is not
  // set or the address can't be formed.
  std::string PageURL() const;
};

}  // namespace tt::installed
