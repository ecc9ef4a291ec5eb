#include "update/stored_name.hpp"

#include "platform/file.hpp"

namespace tt::update {

Result<std::string> StoredName(const std::string& filename) {
  std::string_view name(filename);
  if (std::size_t sep = name.find_last_of("/\\"); sep != std::string_view::npos) name.remove_prefix(sep + 1);
  // It must also be a file name of this system: on Windows "a:b.zip" would be
  // a stream of "a", and a trailing dot or blank is dropped.
  if (filename.find('\0') != std::string::npos || !platform::IsPortableFileName(name)) {
    return Fail("Download: invalid file name \"" + filename + "\"");
  }
  return std::string(name);
}

std::string PartFilePrefix(std::string_view storedName) { return platform::HiddenPrefix(storedName, "part"); }

}  // namespace tt::update
