/*
 * Picks the state folder from the variables the given lookup reports, with unset and empty treated
 * alike. The result is only a path: nothing is created here.
 */
#include "platform/user_state_dir.hpp"

#include "platform/paths.hpp"

namespace tt::platform {

Result<std::string> UserStateDir(const EnvLookup& env) {
  const auto nonEmpty = [&](const std::string& name) {
    std::optional<std::string> v = env(name);
    return v ? *v : std::string();
  };
#ifdef _WIN32
  std::string local = nonEmpty("LOCALAPPDATA");
  if (local.empty()) return Fail("%LOCALAPPDATA% is not defined");
  return local;
#else
  if (std::string xdg = nonEmpty("XDG_STATE_HOME"); !xdg.empty()) return xdg;
  std::string home = nonEmpty("HOME");
  if (home.empty()) return Fail("neither $XDG_STATE_HOME nor $HOME are defined");
  // Joined in two steps: HOME=/home/a gives /home/a/.local, then /home/a/.local/state.
  return platform::JoinPath(platform::JoinPath(home, ".local"), "state");
#endif
}

}  // namespace tt::platform
