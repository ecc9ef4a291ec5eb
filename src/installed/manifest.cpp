#include "installed/manifest.hpp"

#include "platform/paths.hpp"

namespace tt::installed {

std::string Manifest::String() const {
  if (!Name.empty()) return Name + "@" + Version.String();
  std::string base = platform::BaseName(Path);
  std::size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  return base;
}

std::string Manifest::Details(std::string_view pageURL) const {
  if (Error) return "File:\t\t" + platform::BaseName(Path) + "\nError:\t\t" + Error->Text();

  std::string out = "Name:\t\t" + Name + "\nModID:\t\t" + ModID + "\nVersion:\t" + Version.String();
  if (auto game = Dependencies.find("game"); game != Dependencies.end()) {
    const std::string& v = game->second;
    out += "\nGame Version:\t" + (v.empty() || v == "*" ? std::string("any") : v);
  }
  out += "\nAuthors:\t";
  for (std::size_t i = 0; i < Authors.size(); ++i) {
    if (i > 0) out += ", ";
    out += Authors[i];
  }
  out += "\nDescription:\t" + Description;
  out += "\nURL:\t\t";
  out += pageURL;
  return out;
}

}  // namespace tt::installed
