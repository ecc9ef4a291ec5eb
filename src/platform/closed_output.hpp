#pragma once
// Standard output that another program may stop reading (`| head`, quitting
// `less`). With SIGPIPE ignored a write then fails with EPIPE: that is the
// end of the output, not an error. Nothing more is printed, and the process
// ends with status 141 (128 + SIGPIPE, what the shell would have seen) as
// soon as no replacement is in progress; the one in progress is finished.

#include <memory>
#include <streambuf>

namespace tt::platform {

// Exit status once the output was closed.
inline constexpr int kOutputClosedStatus = 141;

// A buffer that writes to file descriptor 1 and watches for EPIPE: the
// bottom layer of StandardOutput (standard_output.hpp). nullptr on Windows,
// where there is nothing to watch.
std::unique_ptr<std::streambuf> MakeClosedOutputBuf();

}  // namespace tt::platform
