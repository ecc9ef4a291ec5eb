/*
 * Checks how DecodeManifest turns the bytes of a modinfo.json into a Manifest, and which error
 * text it leaves there. Decode returns the manifest with any error inside it, and ErrorText maps
 * "no error" to an empty string, so table rows can use "" for success. A bad value in one member
 * does not stop the others from being read, and the first such error is kept; a syntax error
 * leaves the members unread. The last two tests decode manifests from the test data folder.
 */
#include "installed/manifest.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "installed/discovery.hpp"
#include "support/temp_dir.hpp"

namespace tt::installed {
namespace {

Manifest Decode(std::string_view bytes) {
  Manifest m;
  DecodeManifest(bytes, m);
  return m;
}

std::string ErrorText(const Manifest& m) { return m.Error ? m.Error->Text() : ""; }

TEST(Manifest, ReadsJWCCWithBOMCommentAndTrailingComma) {
  Manifest m = Decode(
      "\xEF\xBB\xBF{\n"
      "  // the game reads this file too\n"
      "  \"type\": \"Code\",\n"
      "  \"name\": \"Better Buckets\",\n"
      "  \"modid\": \"betterbuckets\",\n"
      "  \"version\": \"1.2.3\",\n"
      "  \"textureSize\": 32,\n"
      "  \"authors\": [\"Kiln\", \"Keeper\",],\n"
      "  \"side\": \"Server\",\n"
      "  \"requiredOnClient\": false,\n"
      "  \"requiredOnServer\": \"True\",\n"
      "  \"dependencies\": { \"game\": \"1.20.0\", \"survival\": \"\" }\n"
      "}\n");
  ASSERT_FALSE(m.Error) << ErrorText(m);
  EXPECT_EQ(m.Type, Type::Code);
  EXPECT_EQ(m.Name, "Better Buckets");
  EXPECT_EQ(m.ModID, "betterbuckets");
  EXPECT_EQ(m.Version.Text(), "v1.2.3");
  EXPECT_EQ(m.TextureSize, 32);
  EXPECT_EQ(m.Authors, (std::vector<std::string>{"Kiln", "Keeper"}));
  EXPECT_EQ(m.Side, AppSide::Server);
  // One boolean is written as a JSON false and the other as the text "True"; both forms are read.
  EXPECT_FALSE(m.RequiredOnClient);
  EXPECT_TRUE(m.RequiredOnServer);
  EXPECT_EQ(m.Dependencies, (std::map<std::string, std::string>{{"game", "1.20.0"}, {"survival", ""}}));
  EXPECT_EQ(m.String(), "Better Buckets@v1.2.3");
}

TEST(Manifest, VersionReader) {
  struct Case {
    std::string json;  // the value of "version"
    std::string version;
    std::string error;
  };
  const Case cases[] = {
      {"\"1.2.3\"", "v1.2.3", ""},
      {"\"v1.2.3-rc.1\"", "v1.2.3-rc.1", ""},
      {"1.2", "v1.2", ""},
      {"1.20", "v1.20", ""},  // the raw text, not the number
      {"3", "v3", ""},
      {R"("\"1.0.0\"")", R"(v\"1.0.0\)", R"(SemVer: 'v\"1.0.0\' is not a valid Semantic Version)"},  // escapes stay raw
      {"\"latest\"", "vlatest", "SemVer: 'vlatest' is not a valid Semantic Version"},
      {"\"$(Version)\"", "v$(Version)", "SemVer: 'v$(Version)' is not a valid Semantic Version"},
      {"null", "vnull", "SemVer: 'vnull' is not a valid Semantic Version"},
      {"\"\"", "", "SemVer: '' is not a valid Semantic Version"},
      {"[1]", "v[1]", "SemVer: 'v[1]' is not a valid Semantic Version"},
  };
  for (const Case& c : cases) {
    Manifest m = Decode("{\"modid\":\"x\",\"version\":" + c.json + "}");
    // The text is kept even when it is not a valid version, so it can still be shown to the user.
    EXPECT_EQ(m.Version.Text(), c.version) << c.json;
    EXPECT_EQ(ErrorText(m), c.error) << c.json;
    if (!c.error.empty()) {
      // Callers can tell the kind of error by ErrInvalidSemVer, without comparing texts.
      EXPECT_TRUE(m.Error && Is(*m.Error, base::ErrInvalidSemVer)) << c.json;
    }
    EXPECT_EQ(m.ModID, "x");
  }
  EXPECT_EQ(Decode("{}").Version.Text(), "");  // absent: empty, no error
  EXPECT_FALSE(Decode("{}").Error);
}

// Enumerations take a name in any case or a number: type 1 is Content, side 0 is Universal and
// side 1 is Server. For side, "both" and null also give Universal, whereas null is an error for
// type. Booleans are stricter about case: "True", "FALSE" and "t" are read, "tRUE" is not. The
// error repeats the value as it was written.
TEST(Manifest, EnumerationAndBooleanReaders) {
  struct Case {
    std::string member, json;
    std::string error;
    std::function<void(const Manifest&)> check;
  };
  const Case cases[] = {
      {"type", "\"Code\"", "", [](const Manifest& m) { EXPECT_EQ(m.Type, Type::Code); }},
      {"type", "1", "", [](const Manifest& m) { EXPECT_EQ(m.Type, Type::Content); }},
      {"type", "\"THEME\"", "", [](const Manifest& m) { EXPECT_EQ(m.Type, Type::Theme); }},
      {"type", "\"mod\"", "mod.Type: unknown value: mod", nullptr},
      {"type", "\"Mod\"", "mod.Type: unknown value: Mod", nullptr},
      {"type", "null", "mod.Type: unknown value: null", nullptr},
      {"side", "\"Universal\"", "", [](const Manifest& m) { EXPECT_EQ(m.Side, AppSide::Universal); }},
      {"side", "\"both\"", "", [](const Manifest& m) { EXPECT_EQ(m.Side, AppSide::Universal); }},
      {"side", "0", "", [](const Manifest& m) { EXPECT_EQ(m.Side, AppSide::Universal); }},
      {"side", "null", "", [](const Manifest& m) { EXPECT_EQ(m.Side, AppSide::Universal); }},
      {"side", "\"CLIENT\"", "", [](const Manifest& m) { EXPECT_EQ(m.Side, AppSide::Client); }},
      {"side", "1", "", [](const Manifest& m) { EXPECT_EQ(m.Side, AppSide::Server); }},
      {"requiredOnClient", "\"t\"", "", [](const Manifest& m) { EXPECT_TRUE(m.RequiredOnClient); }},
      {"requiredOnClient", "1", "", [](const Manifest& m) { EXPECT_TRUE(m.RequiredOnClient); }},
      {"requiredOnServer", "\"FALSE\"", "", [](const Manifest& m) { EXPECT_FALSE(m.RequiredOnServer); }},
      {"requiredOnClient", "\"yes\"", "mod.Bool: invalid boolean value: yes", nullptr},
      {"requiredOnClient", "\"tRUE\"", "mod.Bool: invalid boolean value: tRUE", nullptr},
      {"requiredOnClient", "null", "mod.Bool: invalid boolean value: null", nullptr},
  };
  for (const Case& c : cases) {
    std::string doc = "{\"modid\":\"good\",\"" + c.member + "\":" + c.json + "}";
    Manifest m = Decode(doc);
    EXPECT_EQ(ErrorText(m), c.error) << doc;
    EXPECT_EQ(m.ModID, "good") << doc;  // a bad member keeps the good ones
    // Rows that expect an error have no check, and calling an empty std::function would throw.
    if (c.check) c.check(m);
  }
}

TEST(Manifest, MemberMatchingAndRepeats) {
  // Case-insensitive names, later member wins, maps merge, exact name first.
  Manifest m = Decode(R"({
    "ModId": "first", "MODID": "second",
    "NAME": "folded", "name": "exact", "Name": "folded again",
    "mod-id": "ignored", "mod_id": "ignored",
    "dependencies": {"game": "1.19.0", "a": "1"},
    "Dependencies": {"game": "1.20.0", "b": "2"},
    "authors": ["x"], "authors": ["y", "z"]
  })");
  ASSERT_FALSE(m.Error) << ErrorText(m);
  // Had "mod-id" or "mod_id" matched, this would be "ignored": case is folded, but separators
  // count.
  EXPECT_EQ(m.ModID, "second");
  // All three spellings fill the same field and the last one in the document wins, even over the
  // exact "name" before it.
  EXPECT_EQ(m.Name, "folded again");
  // The two maps merge key by key: "a" and "b" both stay, and "game" takes the later 1.20.0. A
  // repeated list, checked next, is replaced as a whole.
  EXPECT_EQ(m.Dependencies, (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}, {"game", "1.20.0"}}));
  EXPECT_EQ(m.Authors, (std::vector<std::string>{"y", "z"}));
}

