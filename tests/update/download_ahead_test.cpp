// DownloadAhead against a local server: how many transfers run at once,
// what is left in the mods folder of the files nobody took, and following a
// feed of updates.

#include "update/download_ahead.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.hpp"
#include "support/local_server.hpp"
#include "platform/file.hpp"
#include "support/services.hpp"
#include "support/small_drive.hpp"
#include "support/temp_dir.hpp"

namespace tt::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DownloadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(mods_);
    config::Settings s = config::Defaults();
    s.ModPath = mods_;
    services_ = std::make_unique<test::TestServices>(s);
  }

  Update Release(int i) {
    Update u;
    u.Name = "M" + std::to_string(i);
    u.URL = server_.url("/files/m" + std::to_string(i) + ".zip");
    u.Filename = "m" + std::to_string(i) + ".bin";  // not a zip: no archive check
    return u;
  }

  // Every entry of the mods folder, hidden ones included.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(mods_)) names.insert(e.path().filename().string());
    return names;
  }

  test::TempDir tmp_;
  std::string mods_ = tmp_ / "Mods";
  std::unique_ptr<test::TestServices> services_;
  test::LocalServer server_;
};

TEST_F(DownloadAheadTest, NeverMoreThanTenAtOnce) {
  std::atomic<int> inFlight{0}, most{0};
  for (int i = 0; i < 25; ++i) {
    server_.Handle("/files/m" + std::to_string(i) + ".zip", [&, i](const httplib::Request&, httplib::Response& res) {
      const int now = ++inFlight;
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(30ms);
      --inFlight;
      res.set_content("file " + std::to_string(i), "application/octet-stream");
    });
  }
  DownloadAhead ahead(*services_);
  for (int i = 0; i < 25; ++i) ahead.Start(static_cast<std::size_t>(i), Release(i));
  for (int i = 0; i < 25; ++i) {
    auto fetched = ahead.Take(static_cast<std::size_t>(i), Release(i));
    ASSERT_TRUE(fetched) << fetched.error().Text();
    ASSERT_TRUE(fetched->PutInPlace());
  }
  EXPECT_LE(most.load(), 10);
  EXPECT_GE(most.load(), 3) << "downloads did not overlap";
  EXPECT_EQ(Entries().size(), 25u);
  EXPECT_EQ(test::ReadFile(mods_ + "/m24.bin"), "file 24");
}

TEST_F(DownloadAheadTest, FilesNobodyTookAreDeletedWithIt) {
  for (int i = 0; i < 3; ++i) server_.Serve("/files/m" + std::to_string(i) + ".zip", std::string(4096, 'x'));
  {
    DownloadAhead ahead(*services_);
    for (int i = 0; i < 3; ++i) ahead.Start(static_cast<std::size_t>(i), Release(i));
    auto first = ahead.Take(0, Release(0));
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->PutInPlace());
    // The others have finished (or are on their way) under hidden names.
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(Entries(), std::set<std::string>{"m0.bin"});
}

// A server that sends nothing for a long time does not hold up the end.
TEST_F(DownloadAheadTest, AStalledTransferIsGivenUpWithIt) {
  // Outlives the test body: the server's thread may still be in the handler.
  auto done = std::make_shared<std::atomic<bool>>(false);
  server_.Handle("/files/m0.zip", [done](const httplib::Request&, httplib::Response& res) {
    for (int i = 0; i < 1000 && !*done; ++i) std::this_thread::sleep_for(10ms);
    res.set_content("late", "application/octet-stream");
  });
  auto ahead = std::make_unique<DownloadAhead>(*services_);
  ahead->Start(0, Release(0));
  std::this_thread::sleep_for(100ms);
  const auto start = std::chrono::steady_clock::now();
  ahead.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  *done = true;
  EXPECT_EQ(Entries(), std::set<std::string>{});
}

