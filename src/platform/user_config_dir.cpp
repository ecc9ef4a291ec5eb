/*
 * Resolves the folder through a lookup function the caller hands in, so the process environment is
 * only one possible source. The first usable variable wins and the rest are not asked for.
 */
#include "platform/user_config_dir.hpp"

#include "platform/native_io.hpp"
#include "platform/paths.hpp"

namespace tt::platform {

namespace {
// Folds unset into empty, so that the callers need a single empty() test for both.
std::string nonEmpty(const EnvLookup& env, const std::string& name) {
  std::optional<std::string> v = env(name);
  return v ? *v : std::string();
}
}  // namespace

EnvLookup ProcessEnv() {
  return [](const std::string& name) { return platform::GetEnv(name); };
}

Result<std::string> UserConfigDir(const EnvLookup& env) {
#ifdef _WIN32
  std::string app_data = nonEmpty(env, "AppData");
  if (app_data.empty()) return Fail("%AppData% is not defined");
  return app_data;
#else
  // Returned as it stands, with nothing appended; only the HOME fallback adds a folder.
  if (std::string xdg = nonEmpty(env, "XDG_CONFIG_HOME"); !xdg.empty()) return xdg;
  std::string home = nonEmpty(env, "HOME");
  if (home.empty()) return Fail("neither $XDG_CONFIG_HOME nor $HOME are defined");
  return platform::JoinPath(home, ".config");
#endif
}

}  // namespace tt::platform
