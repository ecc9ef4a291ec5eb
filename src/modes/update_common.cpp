#include "modes/update_common.hpp"

#include <filesystem>
#include <system_error>

#include "platform/paths.hpp"

namespace tt::modes {

bool IsIgnored(const config::Settings& cfg, const mod::Manifest& m) {
  return cfg.IgnoredMods.contains(m.ModID);
}

Status RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(platform::ToPath(path), ec);
  if (ec) return Fail("remove " + path + ": " + ec.message());
  return {};
}

}  // namespace tt::modes
