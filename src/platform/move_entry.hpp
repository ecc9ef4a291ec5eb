#pragma once
// Moving a mod (a file or a whole folder) between the mods folder and the
// backup folder, which may lie on different drives.

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tt::platform {

// Renames `from` onto `to` (whose folder exists), replacing a file at `to`;
// false, with nothing done, when the two lie on different drives (EXDEV,
// ERROR_NOT_SAME_DEVICE). A failed rename gives "rename <from> <to>:
// <reason>".
Result<bool> RenameOnOneDrive(const std::string& from, const std::string& to);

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

// The first half of MoveByCopy: `to` becomes a checked, synced copy of
// `from` (through a hidden copy beside it), and `from` stays as it is. A
// copy that fails removes itself: "copy <from> <to>: <reason>", where a full
// drive reads "No space left on device" (ErrNoSpace).
Status CopyEntry(const std::string& from, const std::string& to);

// The second half: the entry at `path` is renamed aside, then removed, so a
// removal cut short leaves only a hidden leftover, never part of a mod
// under its name. Fails only when it can't be renamed: "rename <path>
// <aside>: <reason>".
Status RetireEntry(const std::string& path);

// Prefixes of the hidden leftovers a move cut short may leave of an entry
// named `name`: the partial copy beside the target, and the original renamed
// aside beside the source. Both can be deleted.
std::string CopyLeftoverPrefix(std::string_view name);
std::string RemovalLeftoverPrefix(std::string_view name);

}  // namespace tt::platform
