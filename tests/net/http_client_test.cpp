/*
 * Runs the curl client against servers on the loopback address and checks the heads, bodies and
 * error texts that come back. Most tests use LocalServer; raw sockets serve where the reply must
 * lack a reason phrase or never come, and a spawned nghttpd speaks HTTP/2. A sink of the test's
 * own is passed where the calls to it matter, while GetWhole is used where the gathered body or
 * the error is enough. Tests that count connections or set options build their own client, because
 * the shared one carries its state from test to test.
 */
#include "net/http_client.hpp"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/curl_http_client.hpp"
#include "platform/native_io.hpp"
#include "support/local_server.hpp"
#include "support/temp_dir.hpp"
#include "support/test_certs.hpp"

namespace tt::net {
namespace {

using test::LocalServer;

// One client shared by the tests that need nothing of their own, as the
// program shares one.
CurlHttpClient& SharedClient() {
  // Built on the first call and destroyed at program exit, so it outlives the servers that the
  // tests create as locals.
  static CurlHttpClient client;
  return client;
}

// Counts heads instead of setting a flag, so a second head, such as one from a redirect, would be
// noticed. Data arriving before any head is returned as an error, which makes the transfer fail.
class RecordingSink final : public HttpBodySink {
 public:
  Status OnHead(const HttpHead& h) override {
    ++heads;
    head = h;
    return {};
  }
  Status OnData(std::string_view chunk) override {
    if (heads == 0) return Fail("data before head");
    body.append(chunk);
    return {};
  }
  int heads = 0;
  HttpHead head;
  std::string body;
};

TEST(HttpClientTest, StatusLineAndDeclaredLength) {
  LocalServer server;
  server.Serve("/ok", "hello", 200);
  server.Serve("/missing", "nope", 404);
  server.Serve("/broken", "", 500);
  CurlHttpClient client;
  struct Case {
    const char* path;
    long status;
    const char* line;
    const char* body;
  } cases[] = {
      {"/ok", 200, "200 OK", "hello"},
      {"/missing", 404, "404 Not Found", "nope"},
      {"/broken", 500, "500 Internal Server Error", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    RecordingSink sink;
    // A 404 or 500 is still a successful Get: the status is reported in the head, and the error
    // side is left for transfers that fail.
    auto head = client.Get(server.url(c.path), sink);
    ASSERT_TRUE(head) << head.error().Text();
    EXPECT_EQ(head->Status, c.status);
    EXPECT_EQ(head->StatusLine, c.line);
    EXPECT_EQ(head->ContentLength, std::string(c.body).size());
    EXPECT_EQ(sink.heads, 1) << "the head reaches the sink once, also for an empty body";
    EXPECT_EQ(sink.head.StatusLine, c.line);
    EXPECT_EQ(sink.body, c.body);
  }
}

#ifdef _WIN32
using Socket = SOCKET;
long ReadSome(Socket s, char* buf, std::size_t n) { return ::recv(s, buf, static_cast<int>(n), 0); }
void WriteAll(Socket s, const std::string& data) { (void)::send(s, data.data(), static_cast<int>(data.size()), 0); }
void CloseSocket(Socket s) { ::closesocket(s); }
#else
using Socket = int;
long ReadSome(Socket s, char* buf, std::size_t n) { return ::read(s, buf, n); }
// The negation uses the result of write; a bare cast to void does not silence GCC's unused-result
// warning.
void WriteAll(Socket s, const std::string& data) { (void)!::write(s, data.data(), data.size()); }
void CloseSocket(Socket s) { ::close(s); }
#endif

// HTTP/2 carries no reason phrase; the status line then uses the standard
// text, so messages read the same whatever the server speaks.
TEST(HttpClientTest, StatusLineWithoutReasonGetsTheStandardText) {
#ifdef _WIN32
  // Winsock must be started before the first socket call.
  WSADATA wsa;
  ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  int len = sizeof(sockaddr_in);
#else
  socklen_t len = sizeof(sockaddr_in);
#endif
  Socket listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so bind picks a free one. getsockname then writes it into addr, from which
  // the URL is built.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  // The request below blocks until it is answered, so the reply needs a thread of its own. The
  // socket is already listening, so the client can connect before accept is reached.
  std::thread server([listener] {
    Socket conn = ::accept(listener, nullptr, nullptr);
    std::string request;
    char buf[1024];
    // A blank line ends the request head, and a GET has no body after it. The search covers
    // everything received so far, because the four bytes may be split across reads.
    while (request.find("\r\n\r\n") == std::string::npos) {
      long n = ReadSome(conn, buf, sizeof buf);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    // The reason phrase after "404 " is empty, which is the case under test.
    const std::string reply = "HTTP/1.1 404 \r\nContent-Length: 2\r\nConnection: close\r\n\r\nno";
    WriteAll(conn, reply);
    CloseSocket(conn);
  });
  CurlHttpClient client;
  auto r = GetWhole(client, "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/");
  // Joined before the first assertion, since returning with a joinable thread would end the whole
  // program.
  server.join();
  CloseSocket(listener);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->Head.StatusLine, "404 Not Found");
  EXPECT_EQ(r->Body, "no");
}

// A server that accepts and never answers, and one that drips a byte every
// 100 ms: both fail once the transfer stalls for the (here shortened) limit.
TEST(HttpClientTest, AStalledTransferFails) {
  CurlHttpClient client(ClientOptions{.Stall = {.Seconds = 1}});
  Socket silent = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
#ifdef _WIN32
  int len = sizeof(sockaddr_in);
#else
  socklen_t len = sizeof(sockaddr_in);
#endif
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::listen(silent, 4), 0);  // the kernel accepts; nobody answers
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len), 0);

