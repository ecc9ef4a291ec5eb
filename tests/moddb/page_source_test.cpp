/*
 * Tests the fetching of mod pages together with the cache folder behind it. FetchTest runs the
 * page source over a fake client that records requests, so a test can tell a cached page from a
 * fetched one by counting them; RealServerTest runs it over real HTTP against a local server.
 * Cache files are written in the background, so a test has to wait for the writes before it looks
 * at the folder or counts on the cache. The remaining tests drive the cache writer and the page
 * address directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "installed/manifest.hpp"
#include "update/selection.hpp"
#include "moddb/address.hpp"
#include "moddb/cache_writer.hpp"
#include "moddb/page_cache.hpp"
#include "base/bounded_pool.hpp"
#include "net/http_client.hpp"
#include "platform/paths.hpp"
#include "support/fake_http_client.hpp"
#include "support/local_server.hpp"
#include "support/services.hpp"
#include "support/temp_dir.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace tt::moddb {
namespace {

constexpr const char* kBase = "http://moddb.test/";

// The name goes into the JSON as it is, so it must not contain quotes, backslashes or control
// characters.
std::string Doc(const std::string& name) {
  return R"({"mod":{"name":")" + name + R"(","assetid":7,"releases":[]},"statuscode":"200"})";
}

// A folder that does not exist gives an empty list: with the error code passed, the iterator does
// not throw and equals the end. Sorting is needed because the order of a directory listing is
// unspecified.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Gives each test its own temporary folder, fake client and set of services. The cache folder's
// path is two levels deep, so tests can also see what happens to its parent.
class FetchTest : public ::testing::Test {
 protected:
  void SetUp() override { Apply(false); }
  // Builds the services anew from the present cacheDir_, so a test that changes the folder must
  // call this again. The reset comes first because a plain assignment would create the new
  // services while the old ones still exist.
  void Apply(bool forceRefresh) {
    config::Settings s = config::Defaults();
    s.ModDBBase = kBase;
    s.CacheDir = cacheDir_;
    s.ForceRefresh = forceRefresh;
    services_.reset();
    services_ = std::make_unique<test::TestServices>(s, &http_);
  }
  // Ask for this again after Apply instead of keeping the reference, since Apply replaces the
  // services it was taken from.
  PageSource& Pages() const { return static_cast<const update::Services&>(*services_).pages; }
  // Serves Doc(name) for `id` and returns the address.
  std::string ServeDoc(const std::string& id, const std::string& name) {
    std::string url = ModDocumentURL(kBase, id).value();
    http_.Serve(url, {.status = 200, .body = Doc(name), .error = std::nullopt});
    return url;
  }
  // Waits for the cache writes too, so that the caller can look at files or fetch again at once. A
  // test that calls Pages().Fetch itself has to do its own waiting.
  Result<std::shared_ptr<const ModPage>> Fetch(const std::string& id) {
    auto page = Pages().Fetch(id);
    services_->WaitForCacheWrites();
    return page;
  }
  // Moves the file's modification time back, which is what the cache judges freshness by. Writing
  // the file again would undo it.
  void Age(const std::string& path, std::chrono::seconds age) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
  }

  // The order of these members matters. The cache path is made from tmp_, and the services keep a
  // pointer to http_; being declared last, they are destroyed first, while client and folder still
  // exist.
  test::TempDir tmp_;
  std::string cacheDir_ = tmp_ / "nested/Tanglethorne";
  test::FakeHttpClient http_;
  std::unique_ptr<test::TestServices> services_;
};

TEST_F(FetchTest, FetchesOnceAndCachesBody) {
  std::string url = ServeDoc("mymod", "My Mod");
  auto first = Pages().Fetch("mymod");
  ASSERT_TRUE(first.has_value()) << first.error().Text();
  EXPECT_EQ((*first)->Name, "My Mod");
  // The page is handed out before its file is sure to be there, so the checks on the folder come
  // after this wait.
  services_->WaitForCacheWrites();
  std::string cacheFile = platform::JoinPath(cacheDir_, "mymod.json");
  // The cache keeps the answer's bytes as they came, not a text made from the decoded page.
  EXPECT_EQ(test::ReadFile(cacheFile), Doc("My Mod"));
#ifndef _WIN32
  // This is mode 0644. The folder below is stricter: 0700 for the cache folder itself, and 0755
  // for the parent that was created on the way.
  EXPECT_EQ(fs::status(cacheFile).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
#endif
  // A single name also shows that no temporary file was left beside the page.
  EXPECT_EQ(FilesIn(cacheDir_), std::vector<std::string>{"mymod.json"});
#ifndef _WIN32
  EXPECT_EQ(fs::status(cacheDir_).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(tmp_ / "nested").permissions() & fs::perms::all, fs::perms(0755));
#endif
  EXPECT_EQ(http_.Requests(), std::vector<std::string>{url});
}

// The cached and the served page have different names, so the name tells where a page came from.
// At 14 minutes (840 s) the file is used and nothing is requested; at 16 minutes it is too old;
// with forceRefresh even a new file is passed over.
TEST_F(FetchTest, CacheFreshFor15Minutes) {
  std::string url = ServeDoc("mymod", "Fresh");
  std::string cacheFile = platform::JoinPath(cacheDir_, "mymod.json");
  struct Case {
    std::chrono::seconds age;
    bool forceRefresh;
    const char* wantName;
    std::size_t wantRequests;
  } cases[] = {
      {14min, false, "Cached", 0},
      {16min, false, "Fresh", 1},
      {0min, true, "Fresh", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.age.count()) + "s, force " + std::to_string(c.forceRefresh));
    http_.ClearRequests();
    ServeDoc("mymod", "Fresh");
    Apply(c.forceRefresh);
    test::WriteFile(cacheFile, Doc("Cached"));
    // Has to follow the write, which sets the modification time to now.
    Age(cacheFile, c.age);
    auto page = Fetch("mymod");
    ASSERT_TRUE(page.has_value()) << page.error().Text();
    EXPECT_EQ((*page)->Name, c.wantName);
    EXPECT_EQ(http_.Requests().size(), c.wantRequests);
    // A fetched page always rewrites the cache.
    EXPECT_EQ(test::ReadFile(cacheFile), Doc(c.wantName));
  }
}

TEST_F(FetchTest, ReadCacheBoundaryAndBadFiles) {
  std::string path = platform::JoinPath(cacheDir_, "x.json");
  test::WriteFile(path, Doc("X"));
  fs::file_time_type mtime = fs::last_write_time(path);
  // The present time is passed in relative to the file's own, so the limit can be tested to the
  // second without waiting: 900 s is still fresh, 901 s is not.
  EXPECT_TRUE(ReadCache(path, mtime + 900s).has_value());
  EXPECT_FALSE(ReadCache(path, mtime + 901s).has_value());
  EXPECT_FALSE(ReadCache(path, mtime - 1s).has_value());  // dated in the future

  EXPECT_FALSE(ReadCache(platform::JoinPath(cacheDir_, "missing.json")).has_value());
  // The first 20 characters are {"mod":{"name":"X"," and so end just inside the next member's
  // name.
  test::WriteFile(path, Doc("X").substr(0, 20));  // torn
  EXPECT_FALSE(ReadCache(path).has_value());
  test::WriteFile(path, R"({"statuscode":"404"})");  // an error document is served too
  auto doc = ReadCache(path);
  ASSERT_TRUE(doc.has_value());
  EXPECT_TRUE(doc->Releases.empty());

#ifndef _WIN32
  // Only regular files are read: a link is not followed, a FIFO never waited on.
  std::string elsewhere = tmp_ / "elsewhere.json";
  test::WriteFile(elsewhere, Doc("Linked"));
  std::string link = platform::JoinPath(cacheDir_, "link.json");
  fs::create_symlink(elsewhere, link);
  EXPECT_FALSE(ReadCache(link).has_value());
  std::string fifo = platform::JoinPath(cacheDir_, "fifo.json");
  // Nothing ever writes to this FIFO, so an ordinary blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ReadCache(fifo).has_value());
#endif
}

#ifndef _WIN32
// A cache folder that someone else could write to is neither read nor
// written: every page is fetched, and the planted page stays as it was.
TEST_F(FetchTest, FolderOthersCanWriteIsNotUsed) {
  // The target of the link case is a private folder of our own, so the link itself is the one
  // reason to refuse it.
  std::string real = tmp_ / "real";
  fs::create_directories(real);
  fs::permissions(real, fs::perms(0700));
  // Each case builds the cache folder in its own way through make. Cases marked rootOnly give the
  // folder to another user, which an ordinary user may not do, and are passed over unless the test
  // runs as root.
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    bool rootOnly;
  } cases[] = {
      {"writable by all", [](const std::string& d) { fs::create_directories(d); fs::permissions(d, fs::perms(0777)); }, false},
      {"writable by group", [](const std::string& d) { fs::create_directories(d); fs::permissions(d, fs::perms(0770)); }, false},
      {"a link to a folder of ours", [&](const std::string& d) { fs::create_symlink(real, d); }, false},
      {"owned by another user", [](const std::string& d) {
         fs::create_directories(d);
         // With mode 0755 nobody but the owner can write, so the foreign owner is what must rule
         // the folder out.
         fs::permissions(d, fs::perms(0755));
         ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0);
       }, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.rootOnly && ::geteuid() != 0) continue;
    // A new name for each case, so that no case meets the folder or link of the one before. Apply
    // follows because the services take the path when they are built.
    cacheDir_ = tmp_ / ("c" + std::to_string(n++));
    Apply(false);
    c.make(cacheDir_);
    std::string planted = platform::JoinPath(cacheDir_, "mymod.json");
    test::WriteFile(planted, Doc("Planted"));
    fs::last_write_time(planted, fs::file_time_type::clock::now() + std::chrono::hours(24 * 365));
    http_.ClearRequests();
    std::string url = ServeDoc("mymod", "Fresh");
    // The second round would be answered from the cache if the first had stored a page. Two
    // requests show that it was not.
    for (int round = 0; round < 2; ++round) {
      auto page = Fetch("mymod");
      ASSERT_TRUE(page.has_value()) << page.error().Text();
      EXPECT_EQ((*page)->Name, "Fresh");
    }
    EXPECT_EQ(http_.Requests(), (std::vector<std::string>{url, url}));
    EXPECT_EQ(test::ReadFile(planted), Doc("Planted"));
    EXPECT_EQ(FilesIn(cacheDir_), std::vector<std::string>{"mymod.json"});
  }
}
#endif

// A cache file that doesn't parse counts as no cache file: the fetch succeeds from the network,
// reports no error, and puts a whole page in its place.
TEST_F(FetchTest, TornCacheFileIsRefetched) {
  std::string url = ServeDoc("mymod", "Fresh");
  std::string cacheFile = platform::JoinPath(cacheDir_, "mymod.json");
  test::WriteFile(cacheFile, "{\"mod\":{\"na");
  auto page = Fetch("mymod");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ((*page)->Name, "Fresh");
  EXPECT_EQ(http_.Requests().size(), 1u);
  EXPECT_EQ(test::ReadFile(cacheFile), Doc("Fresh"));
}

// Pages larger than the whole decoding budget still decode, one after the
// other, from the network and from the cache, on many threads at once: each
// share is given back.
TEST_F(FetchTest, PagesLargerThanTheDecodingBudgetAllDecode) {
  // A source of its own, since the fixture's services are built without a budget. Its limit of 64
  // is far below the 200 characters that the name alone has in these pages.
  CachedPageSource pages(http_, kBase, cacheDir_, false, /*decodingBudget=*/64);
  constexpr std::size_t kPages = 24;
  for (std::size_t i = 0; i < kPages; ++i) ServeDoc("m" + std::to_string(i), std::string(200, 'n'));
  for (int round = 0; round < 2; ++round) {  // fetched, then read from the cache
    SCOPED_TRACE(round);
    std::atomic<std::size_t> decoded{0};
    // The tasks share nothing but the source and the atomic counter. Assertions are left to the
    // code after the loop, which compares the count with kPages.
    base::RunBounded(kPages, 8, [&](std::size_t i) {
      auto page = pages.Fetch("m" + std::to_string(i));
      if (page && (*page)->Name.size() == 200) ++decoded;
    });
    // Without this wait the second round could find files not yet written and ask again, and the
    // total of 24 requests below would not hold.
    pages.WaitForCacheWrites();
    EXPECT_EQ(decoded.load(), kPages);
  }
  EXPECT_EQ(http_.Requests().size(), kPages);
}

