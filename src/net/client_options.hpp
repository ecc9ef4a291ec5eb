#pragma once
// What the HTTP client takes from its surroundings, read once at start-up
// by `main` and handed to the client, so no request reads the environment.

#include <string>

#include "net/stall_limit.hpp"
#include "platform/user_config_dir.hpp"

namespace tt::net {

struct ClientOptions {
  std::string CaFile{};  // CA certificates to trust instead of the system's; empty: the system's
  StallLimit Stall{};
};

// From $CURL_CA_BUNDLE (the curl tool's convention; tests point it at their
// own CA, users at a private proxy's) when set and not empty, and
// $TANGLETHORNE_STALL_SECONDS (see StallLimitWithSeconds).
ClientOptions ClientOptionsFromEnv(const platform::EnvLookup& env);

}  // namespace tt::net
