#pragma once
// Storing a release file in the mods folder.

#include "base/error.hpp"
#include "update/selection.hpp"
#include "update/services.hpp"

namespace tt::update {

// Stores the release file of `u` in ModPath under the last element of
// u.Filename (where "/" and "\\" both separate), through a hidden temporary
// file renamed into place only once the whole body has arrived, so a failed
// download leaves neither a part nor a damaged older file. A name ending in
// ".zip" must read as an archive of u.ModID, and the name may not be taken
// from another mod (archive_check.hpp, name_collision.hpp). Fails at once,
// touching nothing, when an interruption is pending; fails on a status other
// than 200, an unusable file name, a body shorter than declared, or an
// interruption during the transfer.
Status Download(const Services& services, const Update& u);

}  // namespace tt::update
