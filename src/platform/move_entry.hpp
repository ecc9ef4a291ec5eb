#pragma once
// Moving a mod (a file or a whole folder) between the mods folder and the
// backup folder, which may lie on different drives.

#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace tt::platform {

// Moves `from` to `to` (whose folder exists), replacing a file at `to`.
// A rename where it can; when the two lie on different drives (EXDEV,
// ERROR_NOT_SAME_DEVICE) MoveByCopy. A failed rename gives
// "rename <from> <to>: <reason>".
Status MoveEntry(const std::string& from, const std::string& to);

// The move across drives: copies `from` into a hidden file beside `to`,
// checks that the copy holds as many bytes and entries as the original,
// syncs it, renames it onto `to`, and only then removes the original (first
// renamed aside, so a removal cut short never leaves a part of the mod under
// its own name). A copy that fails leaves the original untouched and removes
// the partial copy: "copy <from> <to>: <reason>". At every instant the whole
// mod exists under `from` or `to` (for a moment under both).
Status MoveByCopy(const std::string& from, const std::string& to);

// Prefixes of the hidden leftovers a move cut short may leave of an entry
// named `name`: the partial copy beside the target, and the original renamed
// aside beside the source. Both can be deleted.
std::string CopyLeftoverPrefix(std::string_view name);
std::string RemovalLeftoverPrefix(std::string_view name);

}  // namespace tt::platform
