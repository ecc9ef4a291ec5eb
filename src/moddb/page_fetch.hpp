#pragma once
// Getting a mod's database document: from the page cache while it is fresh,
// else from the database (and then cached in the background).

#include <memory>
#include <string_view>

#include "base/error.hpp"
#include "moddb/mod_page.hpp"

namespace tt::moddb {

// The page for `modID`: the cached document unless ForceRefresh is set or it
// is stale, else a request to ModDBBase whose status is not judged (the
// database answers unknown mods with a JSON body whatever the status). Fails
// on a transport error or a body that does not decode.
Result<std::shared_ptr<const ModPage>> FetchModPage(std::string_view modID);

}  // namespace tt::moddb
