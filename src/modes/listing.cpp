/*
 * Prints the installed mods either as text blocks or as one JSON array, both in the order
 * discovery gives them. Each form discovers the mods, has pageURLs fetch their database pages
 * several at a time, and only then walks the mods one by one. Mods and addresses are tied by index
 * alone, so neither list may be reordered or filtered between those steps. A manifest that did not
 * read still takes its place in both outputs.
 */
#include "modes/listing.hpp"

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "installed/kept_texts.hpp"
#include "json/output.hpp"
#include "moddb/address.hpp"
#include "platform/paths.hpp"
#include "platform/terminal_filter.hpp"
#include "update/check.hpp"
#include "modes/update_common.hpp"
#include "base/bounded_pool.hpp"
#include "platform/progress.hpp"
#include "platform/progress_line.hpp"

namespace tt::modes {

namespace {

const std::string kSeparator(80, '=');

// The web page address of every mod, failed ones too: a failed fetch only
// leaves its URL empty.
std::vector<std::string> pageURLs(const update::Services& services, const ModList& mods) {
  // Sized up front, so each task writes only its own slot and the slots need no lock. With three
  // mods and a failed second fetch the result is address, empty, address, still in step with mods.
  std::vector<std::string> urls(mods.size());
  // Declared before the progress task, whose callback reads it by reference: locals are destroyed
  // in reverse order, so the counter outlives the task.
  std::atomic<std::size_t> fetched{0};
  platform::ProgressTask checking(
      [&](double) { return platform::CountLine("checking", fetched.load(), mods.size()); },
      platform::kProgressDelay);
  base::RunBounded(mods.size(), update::kPageFetchesAtOnce, [&](std::size_t i) {
    auto page = services.Pages.Fetch(mods[i]->ModID);
    if (page) {
      urls[i] = moddb::ModPageURL(services.Settings.ModDBBase, **page);
      update::KeepPageHead(*page);
    }
    // Failed fetches count too, so the progress line can reach the full number of mods.
    ++fetched;
  });
  return urls;
}

const char* typeName(installed::Type t) {
  switch (t) {
    case installed::Type::Theme: return "theme";
    case installed::Type::Content: return "content";
    case installed::Type::Code: return "code";
  }
  return "";
}

json::Document sideOf(installed::AppSide side) {
  switch (side) {
    case installed::AppSide::Absent: return nullptr;
    case installed::AppSide::Server: return "server";
    case installed::AppSide::Client: return "client";
    case installed::AppSide::Universal: return "universal";
  }
  return nullptr;
}

// Every key in each; a mod whose manifest did not read has null for all of
// them but `file` and `error`.
json::Document modDocument(const installed::Manifest& m, const std::string& pageURL) {
  json::Document d{{"file", platform::BaseName(m.Path)}};
  for (const char* key : {"modid", "name", "version", "type", "side", "authors", "description", "website",
                          "dependencies", "page"}) {
    d[key] = nullptr;
  }
  // Relies on the nulls set above. It also leaves before pageURL is used, so `page` stays null
  // here even when an address was found.
  if (m.Error) {
    d["error"] = m.Error->Text();
    return d;
  }
  // Starts as an object, so a mod without dependencies gives {} and not null.
  json::Document dependencies = json::Document::object();
  for (const auto& [id, version] : m.Dependencies) dependencies[id] = version;
  d["modid"] = m.ModID;
  d["name"] = m.Name;
  d["version"] = m.Version.String();
  d["type"] = typeName(m.Type);
  d["side"] = sideOf(m.Side);
  d["authors"] = m.Authors;
  d["description"] = m.Description;
  d["website"] = m.Website;
  d["dependencies"] = std::move(dependencies);
  if (!pageURL.empty()) d["page"] = pageURL;
  return d;
}

}  // namespace

void List(const update::Services& services, std::ostream& out, const installed::DiscoveryLimits& limits) {
  auto found = DiscoverOrSay(services.Settings.ModPath, out, "", limits);
  if (!found) return;
  auto& mods = *found;
  const std::vector<std::string> urls = pageURLs(services, mods);

  for (std::size_t i = 0; i < mods.size(); ++i) {
    installed::Manifest& m = *mods[i];
    const installed::TextsBack shown(m);
    out << kSeparator << "\n";
    if (m.Error) {
      out << kRed << m.Details(urls[i]) << "\n" << kReset;
    } else {
      out << m.Details(urls[i]) << "\n";
    }
  }
  // Closes the last block: two mods give three separators, an empty folder just one.
  out << kSeparator << "\n" << std::flush;
}

int ListJson(const update::Services& services, std::ostream& out, std::ostream& err,
             const installed::DiscoveryLimits& limits) {
  // DiscoverOrSay is not used here because it reports on the stream it is given, and this error
  // belongs on `err`.
  auto found = installed::ManifestsFromPath(services.Settings.ModPath, limits);
  if (!found) {
    err << platform::TerminalSafe(found.error().Text()) << "\n";
    return 1;
  }
  const std::vector<std::string> urls = pageURLs(services, *found);
  json::Document doc = json::Document::array();
  for (std::size_t i = 0; i < found->size(); ++i) {
    installed::Manifest& m = *(*found)[i];
    const installed::TextsBack shown(m);
    doc.push_back(modDocument(m, urls[i]));
  }
  out << json::Dump(doc) << std::flush;
  return 0;
}

}  // namespace tt::modes
