/*
 * Runs the checks in order and stops at the first failure: manifest, mod id, version, then a full
 * read of the content. The last decompresses the whole archive, so it comes after those that need
 * only the manifest.
 */
#include "update/archive_check.hpp"

#include "base/ascii.hpp"
#include "installed/discovery.hpp"
#include "platform/zip.hpp"

namespace tt::update {

bool IsCheckedArchiveName(std::string_view storedName) { return storedName.ends_with(".zip"); }

Status CheckModArchive(const std::string& path, std::string_view expectedModID, const base::SemVer& expectedVersion,
                       installed::Manifest* read) {
  installed::Manifest m = installed::ReadArchiveAt(path);
  if (m.Error) return FailWrap("Download: not a mod archive: ", *m.Error);
  if (!base::EqualsFolded(m.ModID, expectedModID)) {
    return Fail("Download: the archive holds mod \"" + m.ModID + "\", not \"" + std::string(expectedModID) + "\"");
  }
  // Else every later run offers the same update again.
  if (m.Version.Compare(expectedVersion) != 0) {
    // The space belongs to the version, so a manifest without one reads "holds abc, not 1.2.0"
    // with no gap before the comma.
    const std::string held = m.Version.Empty() ? "" : " " + m.Version.String();
    return Fail("Download: the archive holds " + m.ModID + held + ", not " + expectedVersion.String());
  }
  auto archive = platform::ZipArchive::OpenPath(path);
  if (!archive) return FailWrap("Download: not a mod archive: ", archive.error());
  if (Status whole = archive->ReadEveryEntry(); !whole) return FailWrap("Download: damaged archive: ", whole.error());
  // Reached only when all checks have passed; on an error the caller's manifest is left untouched.
  if (read != nullptr) *read = std::move(m);
  return {};
}

}  // namespace tt::update
