#pragma once
// The per-user state folder (what the program keeps between runs, such as
// the run history), found from the environment.

#include <string>

#include "base/error.hpp"
#include "platform/user_config_dir.hpp"

namespace tt::platform {

// Linux and other Unix: $XDG_STATE_HOME when set and not empty, else
// $HOME/.local/state. Windows: %LOCALAPPDATA%. Fails when the variables it
// needs are unset or empty. The folder is not checked for existence.
Result<std::string> UserStateDir(const EnvLookup& env);

}  // namespace tt::platform
