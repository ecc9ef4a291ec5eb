// Manifests and mod database documents built to break a reader: nesting far
// past any real file, numbers no field can hold, and a document of 50 MB.
// Each must give an error or a result, never a crash or a hang.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/settings.hpp"
#include "installed/discovery.hpp"
#include "installed/manifest.hpp"
#include "moddb/mod_page.hpp"
#include "moddb/page_cache.hpp"
#include "support/local_server.hpp"
#include "support/services.hpp"
#include "update/selection.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace tt::hostile {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

std::string Repeat(std::string_view s, std::size_t n) {
  std::string out;
  // Reserving the full length first spares the append loop repeated reallocation; callers ask for
  // up to 100,000 copies.
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// DecodeManifest has no result to check here: both the decoded fields and any error end up in the
// manifest. A caller can therefore look at Error and at the members that did decode.
installed::Manifest DecodedManifest(std::string_view bytes) {
  installed::Manifest m;
  m.Path = "/mods/hostile.zip";
  installed::DecodeManifest(bytes, m);
  return m;
}

// Some cases are cut off, others close every bracket. The closed ones are well-formed JSON, so
// their error has to come from the depth itself and not from a missing bracket. Both decoders get
// the same text, whether or not its members suit them.
TEST(HostileInput, DeepNestingIsAnErrorInManifestsAndDocuments) {
  constexpr std::size_t kDepth = 100'000;
  const std::string cases[] = {
      Repeat("[", kDepth),
      Repeat("[", kDepth) + Repeat("]", kDepth),
      "{\"modid\":\"x\",\"authors\":" + Repeat("[", kDepth),
      "{\"mod\":{\"releases\":" + Repeat("[", kDepth) + Repeat("]", kDepth) + "}}",
      Repeat("{\"a\":", kDepth) + "1" + Repeat("}", kDepth),
      "{\"mod\":" + Repeat("{\"releases\":[", kDepth),
  };
  for (const std::string& doc : cases) {
    // The documents start at 100,000 characters, so the trace shows just the beginning.
    SCOPED_TRACE(doc.substr(0, 40));
    installed::Manifest m = DecodedManifest(doc);
    ASSERT_TRUE(m.Error.has_value());
    EXPECT_NE(m.Error->Text().find("syntax error"), std::string::npos) << m.Error->Text();
    auto r = moddb::DecodeAPIResponse(doc);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().Text().find("syntax error"), std::string::npos) << r.error().Text();
  }
}

// The two 64-bit limits must be accepted exactly and their neighbours refused. The way a number is
// written counts too: 1e2 equals 100, yet its exponent form is an error for an integer field.
TEST(HostileInput, NumbersNoFieldCanHoldAreErrorsNamingTheMember) {
  struct Case {
    const char* number;
    bool fits;
    int64_t value;
  } cases[] = {
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"18446744073709551616", false, 0},
      {"1e400", false, 0},
      {"-1e400", false, 0},
      {"1e2", false, 0},
      {"2.5", false, 0},
      {"100000000000000000000000000000000000000000000000000000000000000000000000000000000", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    std::string n = c.number;

    installed::Manifest m = DecodedManifest("{\"textureSize\":" + n + ",\"modid\":\"kept\"}");
    EXPECT_EQ(m.ModID, "kept");  // decoding goes on past a bad member
    if (c.fits) {
      EXPECT_FALSE(m.Error.has_value()) << m.Error->Text();
      EXPECT_EQ(m.TextureSize, c.value);
    } else {
      ASSERT_TRUE(m.Error.has_value());
      EXPECT_NE(m.Error->Text().find("textureSize"), std::string::npos) << m.Error->Text();
      // A refused number leaves the field at zero; it is not clamped to the nearest limit.
      EXPECT_EQ(m.TextureSize, 0);
    }

    // The same number is put in two members. When it does not fit, the error must name assetid,
    // the first of them, and unlike a manifest the document yields no partial result.
    auto doc = moddb::DecodeAPIResponse("{\"mod\":{\"assetid\":" + n + ",\"releases\":[{\"downloads\":" + n + "}]}}");
    if (c.fits) {
      ASSERT_TRUE(doc.has_value()) << doc.error().Text();
      EXPECT_EQ(doc->Mod.AssetID, c.value);
      EXPECT_EQ(doc->Mod.Releases.at(0).Downloads, c.value);
    } else {
      ASSERT_FALSE(doc.has_value());
      EXPECT_NE(doc.error().Text().find("assetid"), std::string::npos) << doc.error().Text();
    }
  }
}

TEST(HostileInput, VersionsBeyondAnyIntegerStillCompare) {
  // A version number is not an integer field: any length is valid and
  // orders by value.
  installed::Manifest big = DecodedManifest("{\"version\":\"123456789012345678901234567890.0.0\"}");
  ASSERT_FALSE(big.Error.has_value()) << big.Error->Text();
  // Compared as text, "999..." would sort above "123...", but the first has 20 digits and the
  // second 30, so by value the manifest's version is greater and Compare gives 1.
  EXPECT_EQ(big.Version.Compare(base::SemVer("v99999999999999999999.0.0")), 1);
  // These are 2^64 and 2^64 - 1. A 64-bit parse that wrapped would read the first as 0, and one
  // that clamped would call them equal. The next line asks the same of a numeric pre-release part.
  EXPECT_EQ(base::SemVer("v18446744073709551616.0.0").Compare(base::SemVer("v18446744073709551615.0.0")), 1);
  EXPECT_EQ(base::SemVer("v1.0.0-18446744073709551616").Compare(base::SemVer("v1.0.0-18446744073709551615")), 1);

  // A number as a version is taken as written, so 1e400 is no version.
  installed::Manifest huge = DecodedManifest("{\"version\":1e400,\"modid\":\"m\"}");
  ASSERT_TRUE(huge.Error.has_value());
  // The "v" in the message is put in front of the number's own text before the check.
  EXPECT_EQ(huge.Error->Text(), "SemVer: 'v1e400' is not a valid Semantic Version");
  EXPECT_FALSE(moddb::DecodeAPIResponse("{\"mod\":{\"releases\":[{\"modversion\":1e400}]}}").has_value());
}

