#pragma once
// An HTTP or HTTPS server on 127.0.0.1 at a free port, for tests. It starts
// in the constructor and stops in the destructor. Routes can be added at any
// time, also while requests run. Unknown paths get "404 Not Found".
//
//   tt::test::LocalServer server;                       // or {LocalServer::Scheme::https}
//   server.Serve("/api/mod/1", body, 200, "application/json");
//   server.Redirect("/old.zip", "/new.zip");
//   server.ServeFile("/big.zip", path_on_disk);
//   ... server.url("/api/mod/1") ...; server.connections(); server.requests();
//
// HTTPS uses GetTestCerts(): clients must trust its CA (CURL_CA_BUNDLE) and
// use url(), which names the host "localhost".

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tt::test {

// One request as the server received it.
struct ReceivedRequest {
  std::string method;
  std::string target;  // raw request target: path and query exactly as sent
  std::string path;    // decoded path, as routes match it
  httplib::Headers headers;
  std::string header(const std::string& name) const;  // "" when absent
};

class LocalServer {
 public:
  enum class Scheme { http, https };
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit LocalServer(Scheme scheme = Scheme::http);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>/" or "https://localhost:<port>/".
  std::string base_url() const;
  // base_url() without its "/" followed by `path` (which starts with "/").
  std::string url(const std::string& path) const;

  // Routes match the decoded path exactly (the query is not part of it); a
  // later route for the same path replaces the earlier one.
  void Handle(const std::string& path, Handler handler);
  // A fixed answer. Text types (text/*, JSON) may be sent compressed when the
  // client accepts it; "application/octet-stream" never is.
  void Serve(const std::string& path, std::string body, int status = 200,
             std::string content_type = "application/octet-stream");
  // The file's bytes, read from disk piece by piece while sending.
  void ServeFile(const std::string& path, std::string file_path,
                 std::string content_type = "application/octet-stream");
  // An answer with `status` and Location: `location`.
  void Redirect(const std::string& path, std::string location, int status = 302);
  // Declares Content-Length body.size(), sends the first half, then drops the
  // connection.
  void ServeCut(const std::string& path, std::string body);

  // Every later request waits this long before it is answered.
  void SetDelay(std::chrono::milliseconds delay) { delay_ms_ = delay.count(); }
  // Requests whose path starts with `prefix` wait until ReleaseHeld (at most
  // a minute), however slow the machine is: for a test that acts while a run
  // is half-way.
  void HoldPaths(std::string prefix);
  void ReleaseHeld();

  // TCP connections accepted so far.
  std::size_t connections() const { return connections_.load(); }
  // Requests received so far, in order of arrival.
  std::vector<ReceivedRequest> requests() const;

 private:
  void Dispatch(const httplib::Request& req, httplib::Response& res);

  Scheme scheme_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<std::size_t> connections_{0};
  std::atomic<long long> delay_ms_{0};
  mutable std::mutex mutex_;
  std::map<std::string, Handler> routes_;
  std::vector<ReceivedRequest> requests_;
  std::string held_prefix_;  // guarded by mutex_; empty: nothing held
  std::condition_variable released_;
};

}  // namespace tt::test
