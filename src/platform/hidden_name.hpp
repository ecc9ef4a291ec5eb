#pragma once
// The program's hidden working names: files and folders beside a mod while
// it is written or moved, which discovery skips and a later start finds by
// their prefix.

#include <optional>
#include <string>
#include <string_view>

namespace tt::platform {

// Hidden working files beside a file or folder while it is written or moved
// are named ".<name>.<tag>-XXXXXX": discovery skips them, and a later start
// finds the leftovers of a run cut short by their prefix. HiddenPrefix gives
// ".<name>.<tag>-", with `name` cut at a UTF-8 character boundary so that a
// RandomSuffix (six lower-case letters and digits) fits a 255-byte name.
std::string HiddenPrefix(std::string_view name, std::string_view tag);
std::string RandomSuffix();

// Every tag the program's working names are made with: "part" (downloads),
// "copy" and "gone" (moves across drives, move_entry.hpp), "tmp" (files
// replaced whole). A new tag goes here, or discovery takes its leftovers for
// mods.
inline constexpr std::string_view kWorkingTags[] = {"part", "copy", "gone", "tmp"};

// The tag of `name` when it has the shape of one of the program's working
// names (HiddenPrefix(<any name>, <a tag of kWorkingTags>) followed by a
// RandomSuffix()), else nullopt.
std::optional<std::string_view> WorkingNameTag(std::string_view name);

// Whether `name` has the shape of an AtomicFile temporary file made with
// `tag` (".<name>.<tag>-" and 6 more characters), left behind when the
// process died before Commit or the destructor.
bool IsTemporaryFileName(std::string_view name, std::string_view tag);

}  // namespace tt::platform
