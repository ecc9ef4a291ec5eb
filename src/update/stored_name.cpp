#include "update/stored_name.hpp"

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "platform/hidden_name.hpp"
#include "platform/portable_name.hpp"

namespace tt::update {

namespace {

// C0, DEL, C1 (as a character or as a stray byte that a terminal may take
// for one) and the controls that reorder what follows them on the screen.
bool holdsControls(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c < 0x80) {
      ++i;
      continue;
    }
    const base::Utf8Rune r = base::DecodeUtf8(name, i);
    if (r.Length == 0) {
      if (c <= 0x9F) return true;
      ++i;
      continue;
    }
    if ((r.Code >= 0x80 && r.Code <= 0x9F) || base::IsBidiControl(r.Code)) return true;
    i += r.Length;
  }
  return false;
}

// Discovery reads back only names ending in ".zip" exactly and not hidden: a
// release stored under another would be installed but never seen again.
bool hiddenFromDiscovery(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || !base::EqualsFolded(name.substr(dot), ".zip")) return false;
  return name.substr(dot) != ".zip" || name.front() == '.';
}

}  // namespace

Result<std::string> StoredName(const std::string& filename) {
  std::string_view name(filename);
  if (std::size_t sep = name.find_last_of("/\\"); sep != std::string_view::npos) name.remove_prefix(sep + 1);
  // It must also be a file name of this system: on Windows "a:b.zip" would be
  // a stream of "a", and a trailing dot or blank is dropped.
  if (filename.find('\0') != std::string::npos || !platform::IsPortableFileName(name) || holdsControls(name) ||
      hiddenFromDiscovery(name)) {
    return Fail("Download: invalid file name \"" + filename + "\"");
  }
  return std::string(name);
}

std::string PartFilePrefix(std::string_view storedName) { return platform::HiddenPrefix(storedName, "part"); }

}  // namespace tt::update
