#pragma once
// Addresses on the mod database: the document of a mod and its web pages,
// all formed by joining path text onto ModDBBase.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "moddb/mod_page.hpp"

namespace tt::moddb {

// Joins `elements` onto the path of the absolute URL `base`, the way a web
// path is joined:
// - each element is already-escaped path text: "%XX" (two hex digits) stands
//   for that byte and is kept as written; a "%" without two hex digits after
//   it fails with `invalid URL escape "%.."`;
// - base path and elements are joined with "/" and cleaned: empty and "."
//   segments dropped, ".." removes the segment before it but never climbs
//   above the root, repeated "/" collapse;
// - the result ends in "/" only when the last element does (an empty last
//   element gives no trailing "/");
// - bytes that can't stand in a URL path (blank, "?", "#", non-ASCII, ...)
//   are percent-escaped in the written address, so an element can never
//   reach the query, the fragment or the host.
// Scheme, host, port and query of `base` are kept. A base libcurl can't
// parse fails.
Result<std::string> JoinURLPath(std::string_view base, std::initializer_list<std::string_view> elements);

// base + "api/mod/" + modID. An empty id gives ".../api/mod".
Result<std::string> ModDocumentURL(std::string_view base, std::string_view modID);
// base + alias; an empty alias gives the base itself.
Result<std::string> ModPageByAliasURL(std::string_view base, std::string_view alias);
// base + "show/mod/" + assetID in decimal.
Result<std::string> ModPageByNumberURL(std::string_view base, int64_t assetID);

// The web address of `page` (by alias, else by number); "" when it can't
// be formed.
std::string ModPageURL(std::string_view base, const ModPage& page);

}  // namespace tt::moddb
