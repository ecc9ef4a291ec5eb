// The listing through the real binary, pages from the page cache. The mod
// database is reached through a proxy trap on 127.0.0.1 (every proxy variable
// points at it), so any request that slips past the cache is counted and never
// leaves the machine.

#include <gtest/gtest.h>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include "config/settings.hpp"
#include "modes/listing.hpp"
#include "support/mod_world.hpp"
#include "support/run_program.hpp"
#include "support/services.hpp"

namespace tt::test {
namespace {

const std::string kSep = std::string(80, '=') + "\n";

#ifdef _WIN32
using Socket = SOCKET;
using SockLen = int;
const Socket kNoSocket = INVALID_SOCKET;
Socket OpenListener() {
  WSADATA wsa;
  ::WSAStartup(MAKEWORD(2, 2), &wsa);
  return ::socket(AF_INET, SOCK_STREAM, 0);
}
int Poll(pollfd* p, int ms) { return ::WSAPoll(p, 1, ms); }
void CloseSocket(Socket s) { ::closesocket(s); }
#else
using Socket = int;
using SockLen = socklen_t;
const Socket kNoSocket = -1;
Socket OpenListener() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
int Poll(pollfd* p, int ms) { return ::poll(p, 1, ms); }
void CloseSocket(Socket s) { ::close(s); }
#endif

// Accepts connections on 127.0.0.1 and closes them at once, counting them.
class ProxyTrap {
 public:
  ProxyTrap() {
    fd_ = OpenListener();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    SockLen len = sizeof addr;
    if (fd_ == kNoSocket || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "proxy trap: cannot listen on 127.0.0.1";
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (Poll(&p, 20) <= 0) continue;
        Socket c = ::accept(fd_, nullptr, nullptr);
        if (c != kNoSocket) {
          ++connections_;
          CloseSocket(c);
        }
      }
    });
  }
  ~ProxyTrap() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ != kNoSocket) CloseSocket(fd_);
  }
  int Connections() const { return connections_; }

  // `env` with every proxy variable libcurl reads pointing here.
  std::map<std::string, std::string> Env(std::map<std::string, std::string> env) const {
    std::string proxy = "http://127.0.0.1:" + std::to_string(port_);
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) env[name] = proxy;
    return env;
  }

 private:
  Socket fd_ = kNoSocket;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

void AddFooAndBrokenMod(ModWorld& w) {
  w.AddMod({.entry = "a.zip", .rawFile = "not a zip archive"});
  w.AddMod({.entry = "foo.zip",
            .modid = "foo",
            .name = "Foo",
            .version = "1.2.0",
            .extra = R"("authors": ["Ann", "Bo"], "description": "Does foo", "dependencies": {"game": "*", "bar": "1.0.0"})"});
}

TEST(ListingE2E, TwoModsFromFreshCacheWithoutAnyRequest) {
  ModWorld w;
  AddFooAndBrokenMod(w);
  w.AddPage("foo", "Foo on the database", {{.version = "1.3.0", .filename = "foo-1.3.0.zip"}});
  // The broken mod has no mod id; its page is looked up under the empty id.
  w.AddPageText("", R"({"statuscode": "404"})");
  const std::string zip_before = ReadFile(w.ModsDir() + "/foo.zip");
  ProxyTrap trap;

  RunResult r = RunTanglethorne(w.Args({"--list"}), trap.Env(w.Env()));

  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, kSep + "\x1b[0;31mFile:\t\ta.zip\nError:\t\tzip: Not a zip archive\n\x1b[0m" + kSep +
                       "Name:\t\tFoo\nModID:\t\tfoo\nVersion:\tv1.2.0\nGame Version:\tany\nAuthors:\tAnn, Bo\n"
                       "Description:\tDoes foo\nURL:\t\t" + DefaultPageURL("foo") + "\n" + kSep);
  EXPECT_EQ(trap.Connections(), 0);
  EXPECT_EQ(w.Requests(), 0);
  EXPECT_EQ(Entries(w.ModsDir()), (std::vector<std::string>{"a.zip", "foo.zip"}));
  EXPECT_EQ(ReadFile(w.ModsDir() + "/foo.zip"), zip_before);
}

TEST(ListingE2E, PageThatCantBeFetchedLeavesURLEmpty) {
  ModWorld w;
  w.AddMod({.entry = "foo", .modid = "foo", .name = "Foo", .version = "1.2.0"});
  w.AddPage("foo", "Foo", {});
  ProxyTrap trap;

  // --force skips the fresh cache file, so the fetch runs into the trap.
  RunResult r = RunTanglethorne(w.Args({"--list", "--force"}), trap.Env(w.Env()));

  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, kSep + "Name:\t\tFoo\nModID:\t\tfoo\nVersion:\tv1.2.0\nAuthors:\t\nDescription:\t\nURL:\t\t\n" + kSep);
  EXPECT_GE(trap.Connections(), 1);
}

