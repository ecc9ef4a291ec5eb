#pragma once
// Whether a file or folder is the user's own: what another user of the
// machine could change must not steer the program (a journal telling it what
// to move, a backup folder holding the mods it puts back).

#include <optional>
#include <string>

namespace tt::platform {

// Why the open file `fd` (a C runtime descriptor) could be changed by another
// user: "belongs to another user" or "can be written by other users"; none
// when it is this user's alone. Windows: the file's owner must be this user
// (its owner SID against the process's user, or the process's default owner,
// the Administrators group of an elevated run); the access list is not read.
std::optional<std::string> WhyNotOwnFile(int fd);

// Why another user could change what is in the folder `dir`, or none when
// only this user can. A link to the folder is fine when it is this user's
// own ("is a link that belongs to another user" otherwise); the folder must be
// a folder ("is not a folder"), this user's ("belongs to another user"), not
// writable by others ("can be written by other users") and writable by its
// group only when no other user belongs to it ("can be written by the group
// <name>, which other users belong to"), as under umask 002 with a group of
// the user's own. A folder that can't be examined gives "can't be examined:
// <reason>". Windows: links are reparse points, and ownership is the owner
// SID as for WhyNotOwnFile.
std::optional<std::string> WhyNotOwnFolder(const std::string& dir);

}  // namespace tt::platform
