// The one place where check outcomes become verdicts, over pages held in
// memory: the walk order, each verdict, which pages are asked for, and the
// check ahead of a walk that stops early.

#include "update/check.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "moddb/page_source.hpp"
#include "support/fake_http_client.hpp"

namespace tt::update {
namespace {

using namespace std::chrono_literals;

moddb::Release Rel(const std::string& version, std::vector<std::string> tags = {"v1.20.0"}) {
  moddb::Release r;
  r.ModVersion = base::SemVer(version);
  for (auto& t : tags) r.Tags.emplace_back(t);
  r.Mainfile = "https://cdn.test/" + version + ".zip";
  r.Filename = version + ".zip";
  return r;
}

moddb::ModPage Page(std::vector<moddb::Release> releases) {
  moddb::ModPage p;
  p.Name = "N";
  p.UrlAlias = "n";
  p.Releases = std::move(releases);
  return p;
}

// Counts the asks, so that a test sees which pages the walk wanted.
class CountingSource final : public moddb::PageSource {
 public:
  explicit CountingSource(moddb::MemoryPageSource& inner) : inner_(inner) {}
  Result<std::shared_ptr<const moddb::ModPage>> Fetch(std::string_view modID) override {
    ++asks_;
    return inner_.Fetch(modID);
  }
  int Asks() const { return asks_; }

 private:
  moddb::MemoryPageSource& inner_;
  std::atomic<int> asks_{0};
};

TEST(CheckEach, OneVerdictPerModInWalkOrder) {
  moddb::MemoryPageSource memory;
  memory.Add("new", Page({Rel("v1.1.0")}));
  memory.Add("same", Page({Rel("v1.0.0")}));
  memory.Add("pre", Page({Rel("v1.1.0-rc.1"), Rel("v1.0.0")}));
  memory.Add("pregame", Page({Rel("v2.0.0", {"v1.21.0-rc.1"})}));
  memory.Add("ignored", Page({Rel("v9.0.0")}));
  CountingSource pages(memory);
  test::FakeHttpClient http;
  config::Settings settings = config::Defaults();
  settings.IgnoredMods = {"ignored"};
  const Services services{.settings = settings, .http = http, .pages = pages};

  struct Want {
    const char* modID;
    Verdict verdict;
  } wants[] = {
      {"new", Verdict::update},
      {"ignored", Verdict::ignored},
      {"same", Verdict::up_to_date},
      {"broken", Verdict::unreadable},
      {"pre", Verdict::pre_release},
      {"pregame", Verdict::pre_release_game},
      {"unknown", Verdict::failed},
      {"", Verdict::failed},  // no mod id: nothing to ask
  };
  std::vector<std::unique_ptr<installed::Manifest>> mods;
  for (const Want& w : wants) {
    auto m = std::make_unique<installed::Manifest>();
    m->ModID = w.modID;
    m->Version = base::SemVer("v1.0.0");
    if (std::string(w.modID) == "broken") m->Error = Error("zip: not a valid zip file");
    mods.push_back(std::move(m));
  }

  std::size_t k = 0;
  CheckEach(services, mods, [&](const Checked& c) {
    ASSERT_LT(k, std::size(wants));
    SCOPED_TRACE(wants[k].modID);
    EXPECT_EQ(&c.mod, mods[k].get());
    EXPECT_EQ(c.index, k);
    EXPECT_EQ(c.verdict, wants[k].verdict);
    EXPECT_EQ(c.outcome.error.has_value(), c.verdict == Verdict::up_to_date || c.verdict == Verdict::pre_release ||
                                               c.verdict == Verdict::pre_release_game || c.verdict == Verdict::failed);
    // A page for each mod asked for and found, and only for those.
    const bool found = k == 0 || k == 2 || k == 4 || k == 5;
    EXPECT_EQ(c.page != nullptr, found);
    if (found) {
      // Only the head of the page is kept: what the modes still show.
      EXPECT_EQ(c.page->Name, "N");
      EXPECT_EQ(c.page->UrlAlias, "n");
      EXPECT_TRUE(c.page->Releases.empty());
    }
    if (k == 6) {
      EXPECT_TRUE(Is(*c.outcome.error, moddb::ErrNoPage)) << c.outcome.error->Text();
    }
    ++k;
  });
  EXPECT_EQ(k, std::size(wants));
  // new, same, pre, pregame, unknown: each once; the ignored one never.
  EXPECT_EQ(pages.Asks(), 5);
  EXPECT_TRUE(http.Requests().empty());
}

// A source that answers after a delay, counting the asks.
class SlowSource final : public moddb::PageSource {
 public:
  Result<std::shared_ptr<const moddb::ModPage>> Fetch(std::string_view) override {
    ++asks_;
    std::this_thread::sleep_for(100ms);
    return std::make_shared<const moddb::ModPage>(Page({Rel("v1.1.0")}));
  }
  int Asks() const { return asks_; }

