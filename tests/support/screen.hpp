#pragma once
// What a terminal shows after these bytes: printable bytes overwrite the
// cell under the cursor, "\b" moves it left, "\r" to the start of the line,
// "\n" to the next line. Lines come back joined by "\n", blanks at their ends
// dropped (a terminal shows them as nothing), escape sequences kept as bytes
// taking no room. Enough for lines that never wrap.

#include <string>
#include <string_view>

namespace tt::test {

std::string Screen(std::string_view bytes);

}  // namespace tt::test
