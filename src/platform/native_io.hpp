#pragma once
// The process's own inputs in the program's terms: command-line words and
// environment values as UTF-8, standard streams as plain bytes. On Windows
// the C runtime would hand out text in the ANSI code page (so "Jürgen" in a
// path could not survive) and turn "\n" into "\r\n"; elsewhere these are the
// plain C facilities.

#include <optional>
#include <string>
#include <vector>

namespace tt::platform {

// The command-line words, the program name first. Windows: read from
// GetCommandLineW (argc/argv are ignored) and converted to UTF-8.
std::vector<std::string> CommandLineWords(int argc, char** argv);

// The value of an environment variable as UTF-8; nullopt when it is not set.
// Windows: names are matched without regard to case, as the system does.
std::optional<std::string> GetEnv(const std::string& name);

// Puts standard input, output and error in binary mode, so the bytes written
// are the bytes that arrive and a "\r\n" typed at the console reaches the
// reader as it is. Nothing to do outside Windows.
void UseBinaryStdio();

#ifdef _WIN32
// UTF-8 <-> UTF-16 for the wide Windows API. Invalid input is replaced, not
// rejected.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);
#endif

}  // namespace tt::platform
