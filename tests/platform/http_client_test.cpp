/*
 * Runs the curl-based HTTP client against servers on the loopback address and checks what callers
 * get from it. A request hands the head to a sink first and then the body in pieces, and returns
 * the head or an error; GetWhole gathers both into one value. The cases cover status lines,
 * redirects, compression, errors from the sink and from the connection, connection reuse and
 * certificates. The last one swaps the process-wide default client for a fake.
 */
#include "platform/http_client.hpp"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/curl_http_client.hpp"
#include "platform/native_io.hpp"
#include "support/local_server.hpp"
#include "support/test_certs.hpp"

namespace tt::platform {
namespace {

using test::LocalServer;

// Sets (or, with nullopt, removes) an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is read before the new one is put in place, so the destructor can restore it, or
  // remove the variable if it wasn't set. Only the pointer to the name is kept, so the name must
  // outlive the object; the callers pass literals.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    old_ = GetEnv(name);
    Put(value);
  }
  ~ScopedEnv() { Put(old_); }

 private:
  void Put(const std::optional<std::string>& value) {
#ifdef _WIN32
    ::SetEnvironmentVariableW(Widen(name_).c_str(), value ? Widen(*value).c_str() : nullptr);
#else
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
#endif
  }

  const char* name_;
  std::optional<std::string> old_;
};

// Keeps what a request delivers and counts the heads, so a test can tell one call from several.
// Data that comes before a head is answered with an error, which makes a wrong order fail the
// request.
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
    auto head = client.Get(server.url(c.path), sink);
    ASSERT_TRUE(head) << head.error().Text();
    EXPECT_EQ(head->status, c.status);
    EXPECT_EQ(head->status_line, c.line);
    // For the empty body this expects a declared length of 0, which is not the same as no length
    // at all.
    EXPECT_EQ(head->content_length, std::string(c.body).size());
    EXPECT_EQ(sink.heads, 1) << "the head reaches the sink once, also for an empty body";
    EXPECT_EQ(sink.head.status_line, c.line);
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
// The "!" makes use of the result, because GCC's unused-result warning is not silenced by a cast
// to void alone.
void WriteAll(Socket s, const std::string& data) { (void)!::write(s, data.data(), data.size()); }
void CloseSocket(Socket s) { ::close(s); }
#endif

// HTTP/2 carries no reason phrase; the status line then uses the standard
// text, so messages read the same whatever the server speaks.
TEST(HttpClientTest, StatusLineWithoutReasonGetsTheStandardText) {
#ifdef _WIN32
  // Winsock must be started before the first socket call in this test.
  WSADATA wsa;
  ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  int len = sizeof(sockaddr_in);
#else
  socklen_t len = sizeof(sockaddr_in);
#endif
  Socket listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // The port stays 0 from the zeroed struct, so the system picks a free one at bind, and
  // getsockname then writes it back into addr for the client's URL.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  // Answers a single connection. The socket is already listening, so a client that connects before
  // accept runs is queued and not refused.
  std::thread server([listener] {
    Socket conn = ::accept(listener, nullptr, nullptr);
    std::string request;
    char buf[1024];
    // The request may arrive in pieces, so reading goes on until the blank line that ends its
    // headers, or until the peer closes or an error occurs.
    while (request.find("\r\n\r\n") == std::string::npos) {
      long n = ReadSome(conn, buf, sizeof buf);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    // Nothing follows the space after 404, so the reason is empty and "Not Found" in the result
    // can't have come from the server.
    const std::string reply = "HTTP/1.1 404 \r\nContent-Length: 2\r\nConnection: close\r\n\r\nno";
    WriteAll(conn, reply);
    CloseSocket(conn);
  });
  CurlHttpClient client;
  auto r = GetWhole(client, "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/");
  server.join();
  CloseSocket(listener);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->head.status_line, "404 Not Found");
  EXPECT_EQ(r->body, "no");
}

TEST(HttpClientTest, FollowsRedirectsAndReportsTheFinalResponse) {
  LocalServer server;
  // The first hop gives a bare path and the second a full URL, so both forms of Location are
  // followed. The sink must see one head only, that of /c.
  server.Redirect("/a", "/b", 302);
  server.Redirect("/b", server.url("/c"), 301);
  server.Serve("/c", "final");
  CurlHttpClient client;
  RecordingSink sink;
  auto head = client.Get(server.url("/a"), sink);
  ASSERT_TRUE(head) << head.error().Text();
  EXPECT_EQ(head->status_line, "200 OK");
  EXPECT_EQ(sink.heads, 1);
  EXPECT_EQ(sink.body, "final");
}

TEST(HttpClientTest, SendsNoHeadersOfItsOwn) {
  LocalServer server;
  server.Serve("/x", "x");
  auto r = GetWhole(DefaultHttpClient(), server.url("/x"));
  ASSERT_TRUE(r) << r.error().Text();
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].headers.count("User-Agent"), 0u);
  EXPECT_EQ(reqs[0].header("Accept"), "*/*");
}

