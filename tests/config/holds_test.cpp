// The holds file: read back as written, case-blind lookup, and each line
// that is not "modid@version" named.

#include "config/holds.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace tt::config {
namespace {

TEST(Holds, WrittenInTheModListFormatAndReadBack) {
  test::TempDir dir;
  const std::string path = dir / "new/Tanglethorne/holds.txt";
  auto none = ReadHolds(path);
  ASSERT_TRUE(none.has_value()) << none.error().Text();
  EXPECT_TRUE(none->empty());

  const std::vector<Hold> holds = {{"PrimitiveSurvival", base::SemVer("3.7.7")}, {"b", base::SemVer("v1.0.0-rc.1")}};
  ASSERT_TRUE(WriteHolds(path, holds).has_value());  // makes the folder
  EXPECT_EQ(test::ReadFile(path), "PrimitiveSurvival@v3.7.7\nb@v1.0.0-rc.1");
  auto back = ReadHolds(path);
  ASSERT_TRUE(back.has_value()) << back.error().Text();
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].ModID, "PrimitiveSurvival");
  EXPECT_EQ((*back)[0].Version.String(), "v3.7.7");
  EXPECT_EQ(FindHold(*back, "primitivesurvival"), &(*back)[0]);
  EXPECT_EQ(FindHold(*back, "primitive"), nullptr);

  // Edited by hand: CRLF, blank lines and blanks around an entry are fine.
  test::WriteFile(path, "a@1.0.0\r\n\r\n  b@v2.0.0  \n");
  back = ReadHolds(path);
  ASSERT_TRUE(back.has_value()) << back.error().Text();
  EXPECT_EQ(back->size(), 2u);
}

TEST(Holds, ALineThatIsNoHoldIsNamed) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {"a@1.0.0\nfoo\n", "line 2: \"foo\" is not modid@version"},
      {"@1.0.0", "line 1: \"@1.0.0\" is not modid@version"},
      {"a@1.0.0\n\nb@latest", "line 3: \"b@latest\": SemVer: 'latest' is not a valid Semantic Version"},
  };
  test::TempDir dir;
  const std::string path = dir / "holds.txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    test::WriteFile(path, c.text);
    auto r = ReadHolds(path);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Text(), "holds file " + path + ", " + c.error);
  }
}

}  // namespace
}  // namespace tt::config
