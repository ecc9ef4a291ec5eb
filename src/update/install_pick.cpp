/*
 * Text with an '@' goes whole to UpdateFromString; a bare id has its page fetched and its releases
 * walked by FindLatestUpdate, with failures on that path reworded to start with "Add: ".
 */
#include "update/install_pick.hpp"

#include <string>

#include "base/semver.hpp"

namespace tt::update {

// Without an '@', find gives npos and substr keeps the whole text. The view points into the
// caller's characters, so it must not outlive them.
std::string_view ModIDOf(std::string_view what) { return what.substr(0, what.find('@')); }

UpdateOutcome PickToInstall(const Services& services, std::string_view what) {
  if (what.find('@') != std::string_view::npos) return UpdateFromString(services, what);
  const std::string modID(what);
  auto fetched = services.pages.Fetch(modID);
  if (!fetched) return UpdateOutcome{.update = {}, .error = Error::Wrap("Add: ", fetched.error())};
  const moddb::ModPage& page = **fetched;
  // The database answers an unknown id with an empty document.
  if (page.Releases.empty() && page.Name.empty()) {
    return UpdateOutcome{.update = {}, .error = Error("Add: the mod database knows no mod \"" + modID + "\"")};
  }
  // Against no version, every release with a valid version is newer.
  const base::SemVer none;
  UpdateOutcome picked = FindLatestUpdate(modID, none, page, AllowsPreRelease(services.settings, none),
                                          config::GameVersionOf(services.settings));
  if (!picked.error) return picked;
  std::string why = "Add: no release found for " + modID;
  // For errors other than ErrNoUpdate, picked.update carries the release passed over, so its
  // version ends the message.
  if (!Is(*picked.error, ErrNoUpdate)) why += ": " + picked.error->Text() + " " + picked.update.Version.String();
  picked.error = Error(why);
  return picked;
}

}  // namespace tt::update
