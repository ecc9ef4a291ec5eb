#pragma once
// A mod id names one document on the database: it must stay one segment of
// the address, whatever a list line or a manifest holds.

#include <string_view>

#include "base/error.hpp"

namespace tt::moddb {

// Fails with `invalid mod id "<id>"` when `modID`, its percent escapes
// decoded, holds "/" or "\" or is "." or "..": joined onto the address it
// would name another document on the host (or one the server decodes into
// another). The empty id and ids with bad escapes are left to the address.
Status CheckModIDSegment(std::string_view modID);

}  // namespace tt::moddb
