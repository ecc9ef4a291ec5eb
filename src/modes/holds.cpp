/*
 * Turns hold and release requests into a new list of holds and writes it in one go. Requests are
 * matched against the mods found in the folder, and each change is made to a copy of the settings'
 * holds. Holding comes before releasing, so a mod named in both ends up released. Messages and
 * errors are collected on the way; a single error drops the whole copy, and the file is written
 * only after every request has passed.
 */
#include "modes/holds.hpp"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "installed/discovery.hpp"

namespace tt::modes {

namespace {

using Mods = std::vector<std::unique_ptr<installed::Manifest>>;

std::string named(const installed::Manifest& m) {
  return m.Name.empty() ? m.ModID : m.Name + " (" + m.ModID + ")";
}

// "Name (id)" of the installed mod with that id, else the id alone.
std::string namedID(const Mods& mods, const std::string& modID) {
  for (const auto& m : mods) {
    if (m->ModID == modID) return named(*m);
  }
  return modID;
}

// A mod that fits by both id and name is one hit. The pointers lead into `mods`, which must
// outlive them.
std::vector<const installed::Manifest*> matching(const Mods& mods, std::string_view id) {
  std::vector<const installed::Manifest*> hits;
  for (const auto& m : mods) {
    if (!m->ModID.empty() && (base::EqualsFolded(m->ModID, id) || m->Name == id)) hits.push_back(m.get());
  }
  return hits;
}

std::string ambiguous(std::string_view id, const std::vector<std::string>& names) {
  std::string text = "\"" + std::string(id) + "\" matches more than one mod:";
  for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? " " : ", ") + names[i];
  return text;
}

}  // namespace

int Holds(const config::Settings& settings, std::ostream& out, std::ostream& err) {
  Mods mods;
  // Every name is matched against, so every text is kept.
  if (auto found = installed::ManifestsFromPath(settings.ModPath, {.kept_texts = SIZE_MAX}); found) {
    mods = std::move(*found);
  } else {
    // The run goes on with no mods: requests to hold then match nothing and fail, but a release
    // can still match by the held id.
    err << "Error loading mods: " << found.error().Text() << "\n";
  }

  std::vector<config::Hold> holds = settings.Holds;
  std::vector<std::string> said, errors;
  for (const std::string& request : settings.HoldRequests) {
    // "id@version", unless what follows the last "@" is no version (a name
    // may hold an "@").
    std::string id = request;
    std::optional<base::SemVer> version;
    if (const std::size_t at = request.rfind('@'); at != std::string::npos && at > 0) {
      if (auto v = base::NewSemVer(std::string_view(request).substr(at + 1))) {
        id = request.substr(0, at);
        version = *v;
      }
    }
    const auto hits = matching(mods, id);
    if (hits.empty()) {
      errors.push_back("No installed mod matches \"" + id + "\"");
      continue;
    }
    if (hits.size() > 1) {
      std::vector<std::string> names;
      for (const auto* m : hits) names.push_back(named(*m));
      errors.push_back(ambiguous(id, names));
      continue;
    }
    const installed::Manifest& m = *hits.front();
    if (!version) {
      if (!m.Version.IsValid()) {
        errors.push_back(named(m) + " has no valid version to hold at: give one as " + m.ModID + "@VERSION");
        continue;
      }
      version = m.Version;
    }
    // Any earlier hold on the mod goes first, whatever its letter case, so the list keeps one per
    // mod and a later request replaces an earlier one. The new hold takes the id as the mod spells
    // it.
    std::erase_if(holds, [&](const config::Hold& h) { return base::EqualsFolded(h.ModID, m.ModID); });
    holds.push_back({m.ModID, *version});
    said.push_back("Held " + named(m) + " at " + version->String());
  }

  for (const std::string& id : settings.UnholdRequests) {
    std::vector<std::string> held;  // the matching holds' ids, each once
    // Stores the id as the hold spells it, so a request that reaches the same hold as an id and
    // through a mod's name counts once.
    const auto add = [&](const std::string& modID) {
      if (const config::Hold* h = config::FindHold(holds, modID)) {
        if (std::ranges::find(held, h->ModID) == held.end()) held.push_back(h->ModID);
      }
    };
    add(id);
    for (const auto* m : matching(mods, id)) add(m->ModID);
    if (held.empty()) {
      errors.push_back("No held mod matches \"" + id + "\"");
      continue;
    }
    if (held.size() > 1) {
      std::vector<std::string> names;
      for (const auto& modID : held) names.push_back(namedID(mods, modID));
      errors.push_back(ambiguous(id, names));
      continue;
    }
    // An exact comparison is enough, as the id was copied from the hold itself.
    std::erase_if(holds, [&](const config::Hold& h) { return h.ModID == held.front(); });
    said.push_back("Released " + namedID(mods, held.front()));
  }

  // Checked after all requests, so that one run shows every error.
  if (!errors.empty()) {
    for (const auto& e : errors) err << e << "\n";
    err << "No hold changed\n" << std::flush;
    return 2;
  }
  // A dry run says what it would hold, as the update modes' dry runs do, and
  // leaves holds.txt as it is.
  if (!settings.DryRun) {
    // Written before the lines in `said` are printed: a failed write must not be preceded by
    // "Held" or "Released".
    if (auto written = config::WriteHolds(settings.HoldsPath, holds); !written) {
      err << written.error().Text() << "\n" << std::flush;
      return 1;
    }
  }
  for (const auto& line : said) out << line << "\n";
  out << std::flush;
  return 0;
}

}  // namespace tt::modes