  // Declared before the server, and so destroyed after it: the handler holds a reference to it.
  std::atomic<bool> done{false};
  LocalServer server;
  server.Handle("/drip", [&done](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "application/octet-stream", [&done](size_t offset, size_t, httplib::DataSink& sink) {
      // Returning false ends the response, so setting done lets the server thread stop instead of
      // dripping on.
      if (done || !sink.is_writable()) return false;
      // This is about 10 bytes a second, so the full 1000 bytes would take some 100 seconds if the
      // client did not give up.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return sink.write("d", 1) && offset < 1000;
    });
  });

  const std::string urls[] = {"http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/page",
                              server.url("/drip")};
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    const auto start = std::chrono::steady_clock::now();
    auto r = GetWhole(client, url);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().Text().find("Operation too slow"), std::string::npos) << r.error().Text();
    // Leaves slack over the one-second limit while staying far below the length of the full drip.
    EXPECT_LT(took, std::chrono::seconds(5));
  }
  done = true;
  CloseSocket(silent);
}

// A whole body is held in memory only up to its limit, declared or not.
TEST(HttpClientTest, GetWholeRefusesABodyOverItsLimit) {
  LocalServer server;
  const std::string body(1000, 'b');
  server.Serve("/declared", body);
  server.Handle("/chunked", [&body](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&body](size_t offset, httplib::DataSink& sink) {
      if (offset < body.size()) {
        // Offsets run 0, 100, up to 900, and the call at 1000 ends the body. The total is never
        // declared, so the client can notice the excess only while receiving.
        sink.write(body.data() + offset, 100);
      } else {
        sink.done();
      }
      return true;
    });
  });
  for (const char* path : {"/declared", "/chunked"}) {
    SCOPED_TRACE(path);
    // The body has exactly 1000 bytes: a limit of 999 refuses it and a limit of 1000 accepts it,
    // so the limit is inclusive.
    auto over = GetWhole(SharedClient(), server.url(path), 999);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().Text(), "body larger than 999 bytes");
    auto fits = GetWhole(SharedClient(), server.url(path), 1000);
    ASSERT_TRUE(fits) << fits.error().Text();
    EXPECT_EQ(fits->Body, body);
  }
}

TEST(HttpClientTest, FollowsRedirectsAndReportsTheFinalResponse) {
  LocalServer server;
  // One redirect gives a bare path and the other a full URL, so both forms of target are followed.
  server.Redirect("/a", "/b", 302);
  server.Redirect("/b", server.url("/c"), 301);
  server.Serve("/c", "final");
  CurlHttpClient client;
  RecordingSink sink;
  auto head = client.Get(server.url("/a"), sink);
  ASSERT_TRUE(head) << head.error().Text();
  EXPECT_EQ(head->StatusLine, "200 OK");
  // The heads of the 302 and 301 responses must not reach the sink, only that of the final one.
  EXPECT_EQ(sink.heads, 1);
  EXPECT_EQ(sink.body, "final");
}

