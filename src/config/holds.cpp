/*
 * Reads, searches and writes the list of held mods. ReadHolds stops at the first bad line, so a
 * caller gets either the whole list or an error. WriteHolds takes the full list, so changing one
 * hold means reading them all, editing the list and writing it back.
 */
#include "config/holds.hpp"

#include <filesystem>
#include <system_error>

#include "base/ascii.hpp"
#include "base/white_space.hpp"
#include "modlist/mod_list.hpp"
#include "platform/folders.hpp"
#include "platform/paths.hpp"

namespace tt::config {

// The first match wins, as ReadHolds keeps duplicates. The pointer leads into `holds` and is valid
// only while that vector is unchanged.
const Hold* FindHold(const std::vector<Hold>& holds, std::string_view modID) {
  for (const Hold& h : holds) {
    if (base::EqualsFolded(h.ModID, modID)) return &h;
  }
  return nullptr;
}

Result<std::vector<Hold>> ReadHolds(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Only a folder this user may not look into gives an error here, and then
  // the settings file beside it was not read either: no holds of theirs.
  if (!fs::exists(platform::ToPath(path), ec)) return std::vector<Hold>{};
  auto source = modlist::OpenModListFile(path);
  if (!source) return FailWrap("holds file: ", source.error());
  modlist::ModListReader reader(**source);
  std::vector<Hold> holds;
  // Blank lines are counted too, because `continue` still runs the increment.
  for (std::size_t number = 1;; ++number) {
    auto line = reader.Next();
    if (!line) return FailWrap("holds file: ", line.error());
    if (!*line) break;
    const std::string_view text = base::TrimSpace(**line);
    if (text.empty()) continue;
    const std::string where = "holds file " + path + ", line " + std::to_string(number) + ": ";
    const std::size_t at = text.rfind('@');
    if (at == std::string_view::npos || at == 0) {
      return Fail(where + "\"" + std::string(text) + "\" is not modid@version");
    }
    auto version = base::NewSemVer(text.substr(at + 1));
    if (!version) return FailWrap(where + "\"" + std::string(text) + "\": ", version.error());
    holds.push_back({std::string(text.substr(0, at)), *version});
  }
  return holds;
}

Status WriteHolds(const std::string& path, const std::vector<Hold>& holds) {
  TT_TRY(platform::MakeDirs(platform::FromPath(platform::ToPath(path).parent_path())));
  std::vector<std::string> entries;
  for (const Hold& h : holds) entries.push_back(h.ModID + "@" + h.Version.String());
  return modlist::WriteModListFile(path, modlist::FormatModList(entries));
}

}  // namespace tt::config