TEST(Manifest, NullAndWrongKinds) {
  // A null leaves a member as it was, so the values set just before it must survive.
  Manifest m = Decode(R"({"name": "kept", "name": null, "authors": ["a"], "authors": null,
                          "textureSize": 16, "textureSize": null, "dependencies": null})");
  ASSERT_FALSE(m.Error) << ErrorText(m);
  EXPECT_EQ(m.Name, "kept");
  EXPECT_EQ(m.Authors, std::vector<std::string>{"a"});
  EXPECT_EQ(m.TextureSize, 16);

  // A document that is just null is an empty manifest, not an error.
  Manifest null_doc = Decode("null");
  EXPECT_FALSE(null_doc.Error);
  EXPECT_EQ(null_doc.Name, "");

  struct Case {
    std::string doc, error;
  };
  // An integer member takes plain digits only: 1e2 is refused although its value is whole.
  // 9223372036854775808 is one more than the largest 64-bit signed integer, so it is refused
  // instead of wrapping round.
  const Case cases[] = {
      {R"({"name": 5, "modid": "m"})", "json: cannot decode number into text member \"name\""},
      {R"({"textureSize": 1.5, "modid": "m"})", "json: cannot decode number 1.5 into integer member \"textureSize\""},
      {R"({"textureSize": 1e2, "modid": "m"})", "json: cannot decode number 1e2 into integer member \"textureSize\""},
      {R"({"textureSize": 9223372036854775808, "modid": "m"})",
       "json: cannot decode number 9223372036854775808 into integer member \"textureSize\""},
      {R"({"authors": "me", "modid": "m"})", "json: cannot decode string into list member \"authors\""},
      {R"({"authors": ["a", 2], "modid": "m"})", "json: cannot decode number into text member \"authors\""},
      {R"({"dependencies": [], "modid": "m"})", "json: cannot decode array into map member \"dependencies\""},
      // The first error is the one reported.
      {R"({"type": "mod", "version": "latest", "modid": "m"})", "mod.Type: unknown value: mod"},
      {"[]", "json: cannot decode array into an object"},
  };
  for (const Case& c : cases) {
    Manifest bad = Decode(c.doc);
    EXPECT_EQ(ErrorText(bad), c.error) << c.doc;
    // In these rows "modid" follows the bad member, so finding it shows that decoding went on
    // after the error. The "[]" row has no members to check.
    if (c.doc[0] == '{') {
      EXPECT_EQ(bad.ModID, "m") << c.doc;
    }
  }
  // The other end of the range: the smallest 64-bit value still fits, so the sign has to be part
  // of the range check.
  EXPECT_EQ(Decode(R"({"textureSize": -9223372036854775808})").TextureSize, INT64_MIN);
}