TEST(HttpClientTest, SendsNoHeadersOfItsOwn) {
  LocalServer server;
  server.Serve("/x", "x");
  auto r = GetWhole(SharedClient(), server.url("/x"));
  ASSERT_TRUE(r) << r.error().Text();
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].headers.count("User-Agent"), 0u);
  // libcurl sends this header by default.
  EXPECT_EQ(reqs[0].header("Accept"), "*/*");
}

// A small compressed answer could inflate to gigabytes: nothing is offered,
// and what a server sends compressed anyway reaches the sink as sent.
TEST(HttpClientTest, AsksForNoEncodingAndDecodesNone) {
  LocalServer server;
  // The length is given because the text holds a zero byte, at which the plain constructor would
  // stop after three bytes. Four leading bytes and fifteen of text make 19.
  const std::string sent("\x1f\x8b\x08\x00not really gzip", 19);
  server.Handle("/gz", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(sent, "application/octet-stream");
  });
  RecordingSink sink;
  auto head = SharedClient().Get(server.url("/gz"), sink);
  ASSERT_TRUE(head) << head.error().Text();
  EXPECT_EQ(server.requests().at(0).headers.count("Accept-Encoding"), 0u);
  EXPECT_EQ(sink.body, sent);
  EXPECT_EQ(head->ContentLength, sent.size());
}

TEST(HttpClientTest, SinkErrorAbortsAndIsReturned) {
  LocalServer server;
  // A body of 1 MiB normally arrives in many pieces, so the single call counted below shows that
  // nothing more is delivered after the sink's error.
  server.Serve("/x", std::string(1 << 20, 'x'));
  const Error stop("stop here");
  struct Stopping final : HttpBodySink {
    explicit Stopping(const Error& e) : err(e) {}
    Status OnHead(const HttpHead&) override { return {}; }
    Status OnData(std::string_view) override {
      ++calls;
      return std::unexpected(err);
    }
    const Error& err;
    int calls = 0;
  } sink(stop);
  auto head = SharedClient().Get(server.url("/x"), sink);
  ASSERT_FALSE(head);
  EXPECT_TRUE(Is(head.error(), stop));
  EXPECT_EQ(sink.calls, 1);
}

// Sinks run on the client's one worker thread: a request from inside one
// could never be served, so it fails instead of hanging the program.
TEST(HttpClientTest, RequestFromInsideASinkFailsInsteadOfDeadlocking) {
  LocalServer server;
  server.Serve("/outer", "outer");
  server.Serve("/inner", "inner");
  CurlHttpClient client;
  struct Nesting final : HttpBodySink {
    Nesting(CurlHttpClient& c, std::string u) : client(c), url(std::move(u)) {}
    Status OnHead(const HttpHead&) override {
      // Asks the same client that is running this sink. The refusal is passed on as the sink's own
      // error, which aborts the outer request and so becomes its result.
      auto r = GetWhole(client, url);
      if (!r) return std::unexpected(r.error());
      return {};
    }
    Status OnData(std::string_view) override { return {}; }
    CurlHttpClient& client;
    std::string url;
  } sink(client, server.url("/inner"));
  auto head = client.Get(server.url("/outer"), sink);
  ASSERT_FALSE(head);
  EXPECT_NE(head.error().Text().find("inside another request"), std::string::npos) << head.error().Text();
  // The client still serves requests afterwards.
  auto r = GetWhole(client, server.url("/inner"));
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->Body, "inner");
}

TEST(HttpClientTest, TransportErrorNamesTheAddress) {
  int port;
  {
    // Lives just long enough to yield a port number. Once it is destroyed, nothing is expected to
    // listen there and the connect fails.
    LocalServer gone;
    port = gone.port();
  }
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  auto r = GetWhole(SharedClient(), url);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find(url), std::string::npos) << r.error().Text();
  EXPECT_NE(r.error().Text().find("connect"), std::string::npos) << r.error().Text();
}

