/*
 * Runs update::Download against a local HTTP server and a temporary mods folder, then checks the
 * returned status, the folder's entries and the stored bytes. The fixture creates the folder,
 * points the settings at it and fixes the umask before a test body runs. A test then registers a
 * response on the server, builds an Update for its URL and passes that to Download. Successful
 * cases compare the file with the served body, while failing ones check that the folder still
 * holds what it held before. Loops that share one folder across cases either restore its contents
 * each round or account for the files that pile up.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <memory>
#include <string>

#include "config/settings.hpp"
#include "platform/paths.hpp"
#include "update/download.hpp"
#include "update/selection.hpp"
#include "support/local_server.hpp"
#include "support/services.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace tt::update {
namespace {

namespace fs = std::filesystem;
using test::LocalServer;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A release archive of `modid`, with `padding` bytes of content beside its manifest.
std::string ModArchive(const std::string& modid, const std::string& version = "1.0.0", std::size_t padding = 0) {
  // Entries are stored uncompressed, so the padding appears byte for byte in the archive and sets
  // its size. The manifest comes first, which Damaged relies on. Tests call this again with the
  // same arguments to get the expected bytes, so equal arguments must give equal archives.
  return test::ZipBytes({{"modinfo.json", R"({"modid": ")" + modid + R"(", "version": ")" + version + R"("})"},
                         {"assets/big.bin", std::string(padding, 'z')}},
                        test::ZipMethod::Store);
}

// `zip` with one byte of stored content changed (the first `mark` after the
// manifest), its index and its manifest intact.
std::string Damaged(std::string zip, char mark = 'z') {
  // The 64 bytes are counted from the manifest's name in its local header, which carries the
  // search beyond the short manifest text and into what follows. For a padded archive the hit is a
  // padding byte: 'z' (0x7A) becomes '{' (0x7B), so the length stays the same while the entry's
  // CRC no longer matches.
  const std::size_t at = zip.find(mark, zip.find("modinfo.json") + 64);
  // Without a match the archive is returned unchanged, so a caller needs some padding for the
  // damage to happen; the test passes 4096 bytes.
  if (at != std::string::npos) zip[at] ^= 0x01;
  return zip;
}

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder has to exist before the test body, because Entries iterates it even when nothing
    // was downloaded, and directory_iterator throws on a missing folder.
    fs::create_directories(mods_);
    config::Settings s = config::Defaults();
    s.ModPath = mods_;
    services_ = std::make_unique<test::TestServices>(s);
    // The umask belongs to the whole process. It is fixed here so the permission check doesn't
    // depend on the caller's shell, and the old value is kept for TearDown to put back.
    old_mask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_mask_);
  }

  // The mod ID is fixed to "mymod" and the default version equals ModArchive's, so
  // ModArchive("mymod") satisfies an update built with the defaults. A test that serves another
  // version must pass that version here too.
  Update UpdateFor(const std::string& url, const std::string& filename, const std::string& version = "1.0.0") {
    Update u;
    u.Name = "Test Mod";
    u.URL = url;
    u.Version = base::SemVer("v" + version);
    u.Filename = filename;
    u.ModID = "mymod";
    return u;
  }

  // Every entry of the mods folder, hidden ones included.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    // The iterator doesn't descend, so a mod folder counts as one name. Collecting into a set
    // makes comparisons independent of the order in which the file system lists entries.
    for (const auto& e : fs::directory_iterator(mods_)) names.insert(e.path().filename().string());
    return names;
  }

  // Members are initialized in declaration order, and mods_ is built from tmp_, so tmp_ must stay
  // above it.
  TempDir tmp_;
  std::string mods_ = tmp_ / "Mods";
  mode_t old_mask_ = 0;
  std::unique_ptr<test::TestServices> services_;
  LocalServer server_;
};

TEST_F(DownloadTest, FollowsARedirectAndStoresTheFile) {
  const std::string body = ModArchive("mymod", "1.2.0", 300 * 1024);
  server_.Redirect("/download/7", "/files/real.zip");
  server_.Serve("/files/real.zip", body);
  // The stored name comes from the Update's Filename, not from the redirect target real.zip.
  auto st = update::Download(*services_, UpdateFor(server_.url("/download/7"), "mymod_1.2.0.zip", "1.2.0"));
  ASSERT_TRUE(st) << st.error().Text();
  EXPECT_EQ(Entries(), std::set<std::string>{"mymod_1.2.0.zip"});
  EXPECT_EQ(ReadFile(mods_ + "/mymod_1.2.0.zip"), body);
#ifndef _WIN32
  struct stat info {};
  ASSERT_EQ(::stat((mods_ + "/mymod_1.2.0.zip").c_str(), &info), 0);
  // st_mode also carries the file type, so the mask keeps just the permission bits before the
  // comparison.
  EXPECT_EQ(info.st_mode & 0777, 0644u) << "0666 under umask 022";
#endif
}

TEST_F(DownloadTest, ReplacesAnExistingCopyOfTheSameMod) {
  // The installed copy spells its ID "MyMod" and the release "mymod", so replacing it requires
  // that IDs match regardless of letter case.
  WriteFile(mods_ + "/mod.zip", ModArchive("MyMod", "1.0.0"));
  server_.Serve("/mod.zip", ModArchive("mymod", "2.0.0"));
  auto st = update::Download(*services_, UpdateFor(server_.url("/mod.zip"), "mod.zip", "2.0.0"));
  ASSERT_TRUE(st) << st.error().Text();
  EXPECT_EQ(ReadFile(mods_ + "/mod.zip"), ModArchive("mymod", "2.0.0"));
  // A single entry shows that neither a temporary file nor a second copy of the old one stayed
  // behind.
  EXPECT_EQ(Entries().size(), 1u);
}

// A failed download leaves the mods folder exactly as it was: no new file,
// no partial file, and the installed file of the same name untouched.
TEST_F(DownloadTest, FailuresLeaveTheModsFolderAsItWas) {
  server_.Serve("/missing.zip", "Not Found here", 404, "text/plain");
  server_.ServeCut("/cut.zip", std::string(1 << 20, 'c'));
  // Cut once the file is large enough to be flushed while it is written.
  server_.ServeCut("/cut-large.zip", std::string(40 << 20, 'c'));
  // The cut responses stop halfway: 1 << 20 is 1048576 bytes, leaving 524288, and 40 << 20 is
  // 41943040 bytes, leaving 20971520. Changing a body size above means changing the matching
  // number here.
  struct Case {
    const char* path;
    const char* error;  // part of the error text
  } cases[] = {
      {"/missing.zip", "Download: status: 404 Not Found"},
      {"/cut.zip", "transfer closed with 524288 bytes remaining"},
      {"/cut-large.zip", "transfer closed with 20971520 bytes remaining"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Written again each round so that a case which wrongly replaced the file can't distort the
    // next one.
    WriteFile(mods_ + "/mod.zip", "installed");
    auto st = update::Download(*services_, UpdateFor(server_.url(c.path), "mod.zip"));
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().Text().find(c.error), std::string::npos) << st.error().Text();
    EXPECT_EQ(Entries(), std::set<std::string>{"mod.zip"});
    EXPECT_EQ(ReadFile(mods_ + "/mod.zip"), "installed");
  }
  // The loop covered a name that was already taken; this covers a free one, where a failure must
  // not create the file. The full comparison also shows that the response body isn't part of the
  // message.
  auto st = update::Download(*services_, UpdateFor(server_.url("/missing.zip"), "fresh.zip"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "Download: status: 404 Not Found");
  EXPECT_FALSE(fs::exists(mods_ + "/fresh.zip"));
}

TEST_F(DownloadTest, SendsTheDatabaseAddressEscaped) {
  server_.Serve("/files/BetterBuckets+v1.1.0_7bc7e1.zip", ModArchive("mymod"));
  auto st = update::Download(*services_, UpdateFor(server_.url("/files/BetterBuckets+v1.1.0_7bc7e1.zip?dl=BetterBuckets v1.1.0.zip"),
                                       "BetterBuckets v1.1.0.zip"));
  ASSERT_TRUE(st) << st.error().Text();
  // Exactly one request may have arrived, which also makes the use of back() in the loop below
  // valid.
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].target, "/files/BetterBuckets+v1.1.0_7bc7e1.zip?dl%3DBetterBuckets+v1.1.0.zip");
  EXPECT_EQ(ReadFile(mods_ + "/BetterBuckets v1.1.0.zip"), ModArchive("mymod"));

  // Path and query follow different rules. In the path a space becomes %20, an existing %20 isn't
  // escaped twice, and other bytes such as \xC3\xBC and braces are percent-encoded. The query is
  // escaped as one value: "a=1&b=c d+e~" turns into "a%3D1%26b%3Dc+d%2Be~", where the space is '+'
  // and a real '+' is %2B. An empty query loses its '?', and a fragment isn't sent.
  struct Case {
    const char* given;  // path and query as the database writes them
    const char* sent;   // request target the server must see
  } cases[] = {
      {"/files/My Mod 1.0.zip", "/files/My%20Mod%201.0.zip"},
      {"/files/Mod%201.0.zip", "/files/Mod%201.0.zip"},
      {"/files/\xC3\xBC{x}.zip", "/files/%C3%BC%7Bx%7D.zip"},
      {"/f.zip?a=1&b=c d+e~", "/f.zip?a%3D1%26b%3Dc+d%2Be~"},
      {"/f.zip?", "/f.zip"},
      {"/f.zip#part", "/f.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    (void)update::Download(*services_, UpdateFor(server_.url(c.given), "x.zip"));  // 404: only the request matters
    EXPECT_EQ(server_.requests().back().target, c.sent);
  }
}

TEST_F(DownloadTest, RefusesAddressesItCannotOrMustNotFetch) {
  // "%zz" has no hex digits and "%2." has one where two are needed, so neither is a valid escape.
  // The others have a scheme that must be refused or no scheme at all. The ftp address uses the
  // local server's port, so it names no outside host.
  const std::string cases[] = {
      server_.url("/bad%zz.zip"),
      server_.url("/bad%2.zip"),
      "ftp://127.0.0.1:" + std::to_string(server_.port()) + "/x.zip",
      "file:///etc/passwd",
      "not an address",
  };
  for (const std::string& url : cases) {
    SCOPED_TRACE(url);
    auto st = update::Download(*services_, UpdateFor(url, "x.zip"));
    EXPECT_FALSE(st);
  }
  // Failing isn't enough: the refusal has to come before an HTTP request reaches the server.
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(Entries().empty());
}

TEST_F(DownloadTest, StoresOnlyTheLastElementOfTheFileName) {
  server_.Serve("/r.zip", ModArchive("mymod"));
  // Both '/' and '\\' separate elements on every platform, since those cases stand outside the
  // Windows block. A trailing separator leaves an empty last element, and that is refused just
  // like "." and "..".
  struct Case {
    const char* filename;
    const char* stored;  // nullptr: refused
  } cases[] = {
      {"../evil.zip", "evil.zip"},
      {"..\\..\\evil2.zip", "evil2.zip"},
      {"a/b/c.zip", "c.zip"},
      {"", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"sub/..", nullptr},
      {"dir/", nullptr},
      {"dir\\", nullptr},
#ifdef _WIN32
      // Not Windows file names: a stream of "a", devices, a name Windows cuts.
      {"a:b.zip", nullptr},
      {"con.zip", nullptr},
      {"lpt1", nullptr},
      {"Nul .zip", nullptr},
      {"a*b.zip", nullptr},
      {"x.zip.", nullptr},
      {"x.zip ", nullptr},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filename);
    auto st = update::Download(*services_, UpdateFor(server_.url("/r.zip"), c.filename));
    if (c.stored == nullptr) {
      EXPECT_FALSE(st);
    } else {
      ASSERT_TRUE(st) << st.error().Text();
      EXPECT_EQ(ReadFile(mods_ + "/" + c.stored), ModArchive("mymod"));
    }
  }
  // The explicit length of 7 keeps the NUL inside the string; built from the literal alone it
  // would end after "a".
  auto st = update::Download(*services_, UpdateFor(server_.url("/r.zip"), std::string("a\0b.zip", 7)));
  EXPECT_FALSE(st);
  // Files from the loop stay, so this set covers all its successes at once. It also shows that the
  // name with the NUL wasn't cut to "a" and stored.
  EXPECT_EQ(Entries(), (std::set<std::string>{"c.zip", "evil.zip", "evil2.zip"}));
  // This is where "../evil.zip" would land if it were simply appended to the mods folder.
  EXPECT_FALSE(fs::exists(tmp_ / "evil.zip"));
}

// Names discovery would not read back as a mod, and names that would
// reshape the screen wherever they are printed, are refused; the installed
// file stays. Other kinds of files keep any other name.
TEST_F(DownloadTest, RefusesReleaseNamesThatWouldHideOrGarbleTheMod) {
  server_.Serve("/r.zip", ModArchive("mymod"));
  WriteFile(mods_ + "/foo.zip", "installed");
  // Some names are split into two literals because a hex escape takes in every hex digit after it:
  // "\xa6b" would read the 'b' as part of the escape.
  struct Case {
    std::string filename;
    bool stored;
  } cases[] = {
      {"foo-1.1.0.ZIP", false},
      {"foo.Zip", false},
      {".x.zip", false},
      {"dir/.x.zip", false},
      {".ZIP", false},
      {"\x1b[2Jesc.zip", false},
      {"tab\there.zip", false},
      {"del\x7f.zip", false},
      {"nel\xc2\x85.zip", false},     // C1 as a character
      {"csi\x9b.zip", false},         // C1 as a stray byte
      {"foo.zip\xe2\x80\xae.exe", false},  // U+202E
      {"a\xe2\x81\xa6" "b.zip", false},      // U+2066
      {"a\xd8\x9c" "b.zip", false},           // U+061C
      {"a\xe2\x80\x8f" "b.zip", false},      // U+200F
      {"esc\x1b.dll", false},
      {"caf\xc3\xa9 \xe2\x80\x94 v1.zip", true},
      {"foo.zip.bak", true},
      {"Foo.cs", true},
      {".hidden.dll", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filename);
    auto st = update::Download(*services_, UpdateFor(server_.url("/r.zip"), c.filename));
    if (c.stored) {
      ASSERT_TRUE(st) << st.error().Text();
      // Without a '/', find_last_of returns npos, and adding 1 wraps to 0, so the whole name is
      // kept.
      const std::string name = c.filename.substr(c.filename.find_last_of('/') + 1);
      EXPECT_TRUE(Entries().contains(name));
      // Removed so that the check after the branches finds foo.zip alone in every round.
      fs::remove(platform::ToPath(mods_ + "/" + name));
    } else {
      ASSERT_FALSE(st);
      // The message quotes the name as the release gave it, folder part included: "dir/.x.zip",
      // not ".x.zip".
      EXPECT_EQ(st.error().Text(), "Download: invalid file name \"" + c.filename + "\"");
    }
    EXPECT_EQ(Entries(), std::set<std::string>{"foo.zip"});
    EXPECT_EQ(ReadFile(mods_ + "/foo.zip"), "installed");
  }
}

// Only a zip holding this mod's readable manifest may take a mod's place;
// anything else fails and leaves the mods folder as it was.
TEST_F(DownloadTest, KeepsOnlyAnArchiveOfTheExpectedMod) {
  // Each body is downloaded as mymod 2.0.0. Versions compare by value: "2.0" and "2.0.0+build.7"
  // count as 2.0.0, while "2.0.0-rc.1" doesn't. The damaged archive keeps a readable manifest with
  // the right ID and version, so its failure comes from checking the content of the other entry.
  struct Case {
    const char* what;
    std::string body;
    const char* error;  // nullptr: stored
  } cases[] = {
      {"html page", "<html><body>Rate limited</body></html>\n", "Download: not a mod archive: zip: Not a zip archive"},
      {"empty body", "", "Download: not a mod archive: "},
      {"no manifest", test::ZipBytes({{"readme.txt", "hi"}}), "Download: not a mod archive: "},
      {"manifest below the root", test::ZipBytes({{"mymod/modinfo.json", R"({"modid": "mymod"})"}}),
       "Download: not a mod archive: "},
      {"broken manifest", test::ZipBytes({{"modinfo.json", "{\"modid\": "}}), "Download: not a mod archive: "},
      {"another mod", ModArchive("evil", "2.0.0"), "Download: the archive holds mod \"evil\", not \"mymod\""},
      {"same id in other letter case", ModArchive("MyMod", "2.0.0"), nullptr},
      // Else every later run offers the same update again.
      {"another version", ModArchive("mymod", "1.0.0"), "Download: the archive holds mymod v1.0.0, not v2.0.0"},
      {"a pre-release of it", ModArchive("mymod", "2.0.0-rc.1"),
       "Download: the archive holds mymod v2.0.0-rc.1, not v2.0.0"},
      {"no version", test::ZipBytes({{"modinfo.json", R"({"modid": "mymod"})"}}),
       "Download: the archive holds mymod, not v2.0.0"},
      {"the version with build metadata", ModArchive("mymod", "2.0.0+build.7"), nullptr},
      {"the version without v, shortened", ModArchive("mymod", "2.0"), nullptr},
      {"one damaged entry", Damaged(ModArchive("mymod", "2.0.0", 4096)),
       "Download: damaged archive: zip: assets/big.bin: CRC error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.Serve("/r.zip", c.body);
    auto st = update::Download(*services_, UpdateFor(server_.url("/r.zip"), "mymod_2.0.0.zip", "2.0.0"));
    if (c.error == nullptr) {
      ASSERT_TRUE(st) << st.error().Text();
      EXPECT_EQ(Entries(), std::set<std::string>{"mymod_2.0.0.zip"});
      // The stored file must go, or the emptiness check of a later failing case would find it.
      fs::remove(mods_ + "/mymod_2.0.0.zip");
      continue;
    }
    ASSERT_FALSE(st);
    // A prefix is enough because several expected texts stop before the detail that the zip or
    // manifest reader adds.
    EXPECT_TRUE(st.error().Text().starts_with(c.error)) << st.error().Text();
    EXPECT_TRUE(Entries().empty()) << "no file, no leftover";
  }
  // Other kinds of release files are stored as they come.
  server_.Serve("/r.cs", "<html>not checked</html>");
  auto st = update::Download(*services_, UpdateFor(server_.url("/r.cs"), "mymod.cs"));
  ASSERT_TRUE(st) << st.error().Text();
  EXPECT_EQ(ReadFile(mods_ + "/mymod.cs"), "<html>not checked</html>");
}

// A release may take a name only from nothing or from a copy of its own mod.
TEST_F(DownloadTest, NeverTakesTheNameOfAnotherModsFile) {
  WriteFile(mods_ + "/b_1.0.0.zip", ModArchive("b"));
  WriteFile(mods_ + "/notes.zip", "not a zip, but the user's");
  WriteFile(mods_ + "/shared/modinfo.json", R"({"modid": "shared", "version": "1.0.0"})");
  WriteFile(mods_ + "/mymod.cs", "an earlier script");
  server_.Serve("/r.zip", ModArchive("mymod"));
  server_.Serve("/r.cs", "script");
  // The names are held by another mod's archive, a zip that can't be read, an unpacked mod folder
  // and a script. The script is refused even though its name matches the mod, so a matching file
  // name doesn't prove ownership.
  const std::pair<const char*, const char*> cases[] = {
      {"/r.zip", "b_1.0.0.zip"}, {"/r.zip", "notes.zip"}, {"/r.cs", "shared"}, {"/r.cs", "mymod.cs"}};
  // The served files would be accepted under a free name, so each refusal here is due to the name
  // being taken.
  for (const auto& [path, name] : cases) {
    SCOPED_TRACE(name);
    auto st = update::Download(*services_, UpdateFor(server_.url(path), name));
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Text(), std::string("Download: ") + name + " would replace another mod's file");
  }
  EXPECT_EQ(Entries(), (std::set<std::string>{"b_1.0.0.zip", "mymod.cs", "notes.zip", "shared"}));
  EXPECT_EQ(ReadFile(mods_ + "/b_1.0.0.zip"), ModArchive("b"));
  EXPECT_EQ(ReadFile(mods_ + "/notes.zip"), "not a zip, but the user's");
  EXPECT_EQ(ReadFile(mods_ + "/mymod.cs"), "an earlier script");
}

}  // namespace
}  // namespace tt::update