// About 50 MB of releases.
std::string HugeDocument(std::size_t releases) {
  std::string doc = "{\"statuscode\":\"200\",\"mod\":{\"modid\":7,\"name\":\"Huge\",\"releases\":[";
  // Counts down, so the highest version comes first: three releases would give 1.0.3, 1.0.2,
  // 1.0.1. The checks on the first and last release rely on this order.
  for (std::size_t i = releases; i > 0; --i) {
    if (i != releases) doc += ',';
    std::string v = std::to_string(i);
    doc += "{\"releaseid\":" + v + ",\"mainfile\":\"https://example.invalid/files/huge-" + v +
           ".zip\",\"filename\":\"huge-" + v + ".zip\",\"fileid\":" + v +
           ",\"downloads\":12345,\"tags\":[\"v1.19.8\",\"v1.20.0\"],\"modidstr\":\"huge\",\"modversion\":\"1.0." + v +
           "\",\"created\":\"2024-01-01 00:00:00\",\"changelog\":\"" + std::string(40, 'x') + "\"}";
  }
  doc += "]}}";
  return doc;
}

TEST(HostileInput, FiftyMegabyteDocumentIsFetchedDecodedAndCached) {
  // Each release takes about 300 bytes, so 170,000 of them come to roughly 51 MB. Shortening an
  // entry in HugeDocument means raising this count, or the size assertion below fails.
  constexpr std::size_t kReleases = 170'000;
  const std::string body = HugeDocument(kReleases);
  ASSERT_GT(body.size(), 50u * 1000 * 1000);

  test::TempDir tmp;
  test::LocalServer server;
  // Not a text type, so the test server doesn't spend a minute compressing it.
  server.Serve("/api/mod/huge", body, 200, "application/octet-stream");
  config::Settings s = config::Defaults();
  s.ModDBBase = server.base_url();
  s.CacheDir = tmp / "cache";
  Result<std::shared_ptr<const moddb::ModPage>> page = Fail("not fetched");
  {
    // The inner scope destroys the services before the cache file is read, because their
    // destruction waits for pending cache writes. The page is declared outside and shares
    // ownership of its data, so it stays usable afterwards.
    test::TestServices services(s);
    page = static_cast<const update::Services&>(services).pages.Fetch("huge");
  }
  ASSERT_TRUE(page.has_value()) << page.error().Text();
  ASSERT_EQ((*page)->Releases.size(), kReleases);
  EXPECT_EQ((*page)->Releases.front().ModVersion.Text(), "v1.0." + std::to_string(kReleases));
  EXPECT_EQ((*page)->Releases.back().Filename, "huge-1.zip");

  // The cache holds the body byte for byte and reads back as the same page.
  EXPECT_EQ(test::ReadFile(tmp / "cache/huge.json"), body);
  // Reads the file without the services or the server, so this result can only come from what was
  // written to disk.
  auto cached = moddb::ReadCache(tmp / "cache/huge.json");
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(cached->Releases.size(), kReleases);
}

// A manifest that cannot be decoded must still appear as an entry carrying its error, and must not
// end the scan for the others. The document with a zero byte is built from a string_view literal,
// since a plain C string would end at that byte.
TEST(HostileInput, HostileManifestsInFoldersAndArchivesStayInTheList) {
  test::TempDir tmp;
  const std::string mods = tmp / "Mods";
  const std::string deep = Repeat("[", 100'000);
  const std::string wide = "{\"modid\":\"wide\",\"textureSize\":1e400,\"version\":\"1.0.0\"}";
  test::WriteFile(mods + "/deep/modinfo.json", deep);
  test::WriteZip(mods + "/deep.zip", {{"modinfo.json", deep}});
  test::WriteZip(mods + "/wide.zip", {{"modinfo.json", wide}});
  // Not "nul.zip": that names a device on Windows.
  test::WriteZip(mods + "/nul-byte.zip", {{"modinfo.json", std::string("{\"modid\":\"a\0b\"}"sv)}});
  test::WriteZip(mods + "/good.zip", {{"modinfo.json", "{\"modid\":\"good\",\"version\":\"1.0.0\"}"}});

  auto found = installed::ManifestsFromPath(mods);
  ASSERT_TRUE(found.has_value()) << found.error().Text();
  // One folder and four archives. The deep manifest is stored both ways, so each kind of mod is
  // read with it.
  ASSERT_EQ(found->size(), 5u);
  for (const auto& m : *found) {
    SCOPED_TRACE(m->Path);
    std::string name = fs::path(m->Path).filename().string();
    // Checks both directions: the good archive must have no error, and each of the others must
    // have one.
    EXPECT_EQ(m->Error.has_value(), name != "good.zip");
    if (name == "wide.zip") {
      EXPECT_EQ(m->ModID, "wide");
    }
  }
}

}  // namespace
}  // namespace tt::hostile