// A drive with room for one new file at a time, as an update of three mods
// on a nearly full drive has: whatever was fetched ahead, the replacement in
// progress gets the room (the files waiting ahead give theirs up and come
// again at their turn), so every file that fits alone arrives, and only one
// too large for the drive fails, saying so.
TEST(DownloadAheadRoom, TheReplacementInProgressGetsTheRoom) {
  test::TempDir tmp;
  const std::string mods = tmp / "Mods";
  test::SmallDrive drive(mods, 4 << 20);
  if (!drive.skip().empty()) GTEST_SKIP() << drive.skip();
  for (int i = 0; i < 3; ++i) test::WriteFile(mods + "/old" + std::to_string(i) + ".bin", std::string(1 << 20, 'o'));
  config::Settings s = config::Defaults();
  s.ModPath = mods;
  test::TestServices services(s);
  test::LocalServer server;
  const std::string body(900 << 10, 'n');
  // One after the other, the first last: the second file takes the room,
  // the others find none and the first must have the second's.
  std::atomic<int> asked[4] = {};
  const int lateBy[4] = {300, 0, 150, 100};
  for (int i = 0; i < 4; ++i) {
    const std::string bytes = i == 3 ? std::string(3 << 20, 'b') : body;
    server.Handle("/files/m" + std::to_string(i) + ".bin",
                  [&, i, bytes](const httplib::Request&, httplib::Response& res) {
                    if (asked[i]++ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(lateBy[i]));
                    res.set_content(bytes, "application/octet-stream");
                  });
  }
  auto release = [&](int i) {
    Update u;
    u.Name = "M" + std::to_string(i);
    u.URL = server.url("/files/m" + std::to_string(i) + ".bin");
    u.Filename = "m" + std::to_string(i) + ".bin";
    return u;
  };

  DownloadAhead ahead(services);
  for (int i = 0; i < 4; ++i) ahead.Start(static_cast<std::size_t>(i), release(i));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto fetched = ahead.Take(static_cast<std::size_t>(i), release(i));
    ASSERT_TRUE(fetched) << fetched.error().Text();
    ASSERT_TRUE(fetched->PutInPlace());
    fs::remove(mods + "/old" + std::to_string(i) + ".bin");  // the old mod goes once the new is in place
    EXPECT_EQ(test::ReadFile(mods + "/m" + std::to_string(i) + ".bin"), body);
  }
  auto tooLarge = ahead.Take(3, release(3));
  ASSERT_FALSE(tooLarge);
  EXPECT_TRUE(Is(tooLarge.error(), platform::ErrNoSpace)) << tooLarge.error().Text();
  EXPECT_TRUE(tooLarge.error().Text().ends_with(": No space left on device")) << tooLarge.error().Text();
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(mods)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"m0.bin", "m1.bin", "m2.bin"}));
}

// Updates that the test makes known one position at a time.
class GatedFeed final : public UpdateFeed {
 public:
  explicit GatedFeed(std::vector<std::optional<Update>> updates) : updates_(std::move(updates)) {}
  std::size_t Count() const override { return updates_.size(); }
  const Update* UpdateAt(std::size_t i) override {
    std::unique_lock lock(mutex_);
    known_changed_.wait(lock, [&] { return known_ > i; });
    return updates_[i] ? &*updates_[i] : nullptr;
  }
  void Know(std::size_t n) {
    {
      std::lock_guard lock(mutex_);
      known_ = n;
    }
    known_changed_.notify_all();
  }

 private:
  const std::vector<std::optional<Update>> updates_;
  std::mutex mutex_;
  std::condition_variable known_changed_;
  std::size_t known_ = 0;  // guarded by mutex_
};

// Followed from the third position, as the walk reaches each: every later
// update is downloaded once, though the walk takes each as soon as it is
// known (the follower may not have got to it yet), and nothing before the
// start is fetched ahead.
TEST_F(DownloadAheadTest, FollowsAFeedFromItsStartDownloadingEachUpdateOnce) {
  std::vector<std::optional<Update>> updates;
  for (int i = 0; i < 40; ++i) {
    server_.Serve("/files/m" + std::to_string(i) + ".zip", "file " + std::to_string(i));
    if (i % 4 == 3) {
      updates.emplace_back(std::nullopt);
    } else {
      updates.emplace_back(Release(i));
    }
  }
  GatedFeed feed(updates);
  {
    DownloadAhead ahead(*services_);
    ahead.Follow(feed, 2);
    for (std::size_t k = 0; k < updates.size(); ++k) {
      feed.Know(k + 1);
      if (!updates[k] || k < 2) continue;
      auto fetched = ahead.Take(k, *updates[k]);
      ASSERT_TRUE(fetched) << fetched.error().Text();
      ASSERT_TRUE(fetched->PutInPlace());
    }
  }
  std::map<std::string, int> asked;
  for (const auto& r : server_.requests()) ++asked[r.path];
  std::map<std::string, int> want;
  for (std::size_t k = 2; k < updates.size(); ++k) {
    if (updates[k]) want["/files/m" + std::to_string(k) + ".zip"] = 1;
  }
  EXPECT_EQ(asked, want);
  EXPECT_EQ(Entries().size(), want.size());
}

}  // namespace
}  // namespace tt::update