// Ids that can't be a file name are fetched but never cached, and no id
// makes a file outside the cache folder.
TEST_F(FetchTest, CacheFileNames) {
  // The id with a zero byte is built with its length, 3, because a plain literal would end at that
  // byte. For "..." the file name has four dots, three from the id and one from ".json".
  struct Case {
    std::string id;
    std::string wantURL;
    std::vector<std::string> wantFiles;
  } cases[] = {
      {"", "http://moddb.test/api/mod", {".json"}},
      {"...", "http://moddb.test/api/mod/...", {"....json"}},
      {std::string("a\0b", 3), "http://moddb.test/api/mod/a%00b", {}},
#ifdef _WIN32
      {"con", "http://moddb.test/api/mod/con", {}},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wantURL);
    // Each case starts without a cache folder, so the listings at its end show what this id alone
    // created.
    fs::remove_all(cacheDir_);
    http_.ClearRequests();
    http_.Serve(c.wantURL, {.status = 200, .body = Doc("N"), .error = std::nullopt});
    for (int round = 0; round < 2; ++round) {
      auto page = Fetch(c.id);
      ASSERT_TRUE(page.has_value()) << page.error().Text();
      EXPECT_EQ((*page)->Name, "N");
    }
    // Twice asked when nothing was cached, else once.
    EXPECT_EQ(http_.Requests().size(), c.wantFiles.empty() ? 2u : 1u);
    EXPECT_EQ(FilesIn(cacheDir_), c.wantFiles);
    // When the id gives no file name, not even the cache folder is created, and its parent stays
    // empty or absent.
    EXPECT_EQ(FilesIn(tmp_ / "nested"), c.wantFiles.empty() ? std::vector<std::string>{}
                                                              : std::vector<std::string>{"Tanglethorne"});
  }
}

