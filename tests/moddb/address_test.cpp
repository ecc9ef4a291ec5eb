/*
 * Checks how addresses of the mod database are put together from a base and a mod id, alias or
 * number. The table drives ModDocumentURL through one parameterised test; two plain tests cover
 * the page addresses and the general join under them. The join cleans a path and escapes what
 * can't stand in it, and an escape that is not "%" with two hex digits makes it fail.
 */
#include "moddb/address.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace tt::moddb {
namespace {

constexpr const char* kBase = "https://mods.example.org/";

struct JoinCase {
  const char* base;
  const char* id;
  const char* want;  // nullptr: the join fails
};

// GoogleTest finds this function by its argument's namespace and uses it to describe a failing
// row. It has to stay in the namespace of JoinCase, or the row is printed as raw bytes.
void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.base << " + \"" << c.id << "\""; }

class ModDocumentURLTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(ModDocumentURLTest, Joins) {
  const JoinCase& c = GetParam();
  auto got = ModDocumentURL(c.base, c.id);
  if (c.want == nullptr) {
    // The message is built when the assertion fails, and that is just when got holds a value to
    // read.
    ASSERT_FALSE(got.has_value()) << *got;
    return;
  }
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(*got, c.want);
}

// The id is joined after "api/mod" and the whole path is cleaned. For "../../../../etc" the first
// two steps up remove "mod" and "api", the other two stop at the root, and "/etc" remains. An
// escaped "%2e%2e" is plain text to this cleaning and stays.
INSTANTIATE_TEST_SUITE_P(
    Table, ModDocumentURLTest,
    ::testing::Values(
        JoinCase{kBase, "betterbuckets", "https://mods.example.org/api/mod/betterbuckets"},
        JoinCase{kBase, "", "https://mods.example.org/api/mod"},
        JoinCase{kBase, "32", "https://mods.example.org/api/mod/32"},
        // Trailing "/" only from the element.
        JoinCase{kBase, "abc/", "https://mods.example.org/api/mod/abc/"},
        JoinCase{kBase, "abc//", "https://mods.example.org/api/mod/abc/"},
        // Cleaning: ".", "..", repeated "/"; never above the root.
        JoinCase{kBase, "./a//b", "https://mods.example.org/api/mod/a/b"},
        JoinCase{kBase, "../x", "https://mods.example.org/api/x"},
        JoinCase{kBase, "../../../../etc", "https://mods.example.org/etc"},
        JoinCase{kBase, "a/..", "https://mods.example.org/api/mod"},
        JoinCase{kBase, "..", "https://mods.example.org/api"},
        // Escapes are kept as written, including an escaped "/" or "..".
        JoinCase{kBase, "a%2Fb", "https://mods.example.org/api/mod/a%2Fb"},
        JoinCase{kBase, "%2e%2e", "https://mods.example.org/api/mod/%2e%2e"},
        JoinCase{kBase, "%41bc", "https://mods.example.org/api/mod/%41bc"},
        // Bad escapes fail.
        JoinCase{kBase, "100%", nullptr},
        JoinCase{kBase, "a%4", nullptr},
        JoinCase{kBase, "a%zzb", nullptr},
        // What can't stand in a path is escaped, so nothing reaches the
        // query, the fragment or the host.
        JoinCase{kBase, "my mod", "https://mods.example.org/api/mod/my%20mod"},
        JoinCase{kBase, "a?b=c#d", "https://mods.example.org/api/mod/a%3Fb=c%23d"},
        JoinCase{kBase, "caf\xC3\xA9", "https://mods.example.org/api/mod/caf%C3%A9"},
        JoinCase{kBase, "a\\b\"<>", "https://mods.example.org/api/mod/a%5Cb%22%3C%3E"},
        JoinCase{kBase, "//evil.example/x", "https://mods.example.org/api/mod/evil.example/x"},
        JoinCase{kBase, "user@host:1", "https://mods.example.org/api/mod/user@host:1"},
        // Base with a path, a port, no trailing "/".
        JoinCase{"http://127.0.0.1:8080/db/", "x", "http://127.0.0.1:8080/db/api/mod/x"},
        JoinCase{"http://127.0.0.1:8080/db", "x", "http://127.0.0.1:8080/db/api/mod/x"},
        JoinCase{"http://127.0.0.1:8080", "x", "http://127.0.0.1:8080/api/mod/x"},
        JoinCase{"not a url", "x", nullptr}));

TEST(ModPageURLTest, ByAliasAndByNumber) {
  EXPECT_EQ(ModPageByAliasURL(kBase, "mymod").value(), "https://mods.example.org/mymod");
  // An empty alias gives the base address itself and is no error.
  EXPECT_EQ(ModPageByAliasURL(kBase, "").value(), "https://mods.example.org/");
  EXPECT_EQ(ModPageByAliasURL(kBase, "../../x").value(), "https://mods.example.org/x");
  // In "%of" the letter "o" is no hex digit, so the escape is bad.
  EXPECT_FALSE(ModPageByAliasURL(kBase, "50%off").has_value());
  EXPECT_EQ(ModPageByNumberURL(kBase, 1234).value(), "https://mods.example.org/show/mod/1234");
  EXPECT_EQ(ModPageByNumberURL("http://127.0.0.1:9/sub/", 0).value(), "http://127.0.0.1:9/sub/show/mod/0");
}

TEST(JoinURLPathTest, KeepsQueryOfBase) {
  // The new element goes into the path, ahead of the query.
  EXPECT_EQ(JoinURLPath("https://h.example/a/?k=v", {"b"}).value(), "https://h.example/a/b?k=v");
}

}  // namespace
}  // namespace tt::moddb
