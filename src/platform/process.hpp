#pragma once
// Starting another program and waiting for it to end.

#include <cstddef>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace tt::platform {

// Starts the program file `program` (UTF-8 path) directly, never through a
// shell, with `args` after the program name, the environment of this
// process, and its standard input, output and error on the null device;
// waits for it to end and gives its exit code (0 to 255 on POSIX).
// Errors: the file can't be started (missing, not executable, not a program
// the system can run, which includes a script without a "#!" line), giving
// "start <program>: <reason>"; or it was ended by a signal, giving
// "signal: <name>".
Result<int> RunQuietly(const std::string& program, const std::vector<std::string>& args);

struct ProgramOutput {
  int status = 0;      // the exit code, as RunQuietly gives it
  std::string output;  // what it wrote to its standard output, at most the limit
};

// RunQuietly, but what the program writes to its standard output is kept, up
// to `limit` bytes (the rest is read and dropped, so the program never waits
// on a full pipe). Same errors.
Result<ProgramOutput> RunForOutput(const std::string& program, const std::vector<std::string>& args,
                                   std::size_t limit);

#ifdef _WIN32
// Appends `arg` to a command line, quoted so that CommandLineToArgvW (and the
// C runtime) give it back unchanged.
void AppendQuotedArgument(std::wstring& cmd, const std::wstring& arg);
#endif

}  // namespace tt::platform
