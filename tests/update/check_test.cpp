// The one place where check outcomes become verdicts, over pages held in
// memory: the walk order, each verdict, and which pages are asked for.

#include "update/check.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "moddb/page_source.hpp"
#include "support/fake_http_client.hpp"

namespace tt::update {
namespace {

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
    EXPECT_EQ(c.verdict, wants[k].verdict);
    EXPECT_EQ(c.outcome.error.has_value(), c.verdict == Verdict::up_to_date || c.verdict == Verdict::pre_release ||
                                               c.verdict == Verdict::pre_release_game || c.verdict == Verdict::failed);
    ++k;
  });
  EXPECT_EQ(k, std::size(wants));
  EXPECT_EQ(mods[0]->Page->Name, "N");
  // A checked mod keeps only the head of its page: what the modes still show.
  for (const auto& m : mods) {
    if (!m->Page) continue;
    EXPECT_TRUE(m->Page->Releases.empty()) << m->ModID;
    EXPECT_EQ(m->Page->UrlAlias, "n");
  }
  EXPECT_TRUE(Is(mods[6]->PageError.value(), moddb::ErrNoPage));
  EXPECT_EQ(mods[1]->Page, nullptr) << "an ignored mod is not asked for";
  // new, same, pre, pregame, unknown: each once, though prefetch and check both want it.
  EXPECT_EQ(pages.Asks(), 5);
  EXPECT_TRUE(http.Requests().empty());
}

// Started at the third mod: every later update, and only those, reaches the
// lookahead once, before the walk's own turn for it; the mods already
// checked by then go over at once.
TEST(CheckEach, ALookaheadLearnsEachLaterUpdateBeforeItsTurn) {
  moddb::MemoryPageSource memory;
  const std::vector<std::string> ids = {"u0", "same1", "u2", "u3", "same4", "u5", "u6"};
  for (const std::string& id : ids) memory.Add(id, Page({Rel(id.starts_with("u") ? "v1.1.0" : "v1.0.0")}));
  test::FakeHttpClient http;
  const config::Settings settings = config::Defaults();
  const Services services{.settings = settings, .http = http, .pages = memory};
  std::vector<std::unique_ptr<installed::Manifest>> mods;
  for (const std::string& id : ids) {
    mods.push_back(std::make_unique<installed::Manifest>());
    mods.back()->ModID = id;
    mods.back()->Version = base::SemVer("v1.0.0");
  }

  std::mutex mutex;
  std::map<std::size_t, int> taken;     // index -> times handed over
  std::vector<std::size_t> lateTurns;   // walk turns of mods not handed over first
  Lookahead ahead;
  CheckEach(services, mods, [&](const Checked& c) {
    {
      std::lock_guard lock(mutex);
      if (c.index > 2 && c.verdict == Verdict::update && !taken.contains(c.index)) lateTurns.push_back(c.index);
    }
    if (c.index != 2) return;
    ahead.Start([&](const Checked& later) {
      std::lock_guard lock(mutex);
      EXPECT_EQ(later.verdict, Verdict::update);
      EXPECT_EQ(later.outcome.update.Version.String(), "v1.1.0");
      EXPECT_EQ(&later.mod, mods[later.index].get());
      ++taken[later.index];
    });
  }, CheckCounter::never, &ahead);
  EXPECT_EQ(taken, (std::map<std::size_t, int>{{3, 1}, {5, 1}, {6, 1}}));
  EXPECT_TRUE(lateTurns.empty());
}

}  // namespace
}  // namespace tt::update
