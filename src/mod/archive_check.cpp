/*
 * Reads a sealed download back as a mod and compares ids, before FileSink::Finish renames it into
 * place.
 */
#include "mod/archive_check.hpp"

#include "mod/manifest.hpp"
#include "mod/mod_id.hpp"
#include "mod/read_mod.hpp"

namespace tt::mod {

bool IsCheckedArchiveName(std::string_view storedName) { return storedName.ends_with(".zip"); }

Status CheckModArchive(const std::string& path, std::string_view expectedModID) {
  const Manifest m = ReadArchiveAt(path);
  // Tested before the id, so an unreadable file is reported with its cause, not as another mod.
  if (m.Error) return FailWrap("Download: not a mod archive: ", *m.Error);
  if (!SameModID(m.ModID, expectedModID)) {
    return Fail("Download: the archive holds mod \"" + m.ModID + "\", not \"" + std::string(expectedModID) + "\"");
  }
  return {};
}

}  // namespace tt::mod
