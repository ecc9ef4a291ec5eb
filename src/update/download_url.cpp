#include "update/download_url.hpp"

#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "net/curl_handles.hpp"

namespace tt::update {

namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Escapes, as a browser does, the bytes that can't stand in a URL path
// (blanks, controls, non-ASCII, quotes, braces, ...); "%XX" escapes and
// everything else, "+" included, stay as written.
Result<std::string> escapePath(std::string_view path, const std::string& url) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c == '%') {
      if (i + 2 >= path.size() || !base::IsHexDigit(path[i + 1]) || !base::IsHexDigit(path[i + 2])) {
        return Fail("parse \"" + url + "\": invalid URL escape \"" + std::string(path.substr(i, 3)) + "\"");
      }
      out += path.substr(i, 3);
      i += 2;
    } else if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
               c == '{' || c == '|' || c == '}') {
      base::AppendPercentEscape(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The database writes the query unescaped ("dl=My Mod.zip"); the whole of it
// is sent as one escaped query component ("dl%3DMy+Mod.zip").
std::string escapeQuery(std::string_view query) {
  std::string out;
  out.reserve(query.size() * 3);
  for (char ch : query) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      base::AppendPercentEscape(out, c);
    }
  }
  return out;
}

}  // namespace

Result<std::string> DownloadURL(const std::string& url) {
  std::string_view rest(url);
  rest = rest.substr(0, rest.find('#'));  // a fragment is never sent
  std::string_view query;
  if (std::size_t q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  std::string_view head = rest, path;
  if (std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    if (std::size_t slash = rest.find('/', scheme + 3); slash != std::string_view::npos) {
      head = rest.substr(0, slash);
      path = rest.substr(slash);
    }
  }
  std::string address(head);
  address += TT_TRY(escapePath(path, url));

  net::EnsureCurlGlobalInit();
  net::CurlUrl handle(curl_url());
  if (!handle) return Fail("parse \"" + url + "\": out of memory");
  auto failed = [&](CURLUcode rc) { return Fail("parse \"" + url + "\": " + curl_url_strerror(rc)); };
  // Set as part of the whole address: setting the query part alone would
  // have libcurl write its escapes in lower case.
  if (!query.empty()) address += "?" + escapeQuery(query);
  if (CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, address.c_str(), 0); rc != CURLUE_OK) return failed(rc);
  char* scheme_raw = nullptr;
  if (CURLUcode rc = curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme_raw, 0); rc != CURLUE_OK) return failed(rc);
  const net::CurlString scheme(scheme_raw);
  if (std::string_view(scheme.get()) != "http" && std::string_view(scheme.get()) != "https") {
    return Fail("Get \"" + url + "\": unsupported protocol scheme \"" + scheme.get() + "\"");
  }
  char* out_raw = nullptr;
  if (CURLUcode rc = curl_url_get(handle.get(), CURLUPART_URL, &out_raw, 0); rc != CURLUE_OK) return failed(rc);
  const net::CurlString out(out_raw);
  return std::string(out.get());
}

}  // namespace tt::update
