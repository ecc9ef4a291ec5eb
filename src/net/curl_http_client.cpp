#include "net/curl_http_client.hpp"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <optional>
#include <string_view>

#include "net/curl_options.hpp"
#include "platform/interrupt.hpp"

namespace tt::net {

namespace {

void lockShared(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<std::mutex*>(user)[data].lock();
}
void unlockShared(CURL*, curl_lock_data data, void* user) { static_cast<std::mutex*>(user)[data].unlock(); }

std::string_view trimLineEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// State of one transfer, seen by the libcurl callbacks.
struct Transfer {
  CURL* easy = nullptr;
  HttpBodySink* sink = nullptr;
  std::string reason;          // of the latest response seen
  bool head_sent = false;
  HttpHead head;
  std::optional<tt::Error> sink_error;

  Status SendHead() {
    head_sent = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.Status);
    std::string text = reason.empty() ? StatusText(head.Status) : reason;
    head.StatusLine = std::to_string(head.Status);
    if (!text.empty()) head.StatusLine += " " + text;
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // Bodies are passed on as sent (nothing is decoded), so the declared
    // length is that of what the sink gets.
    if (length >= 0) head.ContentLength = static_cast<uint64_t>(length);
    return sink->OnHead(head);
  }
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line = trimLineEnd(std::string_view(data, size * count));
  if (line.starts_with("HTTP/")) {
    // A new response begins (after a redirect, or after "100 Continue").
    t->reason.clear();
    std::size_t sp = line.find(' ');
    if (sp != std::string_view::npos) {
      std::string_view rest = line.substr(sp + 1);
      std::size_t sp2 = rest.find(' ');
      if (sp2 != std::string_view::npos) t->reason = std::string(rest.substr(sp2 + 1));
    }
  }
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->head_sent) {
    if (auto st = t->SendHead(); !st) {
      t->sink_error = st.error();
      return 0;  // any count other than the one given aborts the transfer
    }
  }
  if (auto st = t->sink->OnData(std::string_view(data, size * count)); !st) {
    t->sink_error = st.error();
    return 0;
  }
  return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (!platform::InterruptRequested() && !t->sink->Abandoned()) return 0;
  if (!t->sink_error) t->sink_error = platform::ErrInterrupted;
  return 1;
}

// How long the worker sleeps at most with nothing happening: bounds how late
// an interruption is noticed on a transfer the server holds up.
constexpr int kPollMs = 200;

thread_local const CurlHttpClient* t_driving = nullptr;

}  // namespace

struct CurlHttpClient::Job {
  Transfer t;
  CURLcode result = CURLE_OK;
  CURLMcode driver_result = CURLM_OK;  // the multi handle itself failed
  bool added = false;
  std::promise<void> done;
};

CurlHttpClient::CurlHttpClient(ClientOptions options) : options_(std::move(options)) {
  EnsureCurlGlobalInit();
  share_.reset(curl_share_init());
  if (share_) {
    curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, lockShared);
    curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, unlockShared);
    curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, static_cast<void*>(locks_));
    // Connections and DNS live in the multi handle; a shared connection cache
    // would take the multi's place.
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  multi_.reset(curl_multi_init());
  if (multi_) {
    curl_multi_setopt(multi_.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    // At most kTransfersAtOnce transfers run at once (see drive), against one
    // host over HTTP/1.1 on as many connections, over HTTP/2 on one.
    curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(kTransfersAtOnce));
    curl_multi_setopt(multi_.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, 32L);
    curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, 32L);
    driver_ = std::thread([this] { drive(); });
  }
}

