#pragma once
// The text of a progress line and the bytes that draw it. A line is drawn
// right after whatever the cursor follows (the mode's own unfinished line,
// say "Downloading Foo: v1.0.0 => v1.1.0 - "), and taken back with
// backspaces and blanks, so once erased the screen reads as if it had never
// been there. That works on any terminal, the old Windows console included,
// as long as the line never wraps: callers fit it into the room left.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tt::platform {

// "foo.zip 12.3 MB / 300.0 MB, 4.1 MB/s, 1 min 11 s left"; without a total
// "foo.zip 12.3 MB, 4.1 MB/s". The rate is the average since the start.
std::string DownloadLine(std::string_view name, uint64_t bytes, std::optional<uint64_t> total, double seconds);

// "checking 37/200"
std::string CountLine(std::string_view what, std::size_t done, std::size_t total);

// `text` made safe to draw and at most `room` columns wide: every byte that
// is not printable ASCII becomes "?" (one per UTF-8 character), and a text
// too long is cut.
std::string FitLine(std::string_view text, std::size_t room);

// Replaces a drawn line `drawn` columns wide by `text` (already fitted); the
// cursor ends where `text` ends.
std::string RedrawLine(std::size_t drawn, std::string_view text);

// Takes back a drawn line `drawn` columns wide; the cursor ends where the
// line began.
std::string EraseLine(std::size_t drawn);

}  // namespace tt::platform
