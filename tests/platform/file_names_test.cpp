// The program's rules for names: its hidden working names, and what may be
// one file name on this system.

#include <gtest/gtest.h>

#include <string>

#include "platform/file.hpp"

namespace tt::platform {
namespace {

TEST(HiddenPrefix, MakesAHiddenNameThatStillFitsWithItsSuffix) {
  EXPECT_EQ(HiddenPrefix("foo.zip", "part"), ".foo.zip.part-");
  const std::string made = HiddenPrefix("foo.zip", "copy") + RandomSuffix();
  EXPECT_EQ(WorkingNameTag(made), "copy") << made;
  EXPECT_TRUE(IsTemporaryFileName(made, "copy"));
  EXPECT_FALSE(IsTemporaryFileName(made, "part"));

  // A long name is cut so that the whole working name is at most 255 bytes,
  // never inside a UTF-8 character ("ö" is two bytes).
  for (std::size_t odd : {0u, 1u}) {
    std::string name(odd, 'a');
    while (name.size() < 300) name += "\xc3\xb6";
    const std::string prefix = HiddenPrefix(name, "part");
    EXPECT_EQ(prefix.size() + 6, 255u - odd) << "cut at a character boundary";
    const std::string stem = prefix.substr(1, prefix.size() - 1 - std::string(".part-").size());
    EXPECT_TRUE(name.starts_with(stem));
    EXPECT_NE(static_cast<unsigned char>(name[stem.size()]) & 0xC0, 0x80u);
  }
}

TEST(HiddenPrefix, WorkingNameTagKnowsOnlyTheProgramsShapes) {
  struct Case {
    const char* name;
    const char* tag;  // nullptr: none
  } cases[] = {
      {".foo.zip.part-abc123", "part"}, {".foo.copy-0a9z00", "copy"}, {".f.gone-aaaaaa", "gone"},
      {".mods.txt.tmp-123456", "tmp"},  {"foo.zip.part-abc123", nullptr},  // not hidden
      {".foo.zip.part-ABC123", nullptr},                                   // suffix of lower case and digits only
      {".foo.zip.part-abc12", nullptr},  {".foo.zip.part-abc1234", nullptr}, {"..part-abc123", nullptr},  // no stem
      {".foo.zip.mine-abc123", nullptr},  {".foo.zip", nullptr},  {".git", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tag = WorkingNameTag(c.name);
    if (c.tag == nullptr) {
      EXPECT_FALSE(tag.has_value()) << *tag;
    } else {
      EXPECT_EQ(tag, c.tag);
    }
  }
}

TEST(IsPortableFileName, Table) {
#ifdef _WIN32
  constexpr bool kWindows = true;
#else
  constexpr bool kWindows = false;
#endif
  struct Case {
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
