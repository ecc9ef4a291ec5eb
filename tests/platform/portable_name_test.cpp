// What may be one file name on this system, Windows names included.

#include "platform/portable_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tt::platform {
namespace {

// A build checks one column of the table only, the one for its own platform. "con", for example,
// must be accepted by a POSIX build and refused by a Windows build, while "com10" passes in both
// because the reserved device names end in a single digit.
TEST(IsPortableFileName, Table) {
#ifdef _WIN32
  constexpr bool kWindows = true;
#else
  constexpr bool kWindows = false;
#endif
  struct Case {
    // A std::string, so that the row with a NUL inside keeps its three bytes; as a C string it
    // would end after "a" and be an acceptable name.
    std::string name;
    bool posix;
    bool windows;
  } cases[] = {
      {"foo.zip", true, true},
      {"Foo Mod v1.2 (beta).zip", true, true},
      {"K\xc3\xb6ppen.zip", true, true},
      {".hidden", true, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"a/b.zip", false, false},
      {std::string("a\0b", 3), false, false},
      {"a\\b.zip", true, false},
      {"a:b.zip", true, false},
      {"what?.zip", true, false},
      {"a*b", true, false},
      {"\"quoted\"", true, false},
      {"<a>|b", true, false},
      {"tab\there", true, false},
      {"con", true, false},
      {"CON.json", true, false},
      {"NUL .json", true, false},
      {"com1", true, false},
      {"lpt9.zip", true, false},
      {"COM\xc2\xb9.zip", true, false},
      {"conin$", true, false},
      {"com10", true, true},
      {"console.zip", true, true},
      {"trailing.", true, false},
      {"trailing ", true, false},
      {"\xff\xfe.zip", true, false},  // no UTF-8: no Windows name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPortableFileName(c.name), kWindows ? c.windows : c.posix);
  }
}

}  // namespace
}  // namespace tt::platform
