#pragma once
// One installed mod: where it is, whether its "modinfo.json" could be read,
// and the manifest's fields. A plain record: discovery may leave its texts
// out, and ReadTextsBack (kept_texts.hpp) reads them back.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/semver.hpp"
#include "base/error.hpp"

namespace tt::installed {

enum class Type : uint8_t { theme = 0, content = 1, code = 2 };
enum class AppSide : uint8_t { absent = 0, server = 1, client = 2, universal = 3 };

struct Manifest {
  std::string Path;
  std::optional<tt::Error> Error;

  tt::installed::Type Type = tt::installed::Type::theme;
  std::string Name;
  std::string ModID;
  base::SemVer Version;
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
  // Set when discovery left out the texts (Name, Description, Website,
  // IconPath, NetworkVersion, Authors, Contributors, Dependencies) to bound
  // its memory: they are empty until read back.
  bool TextsLeftOut = false;

  // Name@version, or the last element of Path without its extension.
  std::string String() const;

  // The listing's block for this mod (no trailing line break), with the
  // web address of its page on the database. Texts left out are not read
  // back here. Each text is shown as platform::OneLine gives it, the
  // description's lines each at the field's indentation.
  std::string Details(std::string_view pageURL) const;
};

}  // namespace tt::installed
