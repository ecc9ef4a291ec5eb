#pragma once
// The run modes. Each reads config::Get(), talks to the user through the
// given streams (never the globals, so tests can drive them) and returns when
// done; failures are printed, never returned.

#include <iosfwd>
#include <string>

namespace tt::modes {

void Interactive(std::istream& in, std::ostream& out);
void Simple(std::istream& in, std::ostream& out);
void List(std::ostream& out);
void Import(const std::string& path, std::ostream& out);
void Export(const std::string& path, std::ostream& out);
void SelfUpdate(std::ostream& out);
// Gives the exit status: 0 when no problem was found, 1 otherwise.
int Doctor(std::ostream& out);

}  // namespace tt::modes
