#pragma once
// A fetched page is kept for the whole run, but the modes read only a few of
// its members; a page's description and changelogs can be megabytes.

#include <memory>
#include <string>

#include "base/error.hpp"
#include "moddb/mod_page.hpp"

namespace tt::moddb {

// The page of a document as the modes keep it: only Name, UrlAlias, AssetID,
// ModID and, of each release, ModIDStr, Tags, Mainfile, ModVersion and
// Filename are filled. The other members are checked as DecodeAPIResponse
// checks them (a document fails here exactly when it fails there, with the
// same error) but never copied. `body` is padded in place for the decoder
// (reserve size() + json::kDecodePadding to spare a copy of it) and keeps
// its size and bytes.
Result<ModPage> DecodeReadMembers(std::string& body);

// The page without its releases: all a mode reads of it once the release
// is chosen (its name and web page address). A page of many releases costs
// tens of megabytes, too much to hold one per mod for a whole run.
std::shared_ptr<const ModPage> PageHead(const ModPage& page);

}  // namespace tt::moddb
