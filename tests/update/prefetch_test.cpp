// PagePrefetcher against a local server: what it fetches, in which order,
// that a failure is kept for the later check, and that it stops cleanly.

#include "update/prefetch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "moddb/page_cache.hpp"
#include "update/selection.hpp"
#include "support/local_server.hpp"
#include "support/services.hpp"
#include "support/temp_dir.hpp"

namespace tt::update {
namespace {

using namespace std::chrono_literals;

const char* const kPage = R"({"statuscode": "200", "mod": {"name": "X", "urlalias": "x", "releases": []}})";

class Prefetch : public ::testing::Test {
 protected:
  config::Settings Settings() const {
    auto s = config::Defaults();
    s.ModDBBase = server_.base_url();
    s.CacheDir = dir_ / "cache";
    return s;
  }

  std::vector<std::unique_ptr<installed::Manifest>> mods(int n) {
    std::vector<std::unique_ptr<installed::Manifest>> out;
    for (int i = 0; i < n; ++i) {
      auto m = std::make_unique<installed::Manifest>();
      char id[16];
      std::snprintf(id, sizeof id, "m%d", i);
      m->ModID = id;
      m->Name = m->ModID;
      server_.Serve("/api/mod/" + m->ModID, kPage, 200, "application/json");
      out.push_back(std::move(m));
    }
    return out;
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.push_back(r.path);
    return out;
  }

  test::TempDir dir_;
  test::LocalServer server_;
  test::TestServices services_{Settings()};
  moddb::PageSource& pages_ = static_cast<const Services&>(services_).pages;
};

TEST_F(Prefetch, FetchesOnlyWantedPagesInOrderAndKeepsAFailureForTheCheck) {
  auto list = mods(4);
  server_.Serve("/api/mod/m2", "<html>down</html>", 500, "text/html");
  {
    PagePrefetcher prefetch(pages_, list, [](const installed::Manifest& m) { return m.ModID != "m1"; }, 1);
    for (const auto& m : list) prefetch.WaitFor(*m);
    EXPECT_NE(list[0]->Page, nullptr);
    EXPECT_EQ(list[1]->Page, nullptr) << "not wanted, not fetched";
    ASSERT_TRUE(list[2]->PageError.has_value());
  }
  // One slot: the requests arrive in the order of the list.
  EXPECT_EQ(paths(), (std::vector<std::string>{"/api/mod/m0", "/api/mod/m2", "/api/mod/m3"}));

  update::UpdateOutcome failed = update::CheckUpdates(services_, *list[2]);
  ASSERT_TRUE(failed.error.has_value());
  EXPECT_EQ(failed.error->Text(), "Info.CheckUpdates: " + list[2]->PageError->Text());
  EXPECT_FALSE(FetchPage(pages_, *list[2]).has_value());
  EXPECT_EQ(server_.requests().size(), 3u) << "a failed fetch is never repeated";
}

// Leaving early must not wait for pages nobody will read, nor leave threads
// writing into manifests that are about to be freed.
TEST_F(Prefetch, DestructorSkipsFetchesNotStartedYet) {
  auto list = mods(30);
  server_.SetDelay(200ms);
  auto start = std::chrono::steady_clock::now();
  {
    PagePrefetcher prefetch(pages_, list, [](const installed::Manifest&) { return true; }, 2);
    prefetch.WaitFor(*list[0]);
  }
  list.clear();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_LT(server_.requests().size(), 10u);
}

}  // namespace
}  // namespace tt::update
