#include "config/settings.hpp"

#include "config/build_info.hpp"
#include "platform/paths.hpp"

namespace tt::config {

Settings Defaults() {
  Settings s;
  s.ModDBBase = kModDBBase;
  s.SelfModID = kSelfModID;
  s.CacheDir = platform::JoinPath(platform::TempDir(), "Tanglethorne");
  return s;
}

}  // namespace tt::config
