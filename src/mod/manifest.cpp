/*
 * Gives a manifest's text form: name@version, or without a name the file name up to its last dot.
 */
#include "mod/manifest.hpp"

#include "platform/paths.hpp"

namespace tt::mod {

std::string Manifest::String() const {
  if (!Name.empty()) return Name + "@" + Version.String();
  std::string base = platform::BaseName(Path);
  std::size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  return base;
}

}  // namespace tt::mod