TEST_F(FetchTest, FailuresCacheNothing) {
  // Kept in a variable so that the error coming out of Fetch can be matched against this very one.
  Error refused("connection refused");
  http_.Serve(ModDocumentURL(kBase, "down").value(), {.status = 0, .body = "", .error = refused});
  http_.Serve(ModDocumentURL(kBase, "html").value(), {.status = 500, .body = "<div>An Error</div>", .error = std::nullopt});

  auto got = Pages().Fetch("down");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(Is(got.error(), refused)) << got.error().Text();

  // This fails because the body is not JSON, not because of status 500: StatusIsNotJudged shows a
  // 404 with a JSON body passing.
  EXPECT_FALSE(Pages().Fetch("html").has_value());

  auto bad = Pages().Fetch("100%");
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().Text().find("invalid URL escape"), std::string::npos) << bad.error().Text();

  // Without the wait, an empty folder could just mean that a write was still under way.
  services_->WaitForCacheWrites();
  EXPECT_EQ(http_.Requests().size(), 2u);  // the bad escape never asked
  EXPECT_EQ(FilesIn(cacheDir_), std::vector<std::string>{});
}

// Many fetches of one id rewrite one file at once; it must come out whole.
TEST_F(FetchTest, ConcurrentRewritesLeaveWholeFile) {
  // Forced refresh keeps the fetches from being answered by the file that an earlier one wrote.
  Apply(true);
  std::string big = R"({"mod":{"name":"Big","text":")" + std::string(1 << 20, 'x') + R"("},"statuscode":"200"})";
  http_.Serve(ModDocumentURL(kBase, "big").value(), {.status = 200, .body = big, .error = std::nullopt});
  std::vector<char> ok(32);  // not vector<bool>: its bits share words across threads
  // Each task writes its own element, so no lock is needed. The flags are checked after the loop
  // has ended.
  base::RunBounded(ok.size(), 10, [&](std::size_t i) { ok[i] = Pages().Fetch("big").has_value(); });
  services_->WaitForCacheWrites();
  for (bool b : ok) EXPECT_TRUE(b);
  EXPECT_EQ(test::ReadFile(platform::JoinPath(cacheDir_, "big.json")), big);
  EXPECT_EQ(FilesIn(cacheDir_), std::vector<std::string>{"big.json"});
}

