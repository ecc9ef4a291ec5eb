#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "moddb/page_cache.hpp"
#include "platform/paths.hpp"

namespace tt::moddb {
namespace {

// Mod ids come from manifests anyone can write: a cache file must always be
// a plain file directly in the cache folder.
TEST(CacheFilePath, OnlyIdsThatMakeAPlainFileName) {
  const std::string dir = "cache";
  struct Case {
    const char* id;
    bool file;
  } cases[] = {
      {"mymod", true},
      {"", true},  // ".json"
      {"j\xC3\xBCrgens-mod", true},
      {"..", true},  // "...json" is a plain name
      {"a/b", false},
      {"../up", false},
#ifdef _WIN32
      {"a\\b", false},
      {"c:drive", false},
      {"what?", false},
      {"star*", false},
      {"pipe|", false},
      {"<tag>", false},
      {"say\"", false},
      {"tab\t", false},
      {"CON", false},
      {"con", false},
      {"Nul.backup", false},
      {"AUX ", false},
      {"com1", false},
      {"LPT9", false},
      {"COM\xC2\xB9", false},
      {"CONOUT$", false},
      {"console", true},
      {"com10", true},
      {"lpt", true},
      {"\xff\xfe", false},  // not UTF-8: no UTF-16 name of its own
#else
      {"\xff\xfe", true},
      {"a\\b", true},
      {"what?", true},
      {"CON", true},
#endif
  };
  for (const Case& c : cases) {
    std::optional<std::string> path = CacheFilePath(dir, c.id);
    ASSERT_EQ(path.has_value(), c.file) << c.id;
    if (path) {
      EXPECT_EQ(*path, platform::JoinPath(dir, std::string(c.id) + ".json")) << c.id;
    }
  }
  EXPECT_FALSE(CacheFilePath(dir, std::string_view("a\0b", 3)).has_value());
}

}  // namespace
}  // namespace tt::moddb