TEST(HttpClientTest, ReusesConnectionsAcrossRequestsAndThreads) {
  LocalServer server;
  server.Serve("/page", std::string(4096, 'p'), 200, "application/json");
  CurlHttpClient client;
  // One after another, the requests can all use the connection that the first one opened.
  for (int i = 0; i < 50; ++i) {
    auto r = GetWhole(client, server.url("/page"));
    ASSERT_TRUE(r) << r.error().Text();
  }
  EXPECT_EQ(server.connections(), 1u);

  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  // Ten threads with five requests each add 50 to the 50 above, which gives the 100 checked below.
  for (int t = 0; t < 10; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        if (!GetWhole(client, server.url("/page"))) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(server.requests().size(), 100u);
  EXPECT_LE(server.connections(), 10u);
}

// Two hosts, so the per-host connection limit alone would allow 20: the
// client itself runs no more than ten transfers at once, whoever asks.
TEST(HttpClientTest, NeverMoreThanTenTransfersAtOnce) {
  // The handlers hold shared ownership of both counters, so these last as long as a handler may
  // use them.
  auto inFlight = std::make_shared<std::atomic<int>>(0);
  auto most = std::make_shared<std::atomic<int>>(0);
  auto slow = [inFlight, most](const httplib::Request&, httplib::Response& res) {
    const int now = ++*inFlight;
    // Raises the maximum without a lock. A failed exchange reloads seen, and the loop ends once
    // the stored value is at least now: with now 7 and seen 5, another thread storing 8 makes the
    // exchange fail, seen becomes 8 and nothing is written.
    for (int seen = most->load(); now > seen && !most->compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    // Counted down before the response goes out. Otherwise the client could finish this transfer
    // and start the next while this one still counted, and the maximum could exceed ten without
    // any fault in the client.
    --*inFlight;
    res.set_content("x", "application/octet-stream");
  };
  LocalServer pages, files;
  pages.Handle("/slow", slow);
  files.Handle("/slow", slow);
  CurlHttpClient client;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  // Twelve threads per server, 24 in all, are well over the limit, so some have to wait.
  for (int t = 0; t < 24; ++t) {
    threads.emplace_back([&, t] {
      if (!GetWhole(client, (t % 2 == 0 ? pages : files).url("/slow"))) ++failures;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_LE(most->load(), static_cast<int>(kTransfersAtOnce));
  // Without a lower bound, a client that ran its transfers one by one would pass as well.
  EXPECT_GE(most->load(), 5) << "transfers did not overlap";
}

TEST(HttpClientTest, HttpsNeedsATrustedCertificate) {
  LocalServer server(LocalServer::Scheme::https);
  server.Serve("/secure", "secret");
  {
#ifdef _WIN32
    // Under Wine, Schannel accepts any certificate when it checks against
    // the system store, so the refusal is shown with a CA file that lacks the
    // test CA: the server's own certificate is no authority.
    CurlHttpClient client(ClientOptions{.CaFile = test::GetTestCerts().cert_file});
#else
    CurlHttpClient client;
#endif
    auto r = GetWhole(client, server.url("/secure"));
    ASSERT_FALSE(r) << "the test CA is in no system store";
    EXPECT_NE(r.error().Text().find("certificate"), std::string::npos) << r.error().Text();
  }
  {
    // Server and URL are the same as above and only the CA file differs, so the refusal came from
    // the missing authority.
    CurlHttpClient client(ClientOptions{.CaFile = test::GetTestCerts().ca_file});
    auto r = GetWhole(client, server.url("/secure"));
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_EQ(r->Body, "secret");
  }
}

TEST(HttpClientTest, GetWholeGathersWhatAnyClientHandsItsSink) {
  // GetWhole relies only on the HttpClient interface: this one ignores the URL, opens no
  // connection, and hands the sink a head followed by its four bytes.
  struct Fake final : HttpClient {
    Result<HttpHead> Get(const std::string&, HttpBodySink& sink) override {
      HttpHead h{200, "200 OK", 4};
      TT_TRY(sink.OnHead(h));
      TT_TRY(sink.OnData("fake"));
      return h;
    }
  } fake;
  auto r = GetWhole(fake, "http://unused.invalid/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Body, "fake");
  EXPECT_EQ(r->Head.StatusLine, "200 OK");
}

#ifndef _WIN32
// nghttpd (Debian's nghttp2-server) on 127.0.0.1, serving `docs` over HTTP/2
// with the test certificate and logging every frame it handles.
class Http2Server {
 public:
  static bool Available() { return ::access("/usr/sbin/nghttpd", X_OK) == 0; }

  Http2Server(const std::string& docs, const std::string& log) {
    const auto& certs = test::GetTestCerts();
    // Another process can take the free port before nghttpd binds it, so up to five attempts are
    // made, each with a newly chosen port.
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
      port_ = FreePort();
      const std::string port = std::to_string(port_);
      const std::string htdocs = "--htdocs=" + docs;
      const char* argv[] = {"nghttpd", "-v", "--address=127.0.0.1", htdocs.c_str(), port.c_str(),
                            certs.key_file.c_str(), certs.cert_file.c_str(), nullptr};
      posix_spawn_file_actions_t files;
      posix_spawn_file_actions_init(&files);
      // Opened afresh for each attempt, so the log holds the output of the last one only. Standard
      // error is then made a duplicate of the same descriptor, so both streams share one file
      // offset and do not overwrite each other.
      posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      posix_spawn_file_actions_adddup2(&files, 1, 2);
      pid_t pid = -1;
      if (posix_spawn(&pid, "/usr/sbin/nghttpd", &files, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
      posix_spawn_file_actions_destroy(&files);
      // Stored only once connections are accepted, so ok() means a usable server. On failure
      // WaitListening has already reaped the process.
      if (pid > 0 && WaitListening(pid)) pid_ = pid;
    }
  }
  ~Http2Server() { Stop(); }
  bool ok() const { return pid_ > 0; }
  std::string url(const std::string& path) const { return "https://localhost:" + std::to_string(port_) + path; }
  // Ends the server, so that its log is complete.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    // Makes a second call, such as the destructor's after an explicit Stop, do nothing; the old
    // number might by then belong to another process.
    pid_ = -1;
  }

 private:
  // Binds to port 0 to have the system choose, reads the number back and closes the socket. The
  // port is not reserved from then on.
  static int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), len);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    return ntohs(addr.sin_port);
  }
  // True once the server accepts connections; false (and reaped) when it
  // ended first, e.g. because another process took the port meanwhile.
  bool WaitListening(pid_t pid) {
    // 500 rounds with a pause of 10 ms give the server about five seconds to come up.
    for (int i = 0; i < 500; ++i) {
      // With WNOHANG the call returns 0 while the process runs and its pid once it has ended; that
      // also reaps it, so no further wait is needed.
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
      // A new socket for each try, because POSIX leaves the state of a socket unspecified after a
      // failed connect.
      int s = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(static_cast<uint16_t>(port_));
      bool up = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(s);
      if (up) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
  }

  int port_ = 0;
  pid_t pid_ = -1;
};

// Distinct sessions in nghttpd's verbose log: each line names its "[id=N]".
// The probe connection that saw the server up holds none (no TLS hand-shake).
std::set<std::string> SessionsWithRequests(const std::string& log) {
  std::set<std::string> ids;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("[id=") || line.find(":path:") == std::string::npos) continue;
    // Keeps the prefix up to and including the bracket, such as "[id=3]"; the set merges the many
    // lines of one session.
    ids.insert(line.substr(0, line.find(']') + 1));
  }
  return ids;
}

// Parallel page fetches against an HTTP/2 server share one connection.
TEST(HttpClientTest, ParallelRequestsMultiplexOneHttp2Connection) {
  if (!Http2Server::Available()) GTEST_SKIP() << "nghttpd (Debian package nghttp2-server) is not installed";
  test::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "docs").c_str(), 0755), 0);
  const std::string page(64 * 1024, 'p');
  test::WriteFile(dir / "docs/page", page);
  Http2Server server(dir / "docs", dir / "nghttpd.log");
  ASSERT_TRUE(server.ok()) << test::ReadFile(dir / "nghttpd.log");
  // The test CA is needed for the TLS handshake, in which HTTP/2 is negotiated.
  CurlHttpClient client(ClientOptions{.CaFile = test::GetTestCerts().ca_file});

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // Ten threads with two fetches each make the 20 requests that are counted in the log.
  for (int t = 0; t < 10; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2; ++i) {
        auto r = GetWhole(client, server.url("/page"));
        if (!r || r->Head.Status != 200 || r->Body != page) {
          ++failures;
          if (!r) ADD_FAILURE() << r.error().Text();
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  server.Stop();
  const std::string log = test::ReadFile(dir / "nghttpd.log");
  EXPECT_EQ(failures.load(), 0);
  std::size_t requests = 0;
  for (std::size_t at = log.find(":path: /page"); at != std::string::npos; at = log.find(":path: /page", at + 1)) ++requests;
  EXPECT_EQ(requests, 20u);
  // The threads start together with no connection open yet, so a single session shows that the
  // early requests also shared one instead of each opening its own.
  EXPECT_EQ(SessionsWithRequests(log).size(), 1u) << log.substr(0, 4000);
}
#endif

}  // namespace
}  // namespace tt::net