// The real client against a local server answering as the database does.
class RealServerTest : public ::testing::Test {
 protected:
  // Runs while the members are being initialised, as the argument for services_. It reads server_
  // and cacheDir_, so both must stay declared before services_.
  config::Settings Settings() const {
    config::Settings s = config::Defaults();
    s.ModDBBase = server_.base_url();
    s.CacheDir = cacheDir_;
    return s;
  }
  PageSource& Pages() const { return static_cast<const update::Services&>(services_).pages; }
  void ServeFixture(const std::string& path, const std::string& file, int status = 200,
                    const std::string& type = "application/json") {
    std::string body = test::ReadFile(std::string(TT_TEST_DATA_DIR) + "/moddb/" + file);
    // Ends this helper alone when it fails; the calling test goes on.
    ASSERT_FALSE(body.empty()) << file;
    server_.Serve(path, body, status, type);
  }
  // The targets are as they came over the wire, still escaped, whereas Serve is given the decoded
  // path: "/api/mod/my mod" is served and "/api/mod/my%20mod" recorded.
  std::vector<std::string> Targets() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.push_back(r.target);
    return out;
  }

  test::TempDir tmp_;
  std::string cacheDir_ = tmp_ / "Tanglethorne";
  test::LocalServer server_;
  test::TestServices services_{Settings()};
};

