/*
 * Checks ShellQuoted against one table with two expected columns, of which the build's platform
 * picks the one compared.
 */
#include "platform/shell_quote.hpp"

#include <gtest/gtest.h>

namespace tt::platform {
namespace {

TEST(ShellQuoted, QuotesOnlyWhatTheShellWouldSplitOrExpand) {
  // Inside POSIX single quotes a quote can't be escaped, so ann's closes them, adds \' and reopens
  // them. Backslashes need quoting only there.
  struct Case {
    std::string word, posix, windows;
  } cases[] = {
      {"/home/ann/.config/VintagestoryData/Mods", "/home/ann/.config/VintagestoryData/Mods",
       "/home/ann/.config/VintagestoryData/Mods"},
      {"C:\\Users\\Ann\\Mods", "'C:\\Users\\Ann\\Mods'", "C:\\Users\\Ann\\Mods"},
      {"/games/my mods", "'/games/my mods'", "\"/games/my mods\""},
      {"/m/$HOME;x", "'/m/$HOME;x'", "\"/m/$HOME;x\""},
      {"/m/ann's", "'/m/ann'\\''s'", "\"/m/ann's\""},
      {"", "''", "\"\""},
  };
  for (const auto& c : cases) {
#ifdef _WIN32
    EXPECT_EQ(ShellQuoted(c.word), c.windows) << c.word;
#else
    EXPECT_EQ(ShellQuoted(c.word), c.posix) << c.word;
#endif
  }
}

}  // namespace
}  // namespace tt::platform
