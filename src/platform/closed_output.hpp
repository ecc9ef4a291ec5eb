#pragma once
// Standard output that another program may stop reading (`| head`, quitting
// `less`). With SIGPIPE ignored a write then fails with EPIPE: that is the
// end of the output, not an error. Nothing more is printed, and the process
// ends with status 141 (128 + SIGPIPE, what the shell would have seen) as
// soon as no replacement is in progress; the one in progress is finished.

namespace tt::platform {

// Exit status once the output was closed.
inline constexpr int kOutputClosedStatus = 141;

// Routes std::cout through a buffer that writes to file descriptor 1 and
// watches for EPIPE. Call once at start-up, before anything is printed.
// Nothing to do on Windows.
void WatchForClosedOutput();

}  // namespace tt::platform