// What decides is the body. A 404 that carries JSON gives an empty page and is cached like one; a
// 500 with an HTML body fails to decode and leaves no file.
TEST_F(RealServerTest, StatusIsNotJudged) {
  server_.Serve("/api/mod/gone", R"({"statuscode":"404"})", 404, "application/json");
  ServeFixture("/api/mod/dbdown", "server-error-db-down.html", 500, "text/html; charset=utf-8");

  auto page = Pages().Fetch("gone");
  ASSERT_TRUE(page.has_value()) << page.error().Text();
  EXPECT_TRUE((*page)->Releases.empty());
  services_.WaitForCacheWrites();
  EXPECT_EQ(test::ReadFile(platform::JoinPath(cacheDir_, "gone.json")), R"({"statuscode":"404"})");

  auto failed = Pages().Fetch("dbdown");
  ASSERT_FALSE(failed.has_value());
  services_.WaitForCacheWrites();
  EXPECT_EQ(FilesIn(cacheDir_), std::vector<std::string>{"gone.json"});
}

TEST_F(RealServerTest, DatabaseDocuments) {
  ServeFixture("/api/mod/betterbuckets", "mod-by-modid.json");
  ServeFixture("/api/mod/32", "mod-by-number.json");
  ServeFixture("/api/mod/lanternsredux", "mod-prerelease-game-only.json");
  ServeFixture("/api/mod/orefinder", "mod-two-modids.json");
  ServeFixture("/api/mod/35", "mod-external-tool.json");
  ServeFixture("/api/mod/nosuchmod", "unknown-mod.json");
  // The three betterbuckets rows show the rule for pre-releases. From 1.0.0 the offer is v1.1.0,
  // although v1.2.0-rc.1 is newer; from 1.1.0 nothing but that candidate is newer, so it is named
  // in an error without a file name; from 1.2.0-rc.0, itself a pre-release, it is offered. The
  // second lanternsredux row skips v2.1.0 with a different error, the one for pre-release game
  // versions.
  struct Case {
    const char* modID;
    const char* installed;
    const Error* wantError;  // nullptr: an update
    const char* wantVersion;
    const char* wantFilename;
    const char* wantPage;  // relative to the base
  } cases[] = {
      {"betterbuckets", "1.0.0", nullptr, "v1.1.0", "BetterBuckets v1.1.0.zip", "betterbuckets"},
      {"betterbuckets", "1.1.0", &update::ErrSkippedPreRelease, "v1.2.0-rc.1", "", "betterbuckets"},
      {"betterbuckets", "1.2.0-rc.0", nullptr, "v1.2.0-rc.1", "betterbuckets_1.2.0-rc.1.zip", "betterbuckets"},
      // Looked up by number: no release names "32", nothing is filtered.
      {"32", "0.1.0", nullptr, "v1.1.0", "BetterBuckets v1.1.0.zip", "betterbuckets"},
      {"lanternsredux", "2.0.0", nullptr, "v2.0.1", "lanternsredux-2.0.1.zip", "show/mod/36"},
      {"lanternsredux", "2.0.1", &update::ErrSkippedPreReleaseGame, "v2.1.0", "", "show/mod/36"},
      {"orefinder", "3.0.0", nullptr, "v3.1.0", "orefinder_3.1.0.zip", "orefinderkit"},
      {"35", "0.3.0", nullptr, "v0.4.0", "mapexporter-0.4.0.zip", "mapexporter"},
      {"nosuchmod", "1.0.0", &update::ErrNoUpdate, "", "", "show/mod/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.modID) + " " + c.installed);
    installed::Manifest m;
    m.ModID = c.modID;
    m.Version = base::SemVer(base::SemVer::Sanitize(c.installed));
    std::shared_ptr<const ModPage> page;
    update::UpdateOutcome got = update::CheckUpdates(services_, m, &page);
    if (c.wantError == nullptr) {
      EXPECT_FALSE(got.error.has_value()) << got.error->Text();
    } else {
      ASSERT_TRUE(got.error.has_value());
      EXPECT_TRUE(Is(*got.error, *c.wantError)) << got.error->Text();
    }
    EXPECT_EQ(got.update.Version.String(), c.wantVersion);
    EXPECT_EQ(got.update.Filename, c.wantFilename);
    // The page is handed back in the error cases as well, so a caller can still show its address.
    // For nosuchmod that page is empty, which gives number 0.
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ModPageURL(server_.base_url(), *page), server_.base_url() + c.wantPage);
    // Later rows use some mods again and must find the file. Nine rows name six different ids,
    // hence the six requests below.
    services_.WaitForCacheWrites();
  }
  // Each document was asked for once; the rest came from the cache.
  EXPECT_EQ(server_.requests().size(), 6u);
  EXPECT_EQ(FilesIn(cacheDir_), (std::vector<std::string>{"32.json", "35.json", "betterbuckets.json",
                                                           "lanternsredux.json", "nosuchmod.json", "orefinder.json"}));
}

