#include "platform/paths.hpp"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include "platform/native_io.hpp"
#endif

namespace tt::platform {

#ifdef _WIN32
// Through the system's converters, which replace what can't be converted:
// libstdc++'s throw on a byte that isn't UTF-8 or on a lone surrogate, which
// file names from outside may hold.
std::filesystem::path ToPath(std::string_view utf8) { return std::filesystem::path(Widen(std::string(utf8))); }

std::string FromPath(const std::filesystem::path& path) { return Narrow(path.native()); }
#else
std::filesystem::path ToPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string FromPath(const std::filesystem::path& path) {
  std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}
#endif

static bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  std::string out(a);
  if (!IsSeparator(out.back())) out += static_cast<char>(std::filesystem::path::preferred_separator);
  out += b;
  return out;
}

std::string BaseName(std::string_view path) {
  while (path.size() > 1 && IsSeparator(path.back())) path.remove_suffix(1);
  std::size_t i = path.size();
  while (i > 0 && !IsSeparator(path[i - 1])) --i;
  return std::string(path.substr(i));
}

std::string TempDir() {
#ifdef _WIN32
  // GetTempPathW, not temp_directory_path: that one throws when %TMP% or
  // %TEMP% names a folder that doesn't exist, and the folder is made later
  // anyway.
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  if (n == 0 || n > MAX_PATH) return "C:\\Windows\\Temp";
  std::wstring dir(buf, n);
  if (dir.size() > 3 && dir.back() == L'\\') dir.pop_back();  // keep "C:\"
  return FromPath(std::filesystem::path(dir));
#else
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && *dir != '\0') return dir;
  return "/tmp";
#endif
}

}  // namespace tt::platform
