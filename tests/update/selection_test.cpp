/*
 * Checks how an update is chosen from the releases of a mod page, from three entry points.
 * CheckUpdates is driven once per table row with the page held in memory, and again with a fake
 * HTTP client for the cases of no mod id and a failed fetch. FindLatestUpdate is called directly
 * on hand-built pages shared by several mod ids, and UpdateFromString resolves "id@version" text
 * through served documents and the page cache. Results carry both an update and an optional error,
 * so the tests check the two together. The last test pins down how the sentinel errors behave when
 * wrapped or copied by text.
 */
#include "update/selection.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "config/settings.hpp"
#include "moddb/address.hpp"
#include "moddb/page_cache.hpp"
#include "support/fake_http_client.hpp"
#include "support/services.hpp"
#include "support/temp_dir.hpp"

namespace tt::update {
namespace {

// Used both as the configured database address and to build the URLs that the fake client serves,
// so the two must stay equal or requests would miss their prepared answers.
constexpr const char* kBase = "http://moddb.test/";

// Builds a release whose link and file name are derived from its id and version, so a test can
// tell which release was picked. With id "orefinder" and "v3.1.0" the file is
// "orefinder_v3.1.0.zip"; with no id it is "_v3.1.0.zip". The link has no underscore.
moddb::Release Rel(const std::string& version, std::vector<std::string> tags = {}, const std::string& modID = "") {
  moddb::Release r;
  r.ModVersion = base::SemVer(version);
  for (auto& t : tags) r.Tags.emplace_back(t);
  r.ModIDStr = modID;
  r.Mainfile = "https://cdn.test/" + modID + version + ".zip";
  r.Filename = modID + "_" + version + ".zip";
  return r;
}

// Settings pointing at a per-test cache and the fake database.
class WithSettings : public ::testing::Test {
 protected:
  config::Settings Settings() const {
    config::Settings s = config::Defaults();
    s.ModDBBase = kBase;
    s.CacheDir = tmp_ / "cache";
    return s;
  }
  // GoogleTest builds a new fixture for each test, so cached pages do not carry over and request
  // counts start from nothing. As a member it outlives the locals of the test body, including
  // services that write to the cache.
  test::TempDir tmp_;
};

struct SelectCase {
  const char* name;
  const char* installed;
  bool allowPreReleaseSetting;
  std::vector<moddb::Release> releases;
  // Points at the sentinel itself, because matching goes by identity as well as by text.
  const Error* wantError;  // nullptr: an update
  // For a skipped release this is the version that was passed over, and for ErrNoUpdate it is
  // empty.
  const char* wantVersion;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SelectCase. Failures then show the row's name instead of raw bytes.
void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class SelectTest : public WithSettings, public ::testing::WithParamInterface<SelectCase> {};

// Through CheckUpdates with the page held in memory, so the pre-release
// switch from the installed version and the setting is covered too.
TEST_P(SelectTest, PicksFirstAcceptedRelease) {
  const SelectCase& c = GetParam();
  config::Settings s = Settings();
  s.AllowPreRelease = c.allowPreReleaseSetting;
  test::FakeHttpClient http;
  moddb::MemoryPageSource pages;
  moddb::ModPage page;
  page.Name = "Some Mod";
  page.Releases = c.releases;
  pages.Add("somemod", std::move(page));
  const Services services{.settings = s, .http = http, .pages = pages};
  installed::Manifest m;
  m.ModID = "somemod";
  m.Version = base::SemVer(c.installed);

  UpdateOutcome got = update::CheckUpdates(services, m);
  EXPECT_EQ(got.update.Name, "Some Mod");
  EXPECT_EQ(got.update.Version.Text(), c.wantVersion);
  if (c.wantError == nullptr) {
    // The streamed text is evaluated only when the check fails, which is when an error exists to
    // be dereferenced.
    EXPECT_FALSE(got.error.has_value()) << got.error->Text();
    std::string v = c.wantVersion;
    EXPECT_EQ(got.update.URL, "https://cdn.test/" + v + ".zip");
    EXPECT_EQ(got.update.Filename, "_" + v + ".zip");
  } else {
    ASSERT_TRUE(got.error.has_value());
    EXPECT_TRUE(Is(*got.error, *c.wantError)) << got.error->Text();
    // Equal text shows that selection results come back without the "Info.CheckUpdates: " prefix
    // that a fetch failure gets.
    EXPECT_EQ(got.error->Text(), c.wantError->Text());
    // A skipped release is reported by name and version only, so nothing downloadable is handed
    // out alongside an error.
    EXPECT_EQ(got.update.URL, "");
    EXPECT_EQ(got.update.Filename, "");
  }
}

// Tags a release with a pre-release game version alone; one stable tag beside it would make the
// release acceptable.
const std::vector<std::string> kPreGame = {"v1.21.0-pre.1"};

// Releases are taken in page order, not sorted by version. The first accepted one decides: with
// v0.9.0 before v1.5.0 and v1.0.0 installed, the answer is ErrNoUpdate. A newer accepted release
// hides earlier skips; otherwise the first skip is reported, even when it is lower than the
// installed version, as v0.5.0-rc.1 is. An installed version that does not parse ranks below
// v0.0.1. Row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, SelectTest,
    ::testing::Values(
        SelectCase{"pre_release_passed_over", "v1.0.0", false, {Rel("v1.1.0-rc.1"), Rel("v1.0.5")}, nullptr, "v1.0.5"},
        SelectCase{"pre_release_reported", "v1.0.0", false, {Rel("v1.1.0-rc.1"), Rel("v1.0.0")},
                   &ErrSkippedPreRelease, "v1.1.0-rc.1"},
        SelectCase{"lower_pre_release_still_reported", "v1.0.0", false, {Rel("v0.5.0-rc.1"), Rel("v1.0.0")},
                   &ErrSkippedPreRelease, "v0.5.0-rc.1"},
        SelectCase{"pre_release_game_only", "v1.0.0", false, {Rel("v1.1.0", kPreGame), Rel("v1.0.0")},
                   &ErrSkippedPreReleaseGame, "v1.1.0"},
        SelectCase{"one_stable_game_tag_is_enough", "v1.0.0", false, {Rel("v1.1.0", {"v1.21.0-pre.1", "v1.20.0"})},
                   nullptr, "v1.1.0"},
        SelectCase{"untagged_accepted", "v1.0.0", false, {Rel("v1.1.0")}, nullptr, "v1.1.0"},
        SelectCase{"first_skip_wins", "v1.0.0", false, {Rel("v1.2.0-rc.1"), Rel("v1.1.0", kPreGame), Rel("v1.0.0")},
                   &ErrSkippedPreRelease, "v1.2.0-rc.1"},
        SelectCase{"first_skip_wins_other_order", "v1.0.0", false,
                   {Rel("v1.1.0", kPreGame), Rel("v1.2.0-rc.1"), Rel("v0.1.0")}, &ErrSkippedPreReleaseGame, "v1.1.0"},
        SelectCase{"only_first_accepted_compared", "v1.0.0", false, {Rel("v0.9.0"), Rel("v1.5.0")}, &ErrNoUpdate, ""},
        SelectCase{"same_version_build_ignored", "v1.0.0", false, {Rel("v1.0.0+7")}, &ErrNoUpdate, ""},
        SelectCase{"no_releases", "v1.0.0", false, {}, &ErrNoUpdate, ""},
        SelectCase{"installed_pre_release_allows", "v1.0.0-rc.1", false, {Rel("v1.0.0-rc.2"), Rel("v0.9.0")}, nullptr,
                   "v1.0.0-rc.2"},
        SelectCase{"setting_allows_pre_release", "v1.0.0", true, {Rel("v1.1.0-rc.1"), Rel("v1.0.5")}, nullptr,
                   "v1.1.0-rc.1"},
        SelectCase{"setting_allows_pre_release_game", "v1.0.0", true, {Rel("v1.1.0", kPreGame)}, nullptr, "v1.1.0"},
        SelectCase{"allowed_first_release_not_newer", "v1.0.0", true, {Rel("v1.0.0-rc.1"), Rel("v2.0.0")},
                   &ErrNoUpdate, ""},
        SelectCase{"invalid_installed_version", "garbage", false, {Rel("v0.0.1")}, nullptr, "v0.0.1"}),
    [](const auto& test) { return std::string(test.param.name); });

// Releases of another mod id on the same page are never offered.
TEST(FindLatestUpdateTest, PageWithTwoModIDs) {
  moddb::ModPage page;
  page.Name = "Ore Finder Kit";
  page.Releases = {Rel("v1.1.0", {"v1.20.3"}, "orefinderlib"), Rel("v3.1.0", {"v1.20.3"}, "orefinder"),
                   Rel("v1.0.0", {"v1.20.0"}, "orefinderlib"), Rel("v3.0.0", {"v1.20.0"}, "orefinder")};
  // The ids are matched without regard to case. For "orefinder" at v3.0.0 the leading v1.1.0
  // belongs to orefinderlib and is ignored; if it counted, it would be the first accepted release
  // and, being lower, would end in no update.
  struct Case {
    const char* modID;
    const char* installed;
    const Error* wantError;
    const char* wantVersion;
    const char* wantFilename;
  } cases[] = {
      {"orefinder", "v3.0.0", nullptr, "v3.1.0", "orefinder_v3.1.0.zip"},
      {"OreFinder", "v3.0.0", nullptr, "v3.1.0", "orefinder_v3.1.0.zip"},
      {"orefinder", "v3.1.0", &ErrNoUpdate, "", ""},
      {"orefinderlib", "v1.0.0", nullptr, "v1.1.0", "orefinderlib_v1.1.0.zip"},
      // No release names this id (a lookup by number): the page is taken whole.
      {"41", "v0.1.0", nullptr, "v1.1.0", "orefinderlib_v1.1.0.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modID);
    installed::Manifest m;
    m.ModID = c.modID;
    m.Version = base::SemVer(c.installed);
    UpdateOutcome got = FindLatestUpdate(m.ModID, m.Version, page, false);
    EXPECT_EQ(got.update.Version.Text(), c.wantVersion);
    EXPECT_EQ(got.update.Filename, c.wantFilename);
    if (c.wantError == nullptr) {
      EXPECT_FALSE(got.error.has_value());
    } else {
      ASSERT_TRUE(got.error.has_value());
      EXPECT_TRUE(Is(*got.error, *c.wantError));
    }
  }

  // A release without a mod id is not taken for another mod's.
  page.Releases.insert(page.Releases.begin(), Rel("v3.2.0-rc.1", {}, "orefinderlib"));
  // Placed second, behind the other mod's pre-release and ahead of v3.1.0. Getting v3.2.0 without
  // an error shows that the first entry was ignored and the one without an id was accepted.
  page.Releases.insert(page.Releases.begin() + 1, Rel("v3.2.0", {}, ""));
  installed::Manifest m;
  m.ModID = "orefinder";
  m.Version = base::SemVer("v3.0.0");
  UpdateOutcome got = FindLatestUpdate(m.ModID, m.Version, page, false);
  EXPECT_FALSE(got.error.has_value());
  EXPECT_EQ(got.update.Version.Text(), "v3.2.0");
}

// The skipped pre-release of another mod id is not reported either.
TEST(FindLatestUpdateTest, OtherModIDDoesNotSetSkip) {
  moddb::ModPage page;
  // Were the ids not compared, v2.0.0-rc.1 would be remembered as skipped, and since v1.0.0 is not
  // newer than the installed version the result would be ErrSkippedPreRelease.
  page.Releases = {Rel("v2.0.0-rc.1", {}, "other"), Rel("v1.0.0", {}, "mine")};
  installed::Manifest m;
  m.ModID = "mine";
  m.Version = base::SemVer("v1.0.0");
  UpdateOutcome got = FindLatestUpdate(m.ModID, m.Version, page, false);
  ASSERT_TRUE(got.error.has_value());
  EXPECT_TRUE(Is(*got.error, ErrNoUpdate));
  EXPECT_EQ(got.update.Version.Text(), "");
}

using CheckUpdatesTest = WithSettings;

TEST_F(CheckUpdatesTest, NoModIDAsksNothing) {
  test::FakeHttpClient http;
  test::TestServices services(Settings(), &http);
  installed::Manifest m;
  m.Version = base::SemVer("v1.0.0");
  UpdateOutcome got = update::CheckUpdates(services, m);
  ASSERT_TRUE(got.error.has_value());
  EXPECT_TRUE(Is(*got.error, ErrNoModID));
  EXPECT_EQ(got.error->Text(), "no modid");
  // The missing id has to be noticed before any page is requested.
  EXPECT_TRUE(http.Requests().empty());
}

TEST_F(CheckUpdatesTest, FetchFailureWrapped) {
  test::FakeHttpClient http;
  test::TestServices services(Settings(), &http);
  Error down("connection refused");
  // Status 0 together with an error stands for a request that got no response at all.
  http.Serve(moddb::ModDocumentURL(kBase, "somemod").value(), {.status = 0, .body = "", .error = down});
  installed::Manifest m;
  m.ModID = "somemod";
  std::shared_ptr<const moddb::ModPage> page;
  UpdateOutcome got = update::CheckUpdates(services, m, &page);
  ASSERT_TRUE(got.error.has_value());
  EXPECT_EQ(got.error->Text(), "Info.CheckUpdates: connection refused");
  // The cause stays recognisable beneath the added prefix, although the response was given a copy
  // of it.
  EXPECT_TRUE(Is(*got.error, down));
  // The optional out parameter stays null when no page could be fetched.
  EXPECT_EQ(page, nullptr);
}

using UpdateFromStringTest = WithSettings;

TEST_F(UpdateFromStringTest, FindsPinnedRelease) {
  test::FakeHttpClient http;
  test::TestServices services(Settings(), &http);
  for (const char* id : {"betterbuckets", "orefinder", "orefinderlib"}) {
    // The string_view makes this a comparison of characters; two plain pointers would be compared
    // by address. Both orefinder ids get the same document under separate URLs, so each costs its
    // own request.
    const char* file = std::string_view(id) == "betterbuckets" ? "mod-by-modid.json" : "mod-two-modids.json";
    http.Serve(moddb::ModDocumentURL(kBase, id).value(),
               {.status = 200, .body = test::ReadFile(std::string(TT_TEST_DATA_DIR) + "/moddb/" + file), .error = std::nullopt});
  }
  Error refused("connection refused");
  http.Serve(moddb::ModDocumentURL(kBase, "down").value(), {.status = 0, .body = "", .error = refused});

  // Errors are compared as full text here to cover the prefix. A short version is completed, so
  // "1.1" finds v1.1.0, and build metadata is ignored, but a trailing space is rejected. When the
  // page loads and the release is missing, the page name is still filled in.
  struct Case {
    const char* text;
    const char* wantError;  // nullptr: found
    const char* wantName;
    const char* wantVersion;
    const char* wantFilename;
  } cases[] = {
      {"betterbuckets@1.1", nullptr, "Better Buckets", "v1.1.0", "BetterBuckets v1.1.0.zip"},
      {"betterbuckets@v1.2.0-rc.1+build.5", nullptr, "Better Buckets", "v1.2.0-rc.1", "betterbuckets_1.2.0-rc.1.zip"},
      {"betterbuckets@9.9.9", "UpdateFromString: no release found for betterbuckets", "Better Buckets", "", ""},
      {"orefinder@3.0.0", nullptr, "Ore Finder Kit", "v3.0.0", "orefinder_3.0.0.zip"},
      // orefinderlib has a 1.0.0 on the same page; it is not orefinder's.
      {"orefinder@1.0.0", "UpdateFromString: no release found for orefinder", "Ore Finder Kit", "", ""},
      {"orefinderlib@1.0.0", nullptr, "Ore Finder Kit", "v1.0.0", "orefinderlib_1.0.0.zip"},
      {"abc", "failed to parse info", "", "", ""},
      {"abc@x", "UpdateFromString: SemVer: 'x' is not a valid Semantic Version", "", "", ""},
      {"betterbuckets@1.1.0 ", "UpdateFromString: SemVer: '1.1.0 ' is not a valid Semantic Version", "", "", ""},
      {"down@1.0.0", "UpdateFromString: connection refused", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    UpdateOutcome got = UpdateFromString(services, c.text);
    // Cache writes finish in the background; waiting makes the next row for the same id find the
    // page stored, which the request count below relies on.
    services.WaitForCacheWrites();
    if (c.wantError == nullptr) {
      EXPECT_FALSE(got.error.has_value()) << got.error->Text();
    } else {
      // Stops the test here, since the next line dereferences the error.
      ASSERT_TRUE(got.error.has_value());
      EXPECT_EQ(got.error->Text(), c.wantError);
    }
    EXPECT_EQ(got.update.Name, c.wantName);
    EXPECT_EQ(got.update.Version.String(), c.wantVersion);
    EXPECT_EQ(got.update.Filename, c.wantFilename);
    EXPECT_EQ(got.update.URL.empty(), c.wantError != nullptr);
  }
  // The table compared only text, so these two calls check that the underlying errors survive the
  // wrapping. The second also asks for the failing page once more.
  EXPECT_TRUE(Is(*UpdateFromString(services, "abc@x").error, base::ErrInvalidSemVer));
  EXPECT_TRUE(Is(*UpdateFromString(services, "down@1.0.0").error, refused));
  // Pages came from the cache after the first ask.
  EXPECT_EQ(http.Requests().size(), 5u);
}

TEST(SentinelTest, DistinctAndKeptThroughWrapping) {
  const Error* all[] = {&ErrNoUpdate, &ErrNoModID, &ErrSkippedPreRelease, &ErrSkippedPreReleaseGame};
  for (const Error* a : all) {
    // Wrapped twice, so a match requires looking through more than one layer.
    Error wrapped = Error::Wrap("outer: ", Error::Wrap("Info.CheckUpdates: ", *a));
    for (const Error* b : all) EXPECT_EQ(Is(wrapped, *b), a == b) << a->Text() << " vs " << b->Text();
    // An error newly built from the same text is not the sentinel: identity counts, not wording.
    EXPECT_FALSE(Is(Error(a->Text()), *a));
  }
}

}  // namespace
}  // namespace tt::update