TEST_F(RealServerTest, AddressesAsSent) {
  ServeFixture("/api/mod", "missing-id.json");
  // Served although "a/b" is expected to fail, so that the refusal can't be put down to an address
  // the server doesn't know.
  server_.Serve("/api/mod/a/b", R"({"mod":{"name":"AB"}})", 200, "application/json");
  server_.Serve("/api/mod/my mod", R"({"mod":{"name":"Spaced"}})", 200, "application/json");
  server_.Serve("/api/mod/...", R"({"mod":{"name":"Dots"}})", 200, "application/json");
  // Ids that ModDocumentURL would merely clean, such as "a/b" or "..", are refused by Fetch before
  // a request goes out, in plain or escaped form. "my mod" and "my%20mod" ask for the same address
  // but have separate cache files, because the file is named after the id as written.
  struct Case {
    const char* modID;
    const char* wantTarget;  // nullptr: nothing is sent, and wantError is the error
    const char* wantName;
    std::vector<std::string> wantFiles;
    const char* wantError = nullptr;
  } cases[] = {
      {"", "/api/mod", "", {".json"}},
      {"my mod", "/api/mod/my%20mod", "Spaced", {"my mod.json"}},
      {"my%20mod", "/api/mod/my%20mod", "Spaced", {"my%20mod.json"}},
      {"...", "/api/mod/...", "Dots", {"....json"}},
      {"bad%zz", nullptr, "", {}, "invalid URL escape \"%zz\""},
      // An id is one segment of the address, escapes decoded.
      {"a/b", nullptr, "", {}, "invalid mod id \"a/b\""},
      {"../../files/x", nullptr, "", {}, "invalid mod id \"../../files/x\""},
      {"%2e%2e%2ffiles%2fx", nullptr, "", {}, "invalid mod id \"%2e%2e%2ffiles%2fx\""},
      {"%2E%2E", nullptr, "", {}, "invalid mod id \"%2E%2E\""},
      {"..", nullptr, "", {}, "invalid mod id \"..\""},
      {".", nullptr, "", {}, "invalid mod id \".\""},
      {"a\\b", nullptr, "", {}, "invalid mod id \"a\\b\""},
      {"a%5cb", nullptr, "", {}, "invalid mod id \"a%5cb\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modID);
    fs::remove_all(cacheDir_);
    // The server's list of requests grows over the whole test, so each case compares with the
    // count at its start.
    std::size_t before = server_.requests().size();
    auto page = Pages().Fetch(c.modID);
    services_.WaitForCacheWrites();
    auto targets = Targets();
    if (c.wantTarget == nullptr) {
      ASSERT_FALSE(page.has_value());
      EXPECT_NE(page.error().Text().find(c.wantError), std::string::npos) << page.error().Text();
      EXPECT_EQ(targets.size(), before);
    } else {
      ASSERT_TRUE(page.has_value()) << page.error().Text();
      EXPECT_EQ((*page)->Name, c.wantName);
      ASSERT_EQ(targets.size(), before + 1);
      EXPECT_EQ(targets.back(), c.wantTarget);
    }
    EXPECT_EQ(FilesIn(cacheDir_), c.wantFiles);
  }
}

// The writer's end waits for every write handed to it, those the caller
// made itself past the limit included.
TEST(PageCacheTest, AWritersEndWaitsForItsWrites) {
  test::TempDir tmp;
  std::string dir = tmp / "cache";
  {
    // There is no explicit wait: the end of this block destroys the writer, and the listing after
    // it relies on that alone. Twelve writes against a limit of 2 make sure that the limit is
    // exceeded in number.
    CacheWriter writer(2);
    for (int i = 0; i < 12; ++i) {
      writer.Write(dir, platform::JoinPath(dir, std::to_string(i) + ".json"), std::string(1 << 20, 'x'));
    }
  }
  std::vector<std::string> want;
  for (int i = 0; i < 12; ++i) want.push_back(std::to_string(i) + ".json");
  // Sorted as text, like the result of FilesIn: "10.json" and "11.json" come before "2.json".
  std::sort(want.begin(), want.end());
  EXPECT_EQ(FilesIn(dir), want);
  for (const std::string& name : want) EXPECT_EQ(fs::file_size(platform::JoinPath(dir, name)), 1u << 20) << name;
}

// Killed half-way (the run's end after a signal does not wait), a write
// leaves no torn page.
TEST(PageCacheTest, ExitWithWritePending) {
  test::TempDir tmp;
  std::string dir = tmp / "cache";
  // The block runs in a child process, and the parent then inspects the folder it left. _Exit runs
  // no destructors and no exit handlers, so writes still under way are cut off.
  EXPECT_EXIT(
      {
        auto* writer = new CacheWriter;  // never ended: the exit comes first
        for (int i = 0; i < 8; ++i) {
          writer->Write(dir, platform::JoinPath(dir, std::to_string(i) + ".json"), std::string(16 << 20, 'x'));
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Whatever made it is whole; the rest may be stray temporaries.
  for (const std::string& name : FilesIn(dir)) {
    // How many pages get finished depends on timing, so no number is expected; a file under its
    // final name must have its full 16 MiB.
    if (name.ends_with(".json")) {
      EXPECT_EQ(fs::file_size(platform::JoinPath(dir, name)), 16u << 20) << name;
    }
  }
}

// An alias that is present wins even when empty, and then gives the base address; the number is
// used when there is no alias at all. An alias with a bad escape gives an empty text, not an error
// and not the number address.
TEST(PageURLTest, AliasElseNumber) {
  struct Case {
    std::optional<std::string> alias;
    int64_t assetID;
    const char* want;
  } cases[] = {
      {"mymod", 1, "http://moddb.test/mymod"},
      {std::nullopt, 1234, "http://moddb.test/show/mod/1234"},
      {"", 1234, "http://moddb.test/"},
      {"50%off", 1234, ""},
  };
  for (const Case& c : cases) {
    auto page = std::make_shared<ModPage>();
    page->UrlAlias = c.alias;
    page->AssetID = c.assetID;
    EXPECT_EQ(ModPageURL(kBase, *page), c.want);
  }
}

}  // namespace
}  // namespace tt::moddb
