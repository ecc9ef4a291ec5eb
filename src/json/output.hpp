#pragma once
// JSON documents for scripts (the modes' --json form): built with
// nlohmann/json, written out by Dump.

#include <nlohmann/json.hpp>
#include <string>

namespace tt::json {

// Members keep the order they were added in, so the keys come out as the
// manual lists them.
using Document = nlohmann::ordered_json;

// `doc` as UTF-8 text, indented by two blanks, with a line break at the end.
// Strings are written as they are, except that each byte that is not part
// of well-formed UTF-8 becomes U+FFFD (base::RepairUtf8), and control characters are escaped: C0 as JSON escapes
// them, DEL and C1 (U+0080-U+009F, which JSON allows raw) as "\u007f" to
// "\u009f" too, so that the text can't drive the terminal it may be shown
// on. Parsed back, every valid UTF-8 string is exactly what was put in.
std::string Dump(const Document& doc);

}  // namespace tt::json
