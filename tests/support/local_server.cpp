/*
 * Runs a real HTTP or HTTPS server on a loopback port for tests. The constructor binds the port,
 * starts the accept loop on its own thread and returns once that loop runs. A single catch-all
 * route sends GET requests to Dispatch, which applies the delay and the hold, records the request
 * and runs the handler registered for its path. Serve, ServeFile, Redirect and ServeCut all
 * register such handlers through Handle. One mutex guards the routes, the request log and the held
 * prefix, so tests may change them while the server runs.
 */
#include "support/local_server.hpp"

#ifdef __linux__
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/test_certs.hpp"

namespace tt::test {

namespace {

// Counts accepted connections: the server hands each one to its task queue.
class CountingQueue final : public httplib::TaskQueue {
 public:
  // Keeps a reference to the caller's counter, which must therefore outlive the queue.
  CountingQueue(std::atomic<std::size_t>& count, std::size_t threads) : count_(count), pool_(threads) {}
  void enqueue(std::function<void()> fn) override {
    ++count_;
    pool_.enqueue(std::move(fn));
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  std::atomic<std::size_t>& count_;
  httplib::ThreadPool pool_;
};

// Each open keep-alive connection holds one worker thread.
constexpr std::size_t kWorkerThreads = 32;

// Ends the whole test process, since no test could go on without its server.
[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "local server: %s\n", what);
  std::abort();
}

// A worker holding an idle keep-alive connection only notices the stop when
// the keep-alive time runs out (5 s); a client in this process (the program's
// own shared connection cache) keeps such connections open. Shutting down the
// server's side of them ends the wait at once.
void DropOpenConnections(int port) {
#ifdef __linux__
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // The entries are named after descriptor numbers. Those that aren't IPv4 sockets drop out at
    // the getsockname check.
    int fd = std::atoi(it->path().filename().c_str());
    sockaddr_in local{}, peer{};
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.sin_family != AF_INET) continue;
    // Only the server's end has this port as its local one; a client's end in the same process has
    // it as its peer and is left alone.
    if (ntohs(local.sin_port) != port) continue;
    len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;  // the listening socket
    ::shutdown(fd, SHUT_RDWR);
  }
#else
  (void)port;
#endif
}

}  // namespace

// An absent header and one with an empty value both give an empty string.
std::string ReceivedRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

