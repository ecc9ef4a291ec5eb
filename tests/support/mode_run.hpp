#pragma once
// Driving a console mode in-process, as the update-mode tests do.

#include <iosfwd>
#include <string>

#include "config/settings.hpp"
#include "update/services.hpp"

namespace tt::test {

using ConsoleMode = void (*)(const update::Services&, std::istream&, std::ostream&);

// Runs `mode` with `s` (the real HTTP client and page source, see
// TestServices) and `input` as its standard input, and gives everything it
// wrote. Pending cache writes are waited for, so none outlives the test's
// folders.
std::string RunMode(ConsoleMode mode, const config::Settings& s, const std::string& input);

// `out` is `head`, then one line the test can't know in advance (an error
// text from the system), then `tail`.
void ExpectWithOneLine(const std::string& out, const std::string& head, const std::string& tail);

}  // namespace tt::test
