/*
 * Runs List and ListJson in-process over a temporary mods folder and compares their whole output.
 * Pages come from a fake client or from files written into the cache folder beforehand. Run builds
 * new services on each call but reuses the fixture's folders and client, so mods and pages must be
 * set up first and the recorded requests add up across calls. The client also delays requests and
 * tracks how many overlap, which lets a test check the limit on parallel fetches.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "config/settings.hpp"
#include "moddb/page_cache.hpp"
#include "modes/listing.hpp"
#include "net/http_client.hpp"
#include "support/fake_http_client.hpp"
#include "support/services.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace tt::modes {
namespace {

const std::string kSep = std::string(80, '=') + "\n";

test::FakeHttpClient::Response Body(std::string body) {
  test::FakeHttpClient::Response r;
  r.body = std::move(body);
  return r;
}

// Holds each request a moment and remembers how many were in flight at once.
class SlowFakeClient : public test::FakeHttpClient {
 public:
  Result<net::HttpHead> Get(const std::string& url, net::HttpBodySink& sink) override {
    int now = ++in_flight_;
    // Raises the maximum without a lock. A failed exchange reloads seen: with now 5 and seen 3, if
    // another thread has stored 6 meanwhile, seen becomes 6 and the loop ends without lowering it.
    for (int seen = max_; now > seen && !max_.compare_exchange_weak(seen, now);) {
    }
    // The pause makes parallel requests overlap; answered at once, they might never be seen in
    // flight together.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto head = FakeHttpClient::Get(url, sink);
    --in_flight_;
    return head;
  }
  int MaxInFlight() const { return max_; }

 private:
  std::atomic<int> in_flight_{0};
  std::atomic<int> max_{0};
};

class ListingTest : public ::testing::Test {
 protected:
  config::Settings Settings() const {
    auto s = config::Defaults();
    s.ModPath = dir_ / "Mods";
    s.CacheDir = dir_ / "cache";
    s.ModDBBase = "https://db.test/";
    return s;
  }

  void AddFolderMod(const std::string& entry, const std::string& modinfo) {
    test::WriteFile(dir_ / ("Mods/" + entry + "/modinfo.json"), modinfo);
  }
  std::string Run() {
    test::TestServices services(Settings(), &client_);
    std::ostringstream out;
    List(services, out);
    return out.str();
  }

  test::TempDir dir_;
  SlowFakeClient client_;
};

TEST_F(ListingTest, FetchesEveryPageTenAtATimeThenPrintsInDiscoveryOrder) {
  std::string expected = kSep;
  for (int i = 0; i < 25; ++i) {
    std::string n = std::to_string(i);
    // Zero padding makes name order equal number order; without it m10 would sort before m2 and
    // the expected text would not match.
    std::string id = (i < 10 ? "m0" : "m") + n;
    AddFolderMod(id, R"({"modid": ")" + id + R"(", "name": "N)" + id + R"(", "version": "1.0.)" + n + R"("})");
    // m07's page can't be fetched: its block still comes, with an empty URL.
    if (i != 7) {
      // The page's name differs from the manifest's, so the expected Name line shows that the
      // manifest is the source.
      client_.Serve("https://db.test/api/mod/" + id,
                    Body(R"({"mod": {"name": "x", "urlalias": ")" + id + R"(-page"}, "statuscode": "200"})"));
    }
    expected += "Name:\t\tN" + id + "\nModID:\t\t" + id + "\nVersion:\tv1.0." + n +
                "\nAuthors:\t\nDescription:\t\nURL:\t\t" + (i == 7 ? "" : "https://db.test/" + id + "-page") + "\n" +
                kSep;
  }

  EXPECT_EQ(Run(), expected);
  // One request for each mod, the failing m07 included, so a failed fetch is not tried again.
  EXPECT_EQ(client_.Requests().size(), 25u);
  // Only the upper bound is strict, since how close a run gets to ten depends on thread timing.
  EXPECT_LE(client_.MaxInFlight(), 10);
  EXPECT_GT(client_.MaxInFlight(), 1) << "pages were fetched one after another";
}

TEST_F(ListingTest, FreshCacheMakesNoRequest) {
  AddFolderMod("foo", R"({"modid": "foo", "name": "Foo", "version": "2.0.0", "dependencies": {"game": ""}})");
  // The cached page is stored under the mod id. With a null urlalias the link is built from
  // assetid, giving show/mod/77.
  test::WriteFile(dir_ / "cache/foo.json", R"({"mod": {"assetid": 77, "urlalias": null}, "statuscode": "200"})");

  EXPECT_EQ(Run(), kSep +
                       "Name:\t\tFoo\nModID:\t\tfoo\nVersion:\tv2.0.0\nGame Version:\tany\nAuthors:\t\n"
                       "Description:\t\nURL:\t\thttps://db.test/show/mod/77\n" +
                       kSep);
  EXPECT_TRUE(client_.Requests().empty());
}

// Beyond the kept budget each block reads its mod again: the blocks are the
// same as with every text kept, broken manifests and archives included.
TEST_F(ListingTest, BlocksAreTheSameWhateverTheKeptTextsBudget) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::string(TT_TEST_DATA_DIR) + "/modinfo")) {
    if (e.path().extension() != ".json") continue;
    const std::string entry = e.path().stem().string();
    // Alternates folders and zips so that both ways of reading a manifest again are covered.
    if (n++ % 2 == 0) {
      AddFolderMod(entry, test::ReadFile(e.path().string()));
    } else {
      test::WriteZip(dir_ / ("Mods/" + entry + ".zip"), {{"modinfo.json", test::ReadFile(e.path().string())}});
    }
  }
  ASSERT_GE(n, 200);
  // Makes sure that 4096 really splits the mods: some lose their texts and some keep them, so the
  // comparison below covers both paths.
  auto slim = installed::ManifestsFromPath(dir_ / "Mods", {.KeptTexts = 4096});
  ASSERT_TRUE(slim.has_value());
  std::size_t leftOut = 0;
  for (const auto& m : *slim) leftOut += m->TextsLeftOut ? 1 : 0;
  ASSERT_GT(leftOut, 100u) << "the budget left nothing out: the test would show nothing";
  ASSERT_LT(leftOut, slim->size());

  auto run = [&](const installed::DiscoveryLimits& limits) {
    test::FakeHttpClient client;  // no page: every URL stays empty
    test::TestServices services(Settings(), &client);
    std::ostringstream out;
    List(services, out, limits);
    return out.str();
  };
  // This run keeps every text and is the reference for the two below; a budget of 0 is the other
  // extreme, tried with Decoding at 1.
  const std::string everything = run({.KeptTexts = SIZE_MAX});
  EXPECT_NE(everything.find("Description:\t"), std::string::npos);
  EXPECT_EQ(run({.KeptTexts = 4096}), everything);
  EXPECT_EQ(run({.Decoding = 1, .KeptTexts = 0}), everything);

  // And so is the JSON form.
  auto json = [&](const installed::DiscoveryLimits& limits) {
    test::FakeHttpClient client;
    test::TestServices services(Settings(), &client);
    std::ostringstream out, err;
    EXPECT_EQ(ListJson(services, out, err, limits), 0);
    EXPECT_EQ(err.str(), "");
    return out.str();
  };
  const std::string all = json({.KeptTexts = SIZE_MAX});
  EXPECT_NE(all.find("\"description\": \""), std::string::npos);
  EXPECT_EQ(json({.KeptTexts = 4096}), all);
  EXPECT_EQ(json({.Decoding = 1, .KeptTexts = 0}), all);
}

TEST_F(ListingTest, MissingOrEmptyModsFolder) {
  EXPECT_EQ(Run(), "open " + (dir_ / "Mods") + ": No such file or directory\n");

  std::filesystem::create_directories(dir_ / "Mods");
  EXPECT_EQ(Run(), "No Mods found\n");
  // The client is shared by both runs, so this covers the missing folder as well as the empty one.
  EXPECT_TRUE(client_.Requests().empty());
}

}  // namespace
}  // namespace tt::modes