LocalServer::LocalServer(Scheme scheme) : scheme_(scheme) {
  if (scheme == Scheme::https) {
    const TestCerts& certs = GetTestCerts();
    server_ = std::make_unique<httplib::SSLServer>(certs.cert_file.c_str(), certs.key_file.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  if (!server_->is_valid()) Die("server could not be set up");
  // httplib takes ownership of the queue returned here and deletes it.
  server_->new_task_queue = [this] { return new CountingQueue(connections_, kWorkerThreads); };
  // Tests count connections: never close one just because it served many.
  server_->set_keep_alive_max_count(1u << 30);
  server_->set_tcp_nodelay(true);
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { Dispatch(req, res); });
  // The system picks a free port, so tests running side by side don't collide. Binding before the
  // thread starts means port_ is set before anyone can ask for it.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) Die("could not bind to 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() is a no-op until the accept loop runs; wait for it.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalServer::~LocalServer() {
  // The order matters: a worker still waiting on a held path would delay the join by up to a
  // minute, so it is released first. Stopping comes before dropping the connections, so that no
  // new ones are accepted afterwards.
  ReleaseHeld();
  server_->stop();
  DropOpenConnections(port_);
  thread_.join();
}

std::string LocalServer::base_url() const {
  return (scheme_ == Scheme::https ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port_) + "/";
}

std::string LocalServer::url(const std::string& path) const {
  std::string base = base_url();
  base.pop_back();
  return base + path;
}

void LocalServer::Handle(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(handler);
}

void LocalServer::Serve(const std::string& path, std::string body, int status, std::string content_type) {
  Handle(path, [body = std::move(body), status, content_type = std::move(content_type)](const httplib::Request&,
                                                                                         httplib::Response& res) {
    res.status = status;
    res.set_content(body, content_type.c_str());
  });
}

void LocalServer::ServeFile(const std::string& path, std::string file_path, std::string content_type) {
  Handle(path, [file_path = std::move(file_path), content_type = std::move(content_type)](const httplib::Request&,
                                                                                          httplib::Response& res) {
    // Opened anew for each request, so a file replaced or removed between requests is noticed. It
    // is shared because the provider below outlives this handler and must be copyable, which a
    // stream is not.
    auto in = std::make_shared<std::ifstream>(file_path, std::ios::binary);
    std::error_code ec;
    auto size = std::filesystem::file_size(file_path, ec);
    if (!*in || ec) {
      res.status = 404;
      return;
    }
    auto buffer = std::make_shared<std::vector<char>>(256 * 1024);
    res.set_content_provider(
        static_cast<std::size_t>(size), content_type.c_str(),
        [in, buffer](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          in->seekg(static_cast<std::streamoff>(offset));
          // httplib calls the provider again until the full size is sent: a file of 600'000 bytes
          // goes out as 262'144, 262'144 and 75'712.
          std::size_t n = std::min(length, buffer->size());
          in->read(buffer->data(), static_cast<std::streamsize>(n));
          // The file became shorter than the size already announced; returning false breaks off
          // the response.
          if (in->gcount() <= 0) return false;
          return sink.write(buffer->data(), static_cast<std::size_t>(in->gcount()));
        });
  });
}

void LocalServer::Redirect(const std::string& path, std::string location, int status) {
  Handle(path, [location = std::move(location), status](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(location, status);
  });
}

void LocalServer::ServeCut(const std::string& path, std::string body) {
  auto shared = std::make_shared<const std::string>(std::move(body));
  Handle(path, [shared](const httplib::Request&, httplib::Response& res) {
    const std::size_t half = shared->size() / 2;
    // Announces the full size but sends half: for 10 bytes, the first call writes 5 and the next,
    // at offset 5, gives up. The client sees a body that ends too early.
    res.set_content_provider(shared->size(), "application/octet-stream",
                             [shared, half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset >= half) return false;  // drops the connection
                               return sink.write(shared->data() + offset, half - offset);
                             });
  });
}

void LocalServer::HoldPaths(std::string prefix) {
  std::lock_guard lock(mutex_);
  held_prefix_ = std::move(prefix);
}

void LocalServer::ReleaseHeld() {
  {
    // Cleared under the mutex, so a request between testing the prefix and going to sleep can't
    // miss the wake-up.
    std::lock_guard lock(mutex_);
    held_prefix_.clear();
  }
  released_.notify_all();
}

std::vector<ReceivedRequest> LocalServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LocalServer::Dispatch(const httplib::Request& req, httplib::Response& res) {
  // Sleeps before taking the mutex, so delayed requests don't hold each other up.
  if (long long ms = delay_ms_.load(); ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  Handler handler;
  {
    std::unique_lock lock(mutex_);
    const auto held = [&] { return !held_prefix_.empty() && req.path.starts_with(held_prefix_); };
    // Waiting gives up the mutex, so other requests go on. After a minute the request proceeds
    // even if still held, so a forgotten release can't hang the run.
    released_.wait_for(lock, std::chrono::minutes(1), [&] { return !held(); });
    // Recorded only after the wait: a request that is still held doesn't show up in requests()
    // yet.
    requests_.push_back(ReceivedRequest{req.method, req.target, req.path, req.headers});
    // The path has no query, so "/a?x=1" finds the route "/a". The handler is copied to run
    // outside the lock, where a slow one blocks nobody and the route may be replaced meanwhile.
    if (auto it = routes_.find(req.path); it != routes_.end()) handler = it->second;
  }
  if (!handler) {
    res.status = 404;
    res.set_content("Not Found", "text/plain");
    return;
  }
  handler(req, res);
}

}  // namespace tt::test
