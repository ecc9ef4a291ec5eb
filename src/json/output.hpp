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
// of well-formed UTF-8 becomes U+FFFD (base::RepairUtf8), and that every
// character a terminal acts on (base::IsTerminalControl) is escaped: C0 as
// JSON escapes it, the others as "\u007f", "\u202e" and so on, so that the
// text passes the terminal filter unchanged and can't drive the terminal it
// may be shown on. Parsed back, every valid UTF-8 string is exactly what was
// put in.
std::string Dump(const Document& doc);

}  // namespace tt::json