TEST(HttpClientTest, DecodesCompressedBodies) {
  LocalServer server;
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " of a compressible body\n";
  server.Serve("/text", text, 200, "text/plain");
  RecordingSink sink;
  auto head = DefaultHttpClient().Get(server.url("/text"), sink);
  ASSERT_TRUE(head) << head.error().Text();
  EXPECT_NE(server.requests().at(0).header("Accept-Encoding").find("gzip"), std::string::npos);
  EXPECT_EQ(sink.body, text);
  // The declared length was that of the encoded bytes, not of what the sink got.
  EXPECT_EQ(head->content_length, std::nullopt);
}

TEST(HttpClientTest, SinkErrorAbortsAndIsReturned) {
  LocalServer server;
  // At 1 MiB the body is far too big for one chunk, so a single OnData call shows that the error
  // stopped the transfer.
  server.Serve("/x", std::string(1 << 20, 'x'));
  const Error stop("stop here");
  struct Stopping final : HttpBodySink {
    explicit Stopping(const Error& e) : err(e) {}
    Status OnHead(const HttpHead&) override { return {}; }
    Status OnData(std::string_view) override {
      ++calls;
      return std::unexpected(err);
    }
    // Refers to the caller's error without copying it, so "stop" must outlive the sink.
    const Error& err;
    int calls = 0;
  } sink(stop);
  auto head = DefaultHttpClient().Get(server.url("/x"), sink);
  ASSERT_FALSE(head);
  EXPECT_TRUE(Is(head.error(), stop));
  EXPECT_EQ(sink.calls, 1);
}

TEST(HttpClientTest, TransportErrorNamesTheAddress) {
  int port;
  {
    // The server is used only to get a port number; once it is destroyed at the end of the block,
    // nothing should listen there and connecting fails.
    LocalServer gone;
    port = gone.port();
  }
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  auto r = GetWhole(DefaultHttpClient(), url);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find(url), std::string::npos) << r.error().Text();
  EXPECT_NE(r.error().Text().find("connect"), std::string::npos) << r.error().Text();
}

TEST(HttpClientTest, ReusesConnectionsAcrossRequestsAndThreads) {
  LocalServer server;
  server.Serve("/page", std::string(4096, 'p'), 200, "application/json");
  CurlHttpClient client;
  for (int i = 0; i < 50; ++i) {
    auto r = GetWhole(client, server.url("/page"));
    ASSERT_TRUE(r) << r.error().Text();
  }
  EXPECT_EQ(server.connections(), 1u);

  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 10; ++t) {
    // Gtest's fatal assertions would only leave the thread's own function, so failures are counted
    // in an atomic and checked after the joins.
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        if (!GetWhole(client, server.url("/page"))) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // 50 requests in a row and 10 threads with 5 each make 100.
  EXPECT_EQ(server.requests().size(), 100u);
  // At most one connection for each thread, with the one from the first loop included in the
  // count, so that one has to be reused as well.
  EXPECT_LE(server.connections(), 10u);
}

TEST(HttpClientTest, HttpsNeedsATrustedCertificate) {
  LocalServer server(LocalServer::Scheme::https);
  server.Serve("/secure", "secret");
  {
#ifdef _WIN32
    // Under Wine, Schannel accepts any certificate when it checks against
    // the system store, so the refusal is shown with a CA file that lacks the
    // test CA: the server's own certificate is no authority.
    ScopedEnv env("CURL_CA_BUNDLE", test::GetTestCerts().cert_file);
#else
    // A bundle named in the environment of the test run could change the outcome, so the variable
    // is removed for this block. The client is built after that and destroyed before the old value
    // returns.
    ScopedEnv env("CURL_CA_BUNDLE", std::nullopt);
#endif
    CurlHttpClient client;
    auto r = GetWhole(client, server.url("/secure"));
    ASSERT_FALSE(r) << "the test CA is in no system store";
    EXPECT_NE(r.error().Text().find("certificate"), std::string::npos) << r.error().Text();
  }
  {
    ScopedEnv env("CURL_CA_BUNDLE", test::GetTestCerts().ca_file);
    CurlHttpClient client;
    auto r = GetWhole(client, server.url("/secure"));
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_EQ(r->body, "secret");
  }
}

TEST(HttpClientTest, ScopedClientReplacesTheDefaultForItsLifetime) {
  struct Fake final : HttpClient {
    Result<HttpHead> Get(const std::string&, HttpBodySink& sink) override {
      // The third field is the body's length: "fake" has 4 bytes.
      HttpHead h{200, "200 OK", 4};
      TT_TRY(sink.OnHead(h));
      TT_TRY(sink.OnData("fake"));
      return h;
    }
  } fake;
  HttpClient* real = &DefaultHttpClient();
  {
    ScopedHttpClient scoped(fake);
    EXPECT_EQ(&DefaultHttpClient(), &fake);
    // Names under .invalid never resolve, so an answer can only come from the fake.
    auto r = GetWhole(DefaultHttpClient(), "http://unused.invalid/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "fake");
  }
  EXPECT_EQ(&DefaultHttpClient(), real);
}

}  // namespace
}  // namespace tt::platform
