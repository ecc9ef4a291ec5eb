#include "update/archive_check.hpp"

#include "base/ascii.hpp"
#include "installed/discovery.hpp"

namespace tt::update {

bool IsCheckedArchiveName(std::string_view storedName) { return storedName.ends_with(".zip"); }

Status CheckModArchive(const std::string& path, std::string_view expectedModID) {
  const installed::Manifest m = installed::ReadArchiveAt(path);
  if (m.Error) return FailWrap("Download: not a mod archive: ", *m.Error);
  if (!base::EqualsFolded(m.ModID, expectedModID)) {
    return Fail("Download: the archive holds mod \"" + m.ModID + "\", not \"" + std::string(expectedModID) + "\"");
  }
  return {};
}

}  // namespace tt::update
