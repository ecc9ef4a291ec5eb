/*
 * Runs a console mode on string streams and checks captured text around one unpredictable line.
 */
#include "support/mode_run.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "support/services.hpp"

namespace tt::test {

std::string RunMode(ConsoleMode mode, const config::Settings& s, const std::string& input) {
  std::ostringstream out;
  {
    // The inner scope destroys the services before `out` is read.
    TestServices services(s);
    std::istringstream in(input);
    mode(services, in, out);
  }
  return out.str();
}

void ExpectWithOneLine(const std::string& out, const std::string& head, const std::string& tail) {
  ASSERT_TRUE(out.starts_with(head) && out.ends_with(tail) && out.size() > head.size() + tail.size()) << out;
  const std::string line = out.substr(head.size(), out.size() - head.size() - tail.size());
  // The first newline must also be the last character: "a\nb\n" has it at 1, not 3, and fails.
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "not one line: " << line;
}

}  // namespace tt::test