// Control characters, bidirectional controls, bytes that are not UTF-8 and
// line breaks in a manifest's texts or a file name reach the terminal as
// U+FFFD, so none can reorder a line or forge one; a description's lines stay
// inside its field. The red of the broken mods is still ours.
TEST(ListingE2E, ControlCharactersInManifestTextsAreNotPrinted) {
  ModWorld w;
  w.AddMod({.entry = "a.zip", .rawFile = "not a zip archive"});
#ifndef _WIN32
  // Not UTF-8: an invalid lead, an overlong "/", an encoded surrogate (names
  // on Windows are UTF-16).
  w.AddMod({.entry = "b\xff\xc0\xaf\xed\xa0\x80.zip", .rawFile = "not a zip archive"});
#endif
  w.AddMod({.entry = "evil",
            .manifest = R"({"modid": "evil", "name": "Evil\u001b[2J\u001b]0;pwned\u0007\nModID: fake\rVersion: 9", "version": "1.0.0",
                            "authors": ["\r OK", "\u202eevil.exe\u2066", "\u200fx\u061c"],
                            "description": "C1 \u009b2J, DEL \u007f, kept \u00a0\tand\nline 2\r\nline 3\rline 4\u2028line 5\u2029line 6\u0085end\n"})"});
  w.AddPageText("", R"({"statuscode": "404"})");
  w.AddPage("evil", "Evil", {});
  ProxyTrap trap;

  RunResult r = RunTanglethorne(w.Args({"--list"}), trap.Env(w.Env()));

  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  const std::string R = "\xEF\xBF\xBD";
  const std::string broken = "\nError:\t\tzip: Not a zip archive\n\x1b[0m";
#ifndef _WIN32
  const std::string notUtf8 = kSep + "\x1b[0;31mFile:\t\tb" + R + R + R + R + R + R + ".zip" + broken;
#else
  const std::string notUtf8;
#endif
  EXPECT_EQ(r.out, kSep + "\x1b[0;31mFile:\t\ta.zip" + broken + notUtf8 + kSep + "Name:\t\tEvil" + R + "[2J" + R + "]0;pwned" + R + R +
                       "ModID: fake" + R + "Version: 9\nModID:\t\tevil\nVersion:\tv1.0.0\nAuthors:\t" + R + " OK, " + R +
                       "evil.exe" + R + ", " + R + "x" + R + "\nDescription:\tC1 " + R + "2J, DEL " + R +
                       ", kept \xC2\xA0\tand\n\t\tline 2\n\t\tline 3\n\t\tline 4\n\t\tline 5\n\t\tline 6\n\t\tend\n\t\t"
                       "\nURL:\t\t" + DefaultPageURL("evil") + "\n" + kSep);
}

// The real manifests print as they did before the terminal filter: the
// binary's listing equals the mode's own, unfiltered, output.
TEST(ListingE2E, RealManifestsPrintUnchanged) {
  ModWorld w;
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::string(TT_TEST_DATA_DIR) + "/modinfo")) {
    if (e.path().extension() != ".json") continue;
    w.AddMod({.entry = e.path().stem().string(), .manifest = ReadFile(e.path().string())});
    ++n;
  }
  ASSERT_GE(n, 200);
  ProxyTrap trap;

  RunResult r = RunTanglethorne(w.Args({"--list"}), trap.Env(w.Env()));

  config::Settings s = w.Settings();
  s.ModDBBase = "http://127.0.0.1:1/";  // no page: every URL stays empty, as behind the trap
  std::ostringstream unfiltered;
  {
    TestServices services(s);
    modes::List(services, unfiltered);
  }
  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, unfiltered.str());
  EXPECT_NE(r.out.find("\x1b[0;31m"), std::string::npos);  // some of them are broken
  // Nothing of theirs is replaced; only the two descriptions of two lines
  // have their second line indented.
  EXPECT_EQ(r.out.find("\xEF\xBF\xBD"), std::string::npos);
  EXPECT_NE(r.out.find("\nDescription:\tIn-game alloy calculator. \n\t\tCalculates amount of needed nuggets"),
            std::string::npos);
  EXPECT_NE(r.out.find("\nDescription:\t- 2x1 planters\n\t\t- Plant dry grass"), std::string::npos);
  std::size_t indented = 0;
  for (std::size_t at = 0; (at = r.out.find("\n\t\t", at)) != std::string::npos; ++at) ++indented;
  EXPECT_EQ(indented, 2u);
}

#ifndef _WIN32
// Anyone may write to this cache folder, so the fresh page in it could be
// anyone's: it is not read, the page is asked for (and here can't be had),
// and one line on standard error says why.
TEST(ListingE2E, CacheFolderOthersCanWriteIsIgnored) {
  ModWorld w;
  w.AddMod({.entry = "foo", .modid = "foo", .name = "Foo", .version = "1.2.0"});
  w.AddPage("foo", "Foo", {});
  std::filesystem::permissions(w.CacheDir(), std::filesystem::perms(0777));
  ProxyTrap trap;

  RunResult r = RunTanglethorne(w.Args({"--list"}), trap.Env(w.Env()));

  ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
  EXPECT_EQ(r.out, kSep + "Name:\t\tFoo\nModID:\t\tfoo\nVersion:\tv1.2.0\nAuthors:\t\nDescription:\t\nURL:\t\t\n" + kSep);
  EXPECT_EQ(r.err, "Not using the page cache: " + w.CacheDir() + " can be written by other users\n");
  EXPECT_GE(trap.Connections(), 1);
}
#endif

}  // namespace
}  // namespace tt::test
