// The program's hidden working names: their shape, and that a long name
// still fits with its suffix.

#include "platform/hidden_name.hpp"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace tt::platform
