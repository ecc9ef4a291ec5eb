#pragma once
// Driving a console mode in-process, as the update-mode tests do.

#include <iosfwd>
#include <string>

#include "config/settings.hpp"

namespace tt::test {

using ConsoleMode = void (*)(std::istream&, std::ostream&);

// Runs `mode` with `s` in force and `input` as its standard input, and gives
// everything it wrote. Pending cache writes are waited for (so none outlives
// the test's folders) and the default settings are put back afterwards.
std::string RunMode(ConsoleMode mode, const config::Settings& s, const std::string& input);

// `out` is `head`, then one line the test can't know in advance (an error
// text from the system), then `tail`.
void ExpectWithOneLine(const std::string& out, const std::string& head, const std::string& tail);

}  // namespace tt::test
