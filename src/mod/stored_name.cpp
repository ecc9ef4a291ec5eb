#include "mod/stored_name.hpp"

#include "platform/file_names.hpp"
#include "platform/hidden_name.hpp"

namespace tt::mod {

Result<std::string> StoredName(const std::string& filename) {
  std::string_view name(filename);
  if (std::size_t sep = name.find_last_of("/\\"); sep != std::string_view::npos) name.remove_prefix(sep + 1);
  bool bad = name.empty() || name == "." || name == ".." || filename.find('\0') != std::string::npos ||
             !platform::IsFileName(name);
#ifdef _WIN32
  // Windows drops a trailing dot or blank, so the file would get another name.
  bad = bad || name.back() == '.' || name.back() == ' ';
#endif
  if (bad) return Fail("Download: invalid file name \"" + filename + "\"");
  return std::string(name);
}

std::string PartFilePrefix(std::string_view storedName) { return platform::HiddenPrefix(storedName, "part"); }

}  // namespace tt::mod
