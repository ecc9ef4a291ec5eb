/*
 * Words a Manifest for people, as a short label or as a block of tab-separated fields. Both work
 * from what the record holds at that moment, so left-out texts show as empty, and the label falls
 * back to the file name.
 */
#include "installed/manifest.hpp"

#include "platform/paths.hpp"
#include "platform/terminal_filter.hpp"

namespace tt::installed {

std::string Manifest::String() const {
  if (!Name.empty()) return Name + "@" + Version.String();
  std::string base = platform::BaseName(Path);
  // Cuts at the last dot alone: "foo_1.2.zip" gives "foo_1.2".
  std::size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  return base;
}

std::string Manifest::Details(std::string_view pageURL) const {
  using platform::OneLine;
  // The other fields may be empty or half decoded after an error, so none of them is shown.
  if (Error) return "File:\t\t" + OneLine(platform::BaseName(Path)) + "\nError:\t\t" + OneLine(Error->Text());

  std::string out = "Name:\t\t" + OneLine(Name) + "\nModID:\t\t" + OneLine(ModID) + "\nVersion:\t" +
                    OneLine(Version.String());
  if (auto game = Dependencies.find("game"); game != Dependencies.end()) {
    const std::string& v = game->second;
    // An empty minimum and "*" both accept every game version.
    out += "\nGame Version:\t" + (v.empty() || v == "*" ? std::string("any") : OneLine(v));
  }
  out += "\nAuthors:\t";
  for (std::size_t i = 0; i < Authors.size(); ++i) {
    if (i > 0) out += ", ";
    out += OneLine(Authors[i]);
  }
  // A description of several lines is real; its lines stay inside the field.
  out += "\nDescription:\t" + platform::IndentedLines(Description, "\t\t");
  out += "\nURL:\t\t" + OneLine(pageURL);
  return out;
}

}  // namespace tt::installed
