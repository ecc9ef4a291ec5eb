/*
 * Builds mod database addresses by joining path text onto a base URL. JoinURLPath does the work in
 * a fixed order: check the escapes of the elements, let libcurl split the base, clean the combined
 * path, escape what still needs it, then assemble the text and parse it once more. The other
 * public functions only choose the elements. The escape check has to come first because
 * appendEscaped passes "%" through unchanged. A fragment on the base is not carried over.
 */
#include "moddb/address.hpp"

#include <curl/curl.h>

#include <vector>

#include "base/ascii.hpp"
#include "net/curl_handles.hpp"

namespace tt::moddb {

namespace {

// RFC 3986 pchar plus "/", without "%" (escapes are checked separately).
bool isPathChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '.': case '_': case '~':                      // unreserved
    case '!': case '$': case '&': case '\'': case '(': case ')':  // sub-delims
    case '*': case '+': case ',': case ';': case '=':
    case ':': case '@': case '/':
      return true;
    default:
      return false;
  }
}

Status checkEscapes(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // "%4" fails the length test, as 0 + 2 >= 2. substr stops at the end of the text, so the
    // message then shows just those two characters.
    if (i + 2 >= text.size() || !base::IsHexDigit(text[i + 1]) || !base::IsHexDigit(text[i + 2])) {
      std::string_view bad = text.substr(i, 3);
      return Fail("invalid URL escape \"" + std::string(bad) + "\"");
    }
    i += 2;
  }
  return {};
}

// Rooted clean of a "/"-separated path: the segments only, no slashes.
std::vector<std::string_view> cleanSegments(std::string_view joined) {
  // Used as a stack: "/a/b/../c" pushes a and b, pops b, then pushes c. The views point into
  // joined, which must outlive the result.
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos <= joined.size()) {
    std::size_t next = joined.find('/', pos);
    if (next == std::string_view::npos) next = joined.size();
    std::string_view seg = joined.substr(pos, next - pos);
    pos = next + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      // With nothing left to remove, ".." is simply dropped, which keeps the path at the root.
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(seg);
  }
  return out;
}

void appendEscaped(std::string& out, std::string_view seg) {
  for (char ch : seg) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '%' || isPathChar(c)) {
      out += ch;  // "%" is a checked escape by now
    } else {
      base::AppendPercentEscape(out, c);
    }
  }
}

// A part of a parsed address as stored; "" when the address has none.
Result<std::string> getPart(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  CURLUcode rc = curl_url_get(url, part, &raw, 0);
  // Takes over raw before the switch, so the string is released on every return.
  net::CurlString owned(raw);
  switch (rc) {
    case CURLUE_OK:
      return std::string(owned.get());
    case CURLUE_NO_USER:
    case CURLUE_NO_PASSWORD:
    case CURLUE_NO_PORT:
    case CURLUE_NO_QUERY:
      return std::string();
    default:
      return Fail(std::string("reading an address: ") + curl_url_strerror(rc));
  }
}

}  // namespace

Result<std::string> JoinURLPath(std::string_view base, std::initializer_list<std::string_view> elements) {
  for (std::string_view e : elements) TT_TRY(checkEscapes(e));

  net::CurlUrl url(curl_url());
  if (!url) return Fail("out of memory forming an address");
  std::string baseText(base);
  // With flags 0 libcurl guesses no scheme, so a base without one fails here.
  if (CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, baseText.c_str(), 0); rc != CURLUE_OK) {
    return Fail("parse \"" + baseText + "\": " + curl_url_strerror(rc));
  }
  char* rawPath = nullptr;
  if (CURLUcode rc = curl_url_get(url.get(), CURLUPART_PATH, &rawPath, 0); rc != CURLUE_OK) {
    return Fail("parse \"" + baseText + "\": " + curl_url_strerror(rc));
  }
  net::CurlString basePath(rawPath);

  std::string joined = basePath.get();
  // Doubled slashes that arise here vanish in the cleaning: base path "/" with "show/mod" and "12"
  // gives "//show/mod/12", then "/show/mod/12".
  for (std::string_view e : elements) {
    joined += '/';
    joined += e;
  }
  std::string path;
  for (std::string_view seg : cleanSegments(joined)) {
    path += '/';
    appendEscaped(path, seg);
  }
  // Cleaning loses a final slash, so the last element is asked for it: "foo/" keeps its slash, and
  // an empty element adds none. A path with no segments still becomes "/".
  std::string_view last = elements.size() > 0 ? *(elements.end() - 1) : std::string_view();
  bool trailing = !last.empty() && last.back() == '/';
  if (path.empty() || trailing) path += '/';

  // Setting CURLUPART_PATH would lower-case the escapes, so the address is
  // put together from the parts and parsed again as a whole.
  std::string scheme = TT_TRY(getPart(url.get(), CURLUPART_SCHEME));
  // The parts are read without decoding, so they can be put back as they stand.
  std::string user = TT_TRY(getPart(url.get(), CURLUPART_USER));
  std::string password = TT_TRY(getPart(url.get(), CURLUPART_PASSWORD));
  std::string host = TT_TRY(getPart(url.get(), CURLUPART_HOST));
  std::string port = TT_TRY(getPart(url.get(), CURLUPART_PORT));
  std::string query = TT_TRY(getPart(url.get(), CURLUPART_QUERY));
  std::string whole = scheme + "://";
  // A password without a user still needs the ":" before it and the "@" after it.
  if (!user.empty() || !password.empty()) whole += user + (password.empty() ? "" : ":" + password) + "@";
  whole += host;
  if (!port.empty()) whole += ":" + port;
  whole += path;
  if (!query.empty()) whole += "?" + query;

  net::CurlUrl joinedUrl(curl_url());
  if (!joinedUrl) return Fail("out of memory forming an address");
  if (CURLUcode rc = curl_url_set(joinedUrl.get(), CURLUPART_URL, whole.c_str(), CURLU_PATH_AS_IS); rc != CURLUE_OK) {
    return Fail("forming an address on \"" + baseText + "\": " + curl_url_strerror(rc));
  }
  char* rawOut = nullptr;
  if (CURLUcode rc = curl_url_get(joinedUrl.get(), CURLUPART_URL, &rawOut, 0); rc != CURLUE_OK) {
    return Fail("forming an address on \"" + baseText + "\": " + curl_url_strerror(rc));
  }
  net::CurlString out(rawOut);
  return std::string(out.get());
}

Result<std::string> ModDocumentURL(std::string_view base, std::string_view modID) {
  // The id goes in as path text, not as one escaped segment: a "/" in it separates segments, and a
  // stray "%" fails.
  return JoinURLPath(base, {"api/mod", modID});
}

Result<std::string> ModPageByAliasURL(std::string_view base, std::string_view alias) {
  return JoinURLPath(base, {alias});
}

Result<std::string> ModPageByNumberURL(std::string_view base, int64_t assetID) {
  std::string number = std::to_string(assetID);
  return JoinURLPath(base, {"show/mod", number});
}

std::string ModPageURL(std::string_view base, const ModPage& page) {
  Result<std::string> url =
      page.UrlAlias ? ModPageByAliasURL(base, *page.UrlAlias) : ModPageByNumberURL(base, page.AssetID);
  // The reason for a failure is dropped here; the caller sees only "".
  return url ? *url : "";
}

}  // namespace tt::moddb
