/*
 * Holds the reduced decoder DecodeReadMembers to the full one, DecodeAPIResponse. Both get the
 * same body, and they must agree on success, on the error text and on the members that ReadMembers
 * lists. Saved pages and handwritten odd ones run through that comparison; a last test checks that
 * members outside the list stay at their defaults in the reduced page.
 */
#include "moddb/page_slim.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tt::moddb {
namespace {

// What the modes read of a page, one text per member.
std::vector<std::string> ReadMembers(const ModPage& p) {
  // The "some " prefix keeps an absent alias apart from an empty one, which gives "some ", and
  // from one that reads "none".
  std::vector<std::string> out = {std::to_string(p.ModID), std::to_string(p.AssetID), p.Name,
                                  p.UrlAlias ? "some " + *p.UrlAlias : "none"};
  for (const Release& r : p.Releases) {
    // The word "release" marks where each release starts, so a tag that slips into the next
    // release changes the list.
    out.insert(out.end(), {"release", r.ModIDStr, r.Mainfile, r.Filename, r.ModVersion.Text()});
    for (const base::SemVer& t : r.Tags) out.push_back(t.Text());
  }
  return out;
}

// Decoded in place, and the body is still the raw answer the cache keeps.
Result<ModPage> DecodeKeepingBody(const std::string& original) {
  // The decoder works on this copy, and the original stays as the yardstick. The copy ends with
  // this function, so the returned page must own its texts and not point into the body.
  std::string body = original;
  Result<ModPage> page = DecodeReadMembers(body);
  EXPECT_EQ(body, original);
  return page;
}

void ExpectSameAsFullDecode(const std::string& body) {
  SCOPED_TRACE(body.substr(0, 200));
  Result<APIResponse> full = DecodeAPIResponse(body);
  Result<ModPage> slim = DecodeKeepingBody(body);
  // Past this line both succeeded or both failed, so testing one of them is enough before reading
  // either.
  ASSERT_EQ(slim.has_value(), full.has_value());
  if (!full) {
    EXPECT_EQ(slim.error().Text(), full.error().Text());
    return;
  }
  EXPECT_EQ(ReadMembers(*slim), ReadMembers(full->Mod));
}

TEST(PageSlim, RealPagesKeepWhatTheFullDecodeGives) {
  int pages = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::string(TT_TEST_DATA_DIR) + "/moddb")) {
    // The HTML answers are included on purpose of the comparison: they are not JSON, so they take
    // the failing branch and compare error texts.
    if (e.path().extension() != ".json" && e.path().extension() != ".html") continue;
    ExpectSameAsFullDecode(test::ReadFile(e.path().string()));
    ++pages;
  }
  EXPECT_GE(pages, 8);
}

// Members no mode reads are only checked: a wrong kind there still fails
// the page with the same error, any raw value still passes.
TEST(PageSlim, UnreadMembersFailAndPassAsInTheFullDecode) {
  // No row says whether it should pass or fail, since the full decoder's result is the
  // expectation. A new row needs nothing but its body.
  const std::string cases[] = {
      R"({"mod":{"text":5}})",
      R"({"mod":{"author":[],"text":{}}})",
      R"({"mod":{"tags":["a",3,"b"]}})",
      R"({"mod":{"tags":"a"}})",
      R"({"mod":{"screenshots":{"a":1}}})",
      R"({"mod":{"screenshots":[1,{"a":[]},null,"x"]}})",
      R"({"mod":{"follows":1.5,"comments":"2"}})",
      R"({"mod":{"downloads":99999999999999999999}})",
      R"({"mod":{"releases":[{"changelog":[],"created":7}]}})",
      R"({"mod":{"releases":[{"fileid":"3","modversion":"1.0.0"}]}})",
      R"({"mod":{"releases":[null,{"releaseid":1e400}]}})",
      R"({"mod":{"logofile":{"a":[1,2]},"homepageurl":7,"wikiurl":null,"LOGOFILEDB":[]}})",
      R"({"mod":{"TEXT":5,"Name":"n"}})",
      R"({"mod":{"text":null,"side":null,"tags":null,"screenshots":null}})",
      R"({"statuscode":404})",
      R"({"statuscode":"404","mod":null})",
      "{\"mod\":{\"name\":\"a\xff\",\"text\":\"\xfe\"}}",
      R"({"mod":{"text":"x")",
      R"([1])",
      "null",
  };
  for (const std::string& body : cases) ExpectSameAsFullDecode(body);
}

TEST(PageSlim, UnreadMembersNeverReachTheKeptPage) {
  const std::string big(100000, 'x');
  // The unread members are present here with values of the right kind, so an empty text or a 0
  // below means that they were dropped: downloads is 5 in the document and 0 in the page,
  // releaseid 3 and 0.
  Result<ModPage> page =
      DecodeKeepingBody(R"({"mod":{"modid":7,"assetid":9,"name":"Foo","urlalias":"foo","text":")" + big +
                        R"(","author":"a","side":"both","logofile":"l","tags":["t"],"screenshots":[{"id":1}],
      "downloads":5,"releases":[{"modidstr":"foo","modversion":"1.2.0","filename":"foo.zip","releaseid":3,
      "mainfile":"http://x/foo.zip","tags":["1.20.0"],"created":"c","changelog":")" +
                        big + R"("}]},"statuscode":"200"})");
  ASSERT_TRUE(page.has_value()) << page.error().Text();
  EXPECT_EQ(ReadMembers(*page), (std::vector<std::string>{"7", "9", "Foo", "some foo", "release", "foo",
                                                          "http://x/foo.zip", "foo.zip", "v1.2.0", "v1.20.0"}));
  const ModPage& p = *page;
  EXPECT_TRUE(p.Text.empty() && p.Author.empty() && p.Side.empty() && p.LogoFile.empty());
  EXPECT_TRUE(p.Tags.empty() && p.Screenshots.empty());
  EXPECT_EQ(p.Downloads, 0);
  const Release& r = p.Releases.at(0);
  EXPECT_TRUE(r.Changelog.empty() && r.Created.empty());
  EXPECT_EQ(r.ReleaseID, 0);
}

}  // namespace
}  // namespace tt::moddb
