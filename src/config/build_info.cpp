/*
 * Picks the version to report, preferring the stamp to the fallback.
 */
#include "config/build_info.hpp"

namespace tt::config {

std::string BuildVersion() {
  std::string stamp = kVersionStamp;
  if (stamp.empty() || stamp == "(devel)") return FallbackVersion;
  return stamp;
}

}  // namespace tt::config
