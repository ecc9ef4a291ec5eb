#include "config/settings.hpp"

#include "config/build_info.hpp"
#include "platform/paths.hpp"

namespace tt::config {

namespace {
Settings& Current() {
  static Settings settings = Defaults();
  return settings;
}
}  // namespace

Settings Defaults() {
  Settings s;
  s.ModDBBase = kModDBBase;
  s.SelfModID = kSelfModID;
  s.CacheDir = platform::JoinPath(platform::TempDir(), "Tanglethorne");
  return s;
}

const Settings& Get() { return Current(); }

void Set(Settings settings) { Current() = std::move(settings); }

}  // namespace tt::config
