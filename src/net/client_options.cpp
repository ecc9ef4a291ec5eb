/*
 * Fills a default ClientOptions through the passed lookup.
 */
#include "net/client_options.hpp"

#include <optional>

namespace tt::net {

ClientOptions ClientOptionsFromEnv(const platform::EnvLookup& env) {
  ClientOptions options;
  // Set but empty ends like unset: CaFile is empty, meaning the system's certificates.
  if (std::optional<std::string> ca = env("CURL_CA_BUNDLE"); ca) options.CaFile = std::move(*ca);
  options.Stall = StallLimitWithSeconds(env("TANGLETHORNE_STALL_SECONDS"));
  return options;
}

}  // namespace tt::net
