#pragma once
// Copying one file's bytes with the system's own reason when it fails. The
// C++ library's copy_file reports a drive that fills up part-way (a short
// sendfile) as "Input/output error"; this one says "No space left on
// device" (ErrNoSpace).

#include <string>

#include "base/error.hpp"

namespace tt::platform {

// Makes the new file `to` (which must not exist) with the permission bits
// of the regular file `from` and copies every byte into it. A link at
// `from` is not followed. On failure `to` is removed; the error is the bare
// reason ("No space left on device"), the caller names the files.
Status CopyFileBytes(const std::string& from, const std::string& to);

}  // namespace tt::platform