TEST(Manifest, SyntaxErrorsStopDecoding) {
  Manifest m = Decode("{\"modid\": \"x\"}\n// trailing comment without a line feed");
  ASSERT_TRUE(m.Error);
  EXPECT_EQ(ErrorText(m), "syntax error at line 2, column 1: comment not ended by a line feed");
  // The member stands before the error and is valid, yet it is not taken over: a syntax error
  // anywhere leaves the manifest without a partial result.
  EXPECT_EQ(m.ModID, "");

  Manifest unquoted = Decode("{\n  modid: \"x\"\n}");
  // Lines and columns count from 1, so the "m" after two spaces is at column 3. The check looks
  // for the position alone and leaves the rest of the wording open.
  EXPECT_NE(ErrorText(unquoted).find("line 2, column 3"), std::string::npos) << ErrorText(unquoted);
}

TEST(Manifest, TextIsUnescapedAndForeignBytesRepaired) {
  // A Latin-1 "é" and a lone surrogate escape must not fail the manifest.
  Manifest m = Decode("{\"name\": \"Caf\xE9 \\u00e9\\ud83e\\udea3\\ud800\", \"modid\": \"caf\xE9\"}");
  ASSERT_FALSE(m.Error) << ErrorText(m);
  EXPECT_EQ(m.Name, "Caf\xEF\xBF\xBD \xC3\xA9\xF0\x9F\xAA\xA3\xEF\xBF\xBD");
  EXPECT_EQ(m.ModID, "caf\xEF\xBF\xBD");
}