CurlHttpClient::~CurlHttpClient() {
  if (driver_.joinable()) {
    {
      std::lock_guard lock(queue_mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_.get());
    driver_.join();
  }
  // The multi before the share that its connections' TLS sessions use.
  multi_.reset();
}

void CurlHttpClient::drive() {
  t_driving = this;
  CURLM* multi = multi_.get();
  int active = 0;
  auto finish = [&](Job* job, CURLcode rc) {
    curl_multi_remove_handle(multi, job->t.easy);
    --active;
    job->result = rc;
    job->done.set_value();
  };
  std::vector<Job*> jobs;     // every job added and not finished
  std::deque<Job*> waiting;  // arrived, not added yet: the limit was reached
  auto giveUp = [](Job* job) {
    if (!job->t.sink_error) job->t.sink_error = platform::ErrInterrupted;
    job->result = CURLE_ABORTED_BY_CALLBACK;
    job->done.set_value();
  };
  for (;;) {
    std::vector<Job*> arrived;
    {
      std::lock_guard lock(queue_mutex_);
      arrived.swap(incoming_);
      if (stopping_ && arrived.empty() && active == 0 && waiting.empty()) return;
    }
    waiting.insert(waiting.end(), arrived.begin(), arrived.end());
    // Page fetches, lookups and downloads may all be under way at once
    // (the simple mode after "all"): together never more than the limit.
    std::erase_if(waiting, [&](Job* job) {
      if (!platform::InterruptRequested() && !job->t.sink->Abandoned()) return false;
      giveUp(job);
      return true;
    });
    while (!waiting.empty() && static_cast<std::size_t>(active) < kTransfersAtOnce) {
      Job* job = waiting.front();
      waiting.pop_front();
      if (curl_multi_add_handle(multi, job->t.easy) != CURLM_OK) {
        job->result = CURLE_FAILED_INIT;
        job->done.set_value();
        continue;
      }
      ++active;
      jobs.push_back(job);
    }
    // Also caught by the progress callback; this covers transfers that
    // libcurl has not run yet (waiting for a connection).
    if (platform::InterruptRequested()) {
      for (Job* job : jobs) {
        if (!job->t.sink_error) job->t.sink_error = platform::ErrInterrupted;
        finish(job, CURLE_ABORTED_BY_CALLBACK);
      }
      jobs.clear();
    }
    // A multi handle that fails would fail the same way on every turn: the
    // transfers it holds fail instead of the worker spinning on it.
    auto failAll = [&](CURLMcode mc) {
      for (Job* job : jobs) {
        job->driver_result = mc;
        finish(job, CURLE_OK);
      }
      jobs.clear();
      for (Job* job : waiting) {
        job->driver_result = mc;
        job->done.set_value();
      }
      waiting.clear();
    };
    int running = 0;
    if (CURLMcode mc = curl_multi_perform(multi, &running); mc != CURLM_OK) {
      failAll(mc);
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
      continue;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Job* job = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&job));
      CURLcode rc = msg->data.result;  // msg is invalid once the handle is removed
      std::erase(jobs, job);
      finish(job, rc);
    }
    // A slot came free for a waiting transfer.
    if (!waiting.empty() && static_cast<std::size_t>(active) < kTransfersAtOnce) continue;
    // Idle, only a wake-up (new work, or the destructor) matters.
    if (CURLMcode mc = curl_multi_poll(multi, nullptr, 0, active > 0 ? kPollMs : 60'000, nullptr); mc != CURLM_OK) {
      failAll(mc);
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
  }
}

Result<HttpHead> CurlHttpClient::Get(const std::string& url, HttpBodySink& sink) {
  if (t_driving == this) return Fail("Get \"" + url + "\": called from inside another request's sink");
  if (!multi_) return Fail("Get \"" + url + "\": libcurl could not make a multi handle");
  // A fresh handle each time: libcurl refuses some options on a handle reset
  // after an HTTP/2 transfer, and connections and TLS sessions are kept by the
  // multi and the share anyway.
  CurlEasy easy(curl_easy_init());
  if (!easy) return Fail("Get \"" + url + "\": libcurl could not make a handle");

  Job job;
  Transfer& t = job.t;
  t.easy = easy.get();
  t.sink = &sink;
  char detail[CURL_ERROR_SIZE] = {0};

  const bool httpsOnly = sink.HttpsOnly();
  Status setup = SetCommonOptions(easy.get(), options_);
  if (setup && httpsOnly) setup = SetHttpsOnly(easy.get());
  if (setup) {
    if (share_) curl_easy_setopt(easy.get(), CURLOPT_SHARE, share_.get());
    // Wait for a connection being set up that may turn out to multiplex,
    // rather than open another one next to it. Only TLS can bring HTTP/2
    // (ALPN says so during the hand-shake); over plain HTTP libcurl would
    // wait for the first whole response, so a slow one would hold up all.
    // Without HTTP/2 in libcurl waiting would only queue the hand-shakes.
    static const bool can_multiplex = (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_HTTP2) != 0;
    const bool tls = url.size() >= 8 && (url.compare(0, 8, "https://") == 0 || url.compare(0, 8, "HTTPS://") == 0);
    if (can_multiplex && tls) curl_easy_setopt(easy.get(), CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_PRIVATE, static_cast<void*>(&job));
    curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(easy.get(), CURLOPT_NOPROGRESS, 0L);
    if (CURLcode rc = curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str()); rc != CURLE_OK) {
      setup = Fail("Get \"" + url + "\": " + curl_easy_strerror(rc));
    }
  }
  if (!setup) return std::unexpected(setup.error());

  std::future<void> done = job.done.get_future();
  {
    std::lock_guard lock(queue_mutex_);
    incoming_.push_back(&job);
  }
  curl_multi_wakeup(multi_.get());
  done.wait();

  CURLcode rc = job.result;
  Result<HttpHead> result = t.head;
  if (t.sink_error) {
    result = std::unexpected(*t.sink_error);
  } else if (job.driver_result != CURLM_OK) {
    result = Fail("Get \"" + url + "\": " + curl_multi_strerror(job.driver_result));
  } else if (rc == CURLE_UNSUPPORTED_PROTOCOL && httpsOnly) {
    result = Fail("Get \"" + url + "\": refusing an address that is not HTTPS (redirected there)");
  } else if (rc != CURLE_OK) {
    // The cause apart, so that a failure shared by every address (the
    // database out of reach) can be told once.
    result = FailWrap("Get \"" + url + "\": ", Error(CurlErrorText(rc, detail)));
  } else if (!t.head_sent) {
    // No body at all: the sink still learns the head.
    if (Status st = t.SendHead(); !st) {
      result = std::unexpected(st.error());
    } else {
      result = t.head;
    }
  } else {
    result = t.head;
  }
  return result;
}

std::string StatusText(long code) {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

}  // namespace tt::net