 private:
  std::atomic<int> asks_{0};
};

// The check runs ahead of the walk, and as a feed it gives the updates
// only; a walk that leaves early neither waits for the pages nobody will
// read nor leaves threads reading manifests that are about to be freed.
TEST(CheckAhead, RunsAheadAndSkipsWhatIsNotStartedWhenItEnds) {
  SlowSource pages;
  test::FakeHttpClient http;
  config::Settings settings = config::Defaults();
  settings.IgnoredMods = {"m1"};
  const Services services{.settings = settings, .http = http, .pages = pages};
  auto mods = std::make_unique<std::vector<std::unique_ptr<installed::Manifest>>>();
  for (int i = 0; i < 100; ++i) {
    mods->push_back(std::make_unique<installed::Manifest>());
    mods->back()->ModID = "m";
    mods->back()->ModID += std::to_string(i);
    mods->back()->Version = base::SemVer("v1.0.0");
  }
  const auto start = std::chrono::steady_clock::now();
  {
    CheckAhead checks(services, *mods);
    EXPECT_EQ(checks.Wanted(), 99u);
    EXPECT_FALSE(checks.Checks(1));
    // The first page costs one delay, and the next nine came with it.
    ASSERT_NE(checks.UpdateAt(0), nullptr);
    EXPECT_EQ(checks.UpdateAt(0)->Version.String(), "v1.1.0");
    EXPECT_EQ(checks.UpdateAt(1), nullptr) << "ignored";
    for (std::size_t i = 2; i < 10; ++i) EXPECT_EQ(checks.Wait(i).verdict, Verdict::update);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
    EXPECT_GE(checks.Fetched(), 9u);
  }
  mods.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_LT(pages.Asks(), 40);
}

}  // namespace
}  // namespace tt::update

namespace tt::update {
namespace {

// A hold decides before the release rules: at the installed version nothing
// is asked; at another version exactly that release is offered, though it is
// older, a pre-release and made for another game; a version the database
// lacks fails that mod alone. -x still wins.
TEST(CheckEach, AHoldIsKeptOrBroughtBack) {
  moddb::MemoryPageSource memory;
  memory.Add("kept", Page({Rel("v2.0.0")}));
  memory.Add("back", Page({Rel("v2.0.0"), Rel("v1.9.0-rc.1", {"v1.19.0"}), Rel("v1.8.0")}));
  memory.Add("gone", Page({Rel("v2.0.0")}));
  memory.Add("ignored", Page({Rel("v2.0.0")}));
  memory.Add("free", Page({Rel("v2.0.0")}));
  CountingSource pages(memory);
  test::FakeHttpClient http;
  config::Settings settings = config::Defaults();
  settings.GameVersion = "v1.20.0";
  settings.IgnoredMods = {"ignored"};
  settings.Holds = {{"KEPT", base::SemVer("v1.0.0")},
                    {"back", base::SemVer("v1.9.0-rc.1")},
                    {"gone", base::SemVer("v1.5.0")},
                    {"ignored", base::SemVer("v1.0.0")}};
  const Services services{.settings = settings, .http = http, .pages = pages};
  std::vector<std::unique_ptr<installed::Manifest>> mods;
  for (const char* id : {"kept", "back", "gone", "ignored", "free"}) {
    mods.push_back(std::make_unique<installed::Manifest>());
    mods.back()->ModID = id;
    mods.back()->Version = base::SemVer("v1.0.0");
  }
  std::vector<Checked> seen;
  CheckEach(services, mods, [&](const Checked& c) { seen.push_back(c); });
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].verdict, Verdict::held);
  EXPECT_EQ(seen[0].hold, &settings.Holds[0]);
  EXPECT_EQ(seen[0].page, nullptr) << "a mod held where it is is not asked for";
  EXPECT_EQ(seen[1].verdict, Verdict::update);
  EXPECT_EQ(seen[1].outcome.update.Version.String(), "v1.9.0-rc.1");
  EXPECT_EQ(seen[1].outcome.update.URL, "https://cdn.test/v1.9.0-rc.1.zip");
  EXPECT_EQ(seen[1].hold, &settings.Holds[1]);
  EXPECT_EQ(seen[2].verdict, Verdict::failed);
  EXPECT_EQ(seen[2].outcome.error->Text(), "held version v1.5.0 not found in the mod database");
  EXPECT_EQ(seen[3].verdict, Verdict::ignored);
  EXPECT_EQ(seen[4].verdict, Verdict::update);
  EXPECT_EQ(seen[4].hold, nullptr);
  EXPECT_EQ(pages.Asks(), 3);
}

}  // namespace
}  // namespace tt::update