// With a name the result is name, "@" and version, and the "@" stays when the version is empty.
// Without one it is the last part of the path less its last extension: "my.mod.zip" gives
// "my.mod". The name ".hidden" counts as nothing but an extension and gives "", where
// std::filesystem's stem() would keep it.
TEST(Manifest, StringNamesTheMod) {
  struct Case {
    std::string name, version, path, want;
  };
  const Case cases[] = {
      {"Foo", "1.0.0", "mods/foo.zip", "Foo@v1.0.0"},
      {"Foo", "", "mods/foo.zip", "Foo@"},
      {"", "", "mods/bar.zip", "bar"},
      {"", "", "mods/my.mod.zip", "my.mod"},
      {"", "", "mods/folder", "folder"},
      {"", "", "mods/.hidden", ""},
  };
  for (const Case& c : cases) {
    Manifest m;
    m.Name = c.name;
    m.Version = base::SemVer(c.version);
    m.Path = c.path;
    EXPECT_EQ(m.String(), c.want) << c.path;
  }
}

// Every manifest collected from real mods must read without a crash; a few
// show quirks that mod authors really write.
TEST(Manifest, RealWorldCorpus) {
  namespace fs = std::filesystem;
  int count = 0, failed = 0;
  for (const auto& e : fs::directory_iterator(std::string(TT_TEST_DATA_DIR) + "/modinfo")) {
    if (e.path().extension() != ".json") continue;
    Manifest m = Decode(test::ReadFile(e.path().string()));
    ++count;
    if (m.Error) ++failed;
  }
  // The lower bound keeps an empty or wrong data folder from passing the test with nothing read.
  EXPECT_GE(count, 150);
  // Some real manifests do carry errors, so a share below a quarter is accepted. The division
  // rounds down: with 150 files the limit is 37, so at most 36 may fail.
  EXPECT_LT(failed, count / 4) << failed << " of " << count << " failed";
}

TEST(Manifest, RealWorldQuirks) {
  struct Case {
    const char* file;
    const char* modid;
    const char* version;
    const char* error;  // "" for none
  };
  // An error need not cost the other members: 0105 has a bad type but its version is read, and
  // 0186 has a version of four parts that is refused while its text is kept. In 0078 the syntax
  // error leaves both id and version empty.
  const Case cases[] = {
      {"0002.json", "drkslights", "v3.0.1", ""},  // capitalised keys, "Type": 1, trailing comma
      {"0048.json", "", "v0.0.1", ""},            // BOM, no modid
      {"0104.json", "gifty", "v1.0.0-rc.1", ""},  // BOM and a trailing comma
      {"0001.json", "ailments", "v0.2", ""},      // shorthand version
      {"0026.json", "fillmybloomery", "vnull", "SemVer: 'vnull' is not a valid Semantic Version"},
      {"0030.json", "playerlistrevived", "v{version}", "SemVer: 'v{version}' is not a valid Semantic Version"},
      {"0186.json", "shinglesandthethings", "v1.0.2.2", "SemVer: 'v1.0.2.2' is not a valid Semantic Version"},
      {"0105.json", "", "v0.1.0", "mod.Type: unknown value: core"},
      {"0078.json", "", "", "syntax error at line 14, column 20: unexpected character 'C', looking for a value"},
  };
  for (const Case& c : cases) {
    Manifest m = Decode(test::ReadFile(std::string(TT_TEST_DATA_DIR) + "/modinfo/" + c.file));
    EXPECT_EQ(m.ModID, c.modid) << c.file;
    EXPECT_EQ(m.Version.Text(), c.version) << c.file;
    EXPECT_EQ(ErrorText(m), c.error) << c.file;
  }
  // Looks past the id and version of this file, since its capitalised keys have to reach the other
  // fields as well, and its numeric type 1 has to come out as Content.
  Manifest lights = Decode(test::ReadFile(std::string(TT_TEST_DATA_DIR) + "/modinfo/0002.json"));
  EXPECT_EQ(lights.Type, Type::Content);
  EXPECT_EQ(lights.Side, AppSide::Universal);
  EXPECT_EQ(lights.TextureSize, 32);
  EXPECT_TRUE(lights.RequiredOnClient);
  EXPECT_EQ(lights.Dependencies, (std::map<std::string, std::string>{{"game", ""}, {"survival", ""}}));
  EXPECT_EQ(Decode(test::ReadFile(std::string(TT_TEST_DATA_DIR) + "/modinfo/0048.json")).Type, Type::Code);
}

}  // namespace
}  // namespace tt::installed
