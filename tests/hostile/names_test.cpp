// Mod ids and release file names come from files and from the database:
// whatever they hold, the cache file stays in the cache folder, the download
// stays in the mods folder, and requests stay on the database's host.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "installed/manifest.hpp"
#include "moddb/address.hpp"
#include "moddb/mod_id.hpp"
#include "moddb/page_cache.hpp"
#include "update/download.hpp"
#include "update/selection.hpp"
#include "platform/paths.hpp"
#include "net/http_client.hpp"
#include "support/fake_http_client.hpp"
#include "support/local_server.hpp"
#include "support/services.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace tt::hostile {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Every file below `root`, as paths relative to it.
std::vector<std::string> FilesBelow(const std::string& root) {
  // The directory iterator promises no order, so a caller that compares the whole list has to sort
  // it first.
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_directory()) {
      std::string rel = platform::FromPath(fs::relative(e.path(), platform::ToPath(root)));
#ifdef _WIN32
      std::replace(rel.begin(), rel.end(), '\\', '/');  // separators; elsewhere "\\" is part of a name
#endif
      out.push_back(rel);
    }
  }
  return out;
}

const std::vector<std::string>& HostileNames() {
  // The s suffix keeps zero bytes: "a\0b"s has three characters, where a plain literal would be
  // cut to "a". Of the long names, 200 characters plus ".json" still fit the usual 255-byte limit
  // for a file name, while 10,000 do not.
  static const std::vector<std::string> names = {
      "a\0b"s,          "\0"s,         "/",         "a/b",           "/etc/passwd", "\\",
      "..\\..\\x",      "..",          ".",         "../../../x",    "a/../../b",   "%2e%2e%2f%2e%2e%2fx",
      "%00",            "?q=1#frag",   "a b\tc\r\n", "C:\\Windows\\x", "\xff\xfe",    std::string(10'000, 'a'),
      std::string(200, 'b'), "con",    "",            "%zz",
  };
  return names;
}

TEST(HostileNames, ModIdsKeepCacheFilesInTheCacheFolderAndRequestsOnTheHost) {
  test::TempDir tmp;
  const std::string cache = tmp / "cache";
  const std::string base = "https://db.example/";
  const std::string doc = R"({"mod":{"name":"N","releases":[]}})";

  test::FakeHttpClient http;
  config::Settings s = config::Defaults();
  s.ModDBBase = base;
  s.CacheDir = cache;
  // Held by pointer so that reset() can end the services before the folder is inspected.
  auto services = std::make_unique<test::TestServices>(s, &http);
  moddb::PageSource& pages = static_cast<const update::Services&>(*services).pages;

  for (const std::string& id : HostileNames()) {
    SCOPED_TRACE(testing::PrintToString(id.substr(0, 40)));
    // Refusing an id is allowed here. If a path is given, it must lie directly in the cache folder
    // and carry the id unchanged, so two ids cannot share a file through rewriting.
    if (auto path = moddb::CacheFilePath(cache, id)) {
      EXPECT_EQ(fs::path(*path).parent_path(), fs::path(cache));
      EXPECT_EQ(fs::path(*path).filename(), fs::path(id + ".json"));
    }
    auto url = moddb::ModDocumentURL(base, id);
    if (url) {
      EXPECT_TRUE(url->starts_with(base)) << *url;
      // The search starts after the base address. A raw "?" or "#" would end the path early, and a
      // space, line break, backslash or zero byte has no place in it. The zero byte is appended
      // separately because the literal would otherwise need it embedded.
      EXPECT_EQ(url->find_first_of("?# \t\r\n\\"s + '\0', base.size()), std::string::npos) << *url;
      // With a good answer ready for each address that could be built, a failed fetch below means
      // the id was refused, not that the page was absent.
      http.Serve(*url, {.body = doc, .error = std::nullopt});
    }
    // Counted before the fetch, so an unchanged count proves that a refused id sent no request.
    const std::size_t asked = http.Requests().size();
    auto page = pages.Fetch(id);
    // An id that is not one segment ("..", "a/b", "%2e%2e%2f...") is refused before any request.
    const bool oneSegment = moddb::CheckModIDSegment(id).has_value();
    EXPECT_EQ(page.has_value(), url.has_value() && oneSegment);
    if (!oneSegment) {
      EXPECT_EQ(http.Requests().size(), asked);
    }
  }
  services.reset();  // waits for the cache writes

  // Nothing but cache files, each directly in the cache folder.
  for (const std::string& f : FilesBelow(tmp.path())) {
    EXPECT_TRUE(f.starts_with("cache/")) << f;
    // "cache/" is six characters long, so a slash found from position 6 on would mean a subfolder.
    EXPECT_EQ(f.find('/', 6), std::string::npos) << f;
  }
  // This is the name that ".." would get once ".json" is added.
  EXPECT_FALSE(fs::exists(cache + "/...json"));
  // Shows that cache files really are written; without it, the loop above would also pass on an
  // empty folder.
  EXPECT_TRUE(fs::exists(cache + "/" + std::string(200, 'b') + ".json"));
}

TEST(HostileNames, ReleaseFileNamesFromTheDatabaseLandOnlyInTheModsFolder) {
  test::TempDir tmp;
  const std::string mods = tmp / "Mods";
  fs::create_directories(mods);
  test::LocalServer server;

  config::Settings s = config::Defaults();
  s.ModDBBase = server.base_url();
  s.CacheDir = tmp / "cache";
  s.ModPath = mods;
  auto services = std::make_unique<test::TestServices>(s);

  struct Case {
    std::string json_name;  // as written in the document, JSON-escaped
    const char* stored;     // nullptr: refused
  } cases[] = {
      {"../../escape.zip", "escape.zip"},
      {"..\\\\..\\\\escape2.zip", "escape2.zip"},
      {"/tmp/abs.zip", "abs.zip"},
      {"a\\u0000b.zip", nullptr},
      {"..", nullptr},
      {"x/.", nullptr},
      {"", nullptr},
      {std::string(10'000, 'n') + ".zip", nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json_name.substr(0, 40));
    // A separate id for each case gives it its own page address and cache file, so no case can be
    // answered with the page of an earlier one.
    const std::string id = "m" + std::to_string(n++);
    // The archive is served anew each round because its manifest must name the current id and
    // version 2.0.0; a download whose archive holds another mod or version is refused, which would
    // hide the effect of the file name.
    server.Serve("/files/r.zip",
                 test::ZipBytes({{"modinfo.json", R"({"modid": ")" + id + R"(", "version": "2.0.0"})"}}));
    server.Serve("/api/mod/" + id,
                 R"({"mod":{"name":"M","releases":[{"modidstr":")" + id + R"(","modversion":"2.0.0","mainfile":")" +
                     server.url("/files/r.zip") + R"(","filename":")" + c.json_name + R"("}]}})",
                 200, "application/json");
    installed::Manifest m;
    m.ModID = id;
    m.Version = base::SemVer("v1.0.0");
    update::UpdateOutcome out = update::CheckUpdates(*services, m);
    ASSERT_FALSE(out.error.has_value()) << out.error->Text();
    // The check for updates accepts even a bad file name, as 2.0.0 is newer than 1.0.0. The
    // refusal has to come from the download.
    Status st = update::Download(*services, out.update);
    if (c.stored == nullptr) {
      EXPECT_FALSE(st.has_value());
    } else {
      ASSERT_TRUE(st.has_value()) << st.error().Text();
      // Zip data starts with "PK", so this shows that the archive itself arrived under the
      // expected name.
      EXPECT_TRUE(test::ReadFile(mods + "/" + c.stored).starts_with("PK"));
    }
  }
  services.reset();  // waits for the cache writes

  std::vector<std::string> stored;
  // Walks the whole temporary folder, so leftovers of refused names would show as well.
  // "../../escape.zip" taken literally from Mods would land outside this walk; the read of
  // Mods/escape.zip above covers that case.
  for (const std::string& f : FilesBelow(tmp.path())) {
    if (!f.starts_with("cache/")) stored.push_back(f);
  }
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (std::vector<std::string>{"Mods/abs.zip", "Mods/escape.zip", "Mods/escape2.zip"}));
}

}  // namespace
}  // namespace tt::hostile
