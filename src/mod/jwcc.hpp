#pragma once
// Manifests are written in JWCC: JSON plus "//" and "/* */" comments and a
// trailing comma after the last element of an object or array. The game
// accepts that, so we must too.

#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace tt::mod {

// Checks `jwcc` against the JSON grammar with those extensions and gives
// standard JSON of the same length: every comment byte other than tab, line
// feed, carriage return and space becomes a space, and a trailing comma
// becomes a space, so every byte keeps its line and column.
//
// Errors name where the fault is: "syntax error at line L, column C: what"
// (both from 1, the column in bytes). Faults: anything not JSON (unquoted
// names, single quotes, a missing comma, control characters in strings,
// leading zeros, ...), a "//" comment not ended by a line feed, an unclosed
// "/*", a comment that is not valid UTF-8, nesting deeper than 512,
// empty input. Bytes inside strings are not checked for UTF-8 validity
// (mods written in other encodings exist; the decoder repairs them).
Result<std::string> JWCCToJSON(std::string_view jwcc);

// The same check for plain JSON (no comments, no trailing commas), with the
// same error texts.
Status ValidateJSON(std::string_view json);

}  // namespace tt::mod
