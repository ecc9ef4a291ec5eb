#pragma once
// The per-user configuration folder, found from the environment.

#include <functional>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace tt::platform {

// Looks up an environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process's own environment.
EnvLookup ProcessEnv();

// Linux and other Unix: $XDG_CONFIG_HOME when set and not empty, else
// $HOME/.config. Windows: %AppData%. Fails when the variables it needs are
// unset or empty. The folder is not checked for existence.
Result<std::string> UserConfigDir(const EnvLookup& env);

}  // namespace tt::platform
