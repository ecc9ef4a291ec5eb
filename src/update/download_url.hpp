#pragma once
// The address actually requested for a release file address as the database
// writes it.

#include <string>

#include "base/error.hpp"

namespace tt::update {

// Release addresses come with raw blanks in the path and an unescaped
// "dl=<file name>" query, which libcurl refuses. The path's blanks (and other
// bytes that can't stand in a URL path) are percent-escaped, "%XX" and "+"
// kept; the whole query is replaced by its query-component escaping
// ("dl=My Mod.zip" -> "dl%3DMy+Mod.zip"); a fragment is dropped. Fails on a
// bad "%" escape, an address libcurl can't parse, or a scheme other than
// http and https.
Result<std::string> DownloadURL(const std::string& url);

}  // namespace tt::update
