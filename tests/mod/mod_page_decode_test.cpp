/*
 * Decodes saved and handwritten answers of the mod database with DecodeAPIResponse and compares
 * the resulting page, its releases and its error texts. Saved documents come from the test data
 * folder through Fixture; short ones stand in the tests as raw strings. Together they pin down how
 * nulls, wrong kinds, repeated members and unknown mods come out, which the code that picks
 * updates depends on.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "mod/mod_page.hpp"
#include "platform/terminal_filter.hpp"
#include "support/temp_dir.hpp"

namespace tt::mod {
namespace {

std::string Fixture(const std::string& name) { return test::ReadFile(std::string(TT_TEST_DATA_DIR) + "/moddb/" + name); }

// What the modes print of a real page goes through the terminal filter
// unchanged.
TEST(DecodeAPIResponse, RealPagesPrintUnchanged) {
  int pages = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::string(TT_TEST_DATA_DIR) + "/moddb")) {
    if (e.path().extension() != ".json") continue;
    auto r = DecodeAPIResponse(test::ReadFile(e.path().string()));
    // Documents that don't decode are passed over here, so the count of decoded pages below is
    // what keeps the loop from passing on nothing.
    if (!r) continue;
    ++pages;
    std::vector<std::string> printed = {r->Mod.Name, r->Mod.UrlAlias.value_or("")};
    for (const Release& rel : r->Mod.Releases) {
      // The braced list holds copies of the texts for the length of the loop, so the temporary
      // from Text() can be read through the reference.
      for (const std::string& t : {rel.Filename, rel.Mainfile, rel.ModIDStr, rel.ModVersion.Text()}) printed.push_back(t);
    }
    for (const std::string& t : printed) EXPECT_EQ(platform::TerminalSafe(t), t) << e.path();
  }
  EXPECT_GE(pages, 5);
}

TEST(DecodeAPIResponse, FullModPage) {
  auto r = DecodeAPIResponse(Fixture("mod-by-modid.json"));
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  const ModPage& p = r->Mod;
  EXPECT_EQ(r->StatusCode, "200");
  EXPECT_EQ(p.ModID, 32);
  EXPECT_EQ(p.AssetID, 32);
  EXPECT_EQ(p.Name, "Better Buckets");
  EXPECT_EQ(p.Text,
            "<p>Buckets that hold <strong>lava</strong> &amp; milk. Works with \xF0\x9F\xAA\xA3 and Gl\xC3\xBChwein.</p>\r\n"
            "<p>Config: <code>betterbuckets.json</code></p>");
  EXPECT_EQ(p.UrlAlias, std::optional<std::string>("betterbuckets"));
  EXPECT_EQ(p.HomepageUrl, R"("https:\/\/example.org\/betterbuckets")");  // any JSON value: raw text
  EXPECT_EQ(p.TrailervideoUrl, "null");
  EXPECT_EQ(p.Downloads, 10360);
  EXPECT_EQ(p.Side, "both");
  EXPECT_EQ(p.Tags, (std::vector<std::string>{"Utility", "QoL"}));
  ASSERT_EQ(p.Screenshots.size(), 1u);
  // A screenshot is kept as the raw JSON text of its list element, not as decoded fields. The 12
  // characters compared are the opening brace through the first comma; the check after it sees
  // that the text runs to the closing brace.
  EXPECT_EQ(p.Screenshots[0].substr(0, 12), "{\"fileid\":2,");
  EXPECT_EQ(p.Screenshots[0].back(), '}');

  ASSERT_EQ(p.Releases.size(), 3u);  // document order
  EXPECT_EQ(p.Releases[0].ModVersion.Text(), "v1.2.0-rc.1");
  EXPECT_EQ(p.Releases[1].ModVersion.Text(), "v1.1.0");
  EXPECT_EQ(p.Releases[2].ModVersion.Text(), "v1.0.0");
  const Release& rel = p.Releases[1];
  EXPECT_EQ(rel.ReleaseID, 2);
  EXPECT_EQ(rel.FileID, 4);
  EXPECT_EQ(rel.Downloads, 8800);
  EXPECT_EQ(rel.Filename, "BetterBuckets v1.1.0.zip");
  EXPECT_EQ(rel.Mainfile,
            "http://127.0.0.1:8081/BetterBuckets+v1.1.0_7bc763a3cc693b5e62ea0e91570536e4.zip?dl=BetterBuckets v1.1.0.zip");
  ASSERT_EQ(rel.Tags.size(), 3u);
  EXPECT_EQ(rel.Tags[0].Text(), "v1.20.0");
  EXPECT_EQ(rel.ModIDStr, "betterbuckets");
  EXPECT_EQ(rel.Changelog, "<ul><li>Fixed leaking buckets</li><li>Added milk</li></ul>");
}

TEST(DecodeAPIResponse, OtherRealDocuments) {
  auto tool = DecodeAPIResponse(Fixture("mod-external-tool.json"));
  ASSERT_TRUE(tool.has_value()) << tool.error().Text();
  EXPECT_EQ(tool->Mod.Side, "");  // null
  EXPECT_EQ(tool->Mod.Tags, std::vector<std::string>{""});
  ASSERT_EQ(tool->Mod.Releases.size(), 1u);
  EXPECT_EQ(tool->Mod.Releases[0].ModIDStr, "");
  EXPECT_EQ(tool->Mod.Releases[0].Tags[0].Text(), "v0.0.0");

  auto lanterns = DecodeAPIResponse(Fixture("mod-prerelease-game-only.json"));
  ASSERT_TRUE(lanterns.has_value()) << lanterns.error().Text();
  // A null alias is kept apart from an empty text, unlike Side above, where null becomes "".
  // ModPageURL relies on this: it falls back to the number address for an absent alias alone.
  EXPECT_FALSE(lanterns->Mod.UrlAlias.has_value());
  EXPECT_EQ(lanterns->Mod.AssetID, 36);
  EXPECT_TRUE(lanterns->Mod.Releases[0].Tags[0].PreRelease());

  auto two = DecodeAPIResponse(Fixture("mod-two-modids.json"));
  ASSERT_TRUE(two.has_value()) << two.error().Text();
  EXPECT_EQ(two->Mod.Releases.size(), 4u);

  // An answer about an unknown mod is a successful decode with an empty page. Callers learn of it
  // from the empty release list or from StatusCode, not from an error.
  for (const char* name : {"unknown-mod.json", "unknown-mod-number.json", "missing-id.json"}) {
    auto r = DecodeAPIResponse(Fixture(name));
    ASSERT_TRUE(r.has_value()) << name;
    EXPECT_TRUE(r->Mod.Releases.empty());
    EXPECT_EQ(r->Mod.Name, "");
    EXPECT_FALSE(r->Mod.UrlAlias.has_value());
  }
  EXPECT_EQ(DecodeAPIResponse(Fixture("unknown-mod.json"))->StatusCode, "404");
}

TEST(DecodeAPIResponse, Failures) {
  struct Case {
    std::string body, error;
  };
  // Error texts are compared whole, so their wording is part of what the decoder promises. A
  // version gets its "v" before it is parsed, hence 'vnext' for "next", while an empty tag is
  // reported as ''. The last row shows that a trailing comma is refused here: the comma is byte 10
  // and the brace after it column 11.
  const Case cases[] = {
      {Fixture("server-error-db-down.html"), "syntax error at line 1, column 5: unexpected character '<', looking for a value"},
      {Fixture("wrong-accept-header.html"), "syntax error at line 1, column 1: unexpected character 'n', looking for a value"},
      {"", "syntax error at line 1, column 1: unexpected end of input, looking for a value"},
      {R"({"mod":{"releases":[{"modversion":"1.0"},{"modversion":"next"}]}})",
       "SemVer: 'vnext' is not a valid Semantic Version"},
      {R"({"mod":{"releases":[{"tags":["1.20.0",""]}]}})", "SemVer: '' is not a valid Semantic Version"},
      {R"({"mod":{"assetid":"36"}})", "json: cannot decode string into integer member \"assetid\""},
      {R"({"mod":{"downloads":12.5}})", "json: cannot decode number 12.5 into integer member \"downloads\""},
      {R"({"mod":[]})", "json: cannot decode array into object member \"mod\""},
      {R"({"mod":{"releases":{}}})", "json: cannot decode object into list member \"releases\""},
      {R"({"mod":{},})", "syntax error at line 1, column 11: unexpected character '}', looking for a member name in double quotes"},
  };
  for (const Case& c : cases) {
    auto r = DecodeAPIResponse(c.body);
    ASSERT_FALSE(r.has_value()) << c.body;
    EXPECT_EQ(r.error().Text(), c.error) << c.body;
  }
  auto bad = DecodeAPIResponse(R"({"mod":{"releases":[{"modversion":"x"}]}})");
  ASSERT_FALSE(bad.has_value());
  // The kind of error must be recognisable without reading its text.
  EXPECT_TRUE(Is(bad.error(), ErrInvalidSemVer));
}

TEST(DecodeAPIResponse, NumbersAndNullsInReleases) {
  // Member names match in any case, and a repeated member acts on what the earlier one left: the
  // null "UrlAlias" clears "x", while the second "mod" leaves the two releases in place. A null
  // release still takes a slot, with an empty version. The number 1.20 keeps its written digits
  // and becomes "v1.20", not "v1.2".
  auto r = DecodeAPIResponse(
      R"({"MOD":{"urlalias":"x","UrlAlias":null,"releases":[null,{"modversion":1.20,"fileid":null,"releaseid":-7}],
          "mod":{"name":"later"}}, "statuscode":"200"})");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_FALSE(r->Mod.UrlAlias.has_value());
  ASSERT_EQ(r->Mod.Releases.size(), 2u);
  EXPECT_EQ(r->Mod.Releases[0].ModVersion.Text(), "");
  EXPECT_EQ(r->Mod.Releases[1].ModVersion.Text(), "v1.20");
  EXPECT_EQ(r->Mod.Releases[1].FileID, 0);
  EXPECT_EQ(r->Mod.Releases[1].ReleaseID, -7);
}

}  // namespace
}  // namespace tt::mod
