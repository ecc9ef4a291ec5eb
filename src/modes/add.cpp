#include "modes/add.hpp"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "installed/dependency_rules.hpp"
#include "installed/discovery.hpp"
#include "installed/kept_texts.hpp"
#include "modes/update_common.hpp"
#include "platform/file.hpp"
#include "platform/interrupt.hpp"
#include "platform/paths.hpp"
#include "platform/terminal_filter.hpp"
#include "update/download_ahead.hpp"
#include "update/install_pick.hpp"
#include "update/lookup_ahead.hpp"
#include "update/recovery.hpp"
#include "update/replace.hpp"
#include "update/run_history.hpp"

namespace tt::modes {

namespace {

using platform::OneLine;
using Dependencies = std::map<std::string, std::string>;

// A mod in the folder, as the lines about it name it.
struct Present {
  std::string shown;  // Name@version
  base::SemVer version;
};

// One mod's need of another.
struct Need {
  std::optional<base::SemVer> minimum;
  std::string needer;  // Name@version of the mod that needs it
};

// A dependency to look up: its id as first named, and every need of it met
// so far.
struct Wanted {
  std::string id;
  std::vector<Need> needs;
};

// Names, ids and errors come from outside: each is printed on one line.
std::string shownOf(const update::Update& u) { return OneLine(u.Name) + "@" + u.Version.String(); }

std::string needText(const Need& need, std::string_view id) {
  return need.needer + " needs \"" + OneLine(id) + "\" " + installed::WantedText(need.minimum);
}

bool anyMet(const std::vector<Need>& needs, const base::SemVer& version) {
  return std::ranges::any_of(needs, [&](const Need& n) { return installed::MeetsMinimum(version, n.minimum); });
}

// With downloads in flight a signal is only noted: nothing more is done, and
// the end of the downloads ahead ends the run.
bool stopped() { return platform::InterruptExitStatus() != 0; }

class Adder {
 public:
  Adder(const update::Services& services, std::ostream& out)
      : services_(services), out_(out), history_(services.settings, "install") {}

  // A mod found in the folder at the start.
  void Know(installed::Manifest& m) {
    if (m.Error || m.ModID.empty()) return;
    const installed::TextsBack shown(m);
    present_[base::AsciiLowered(m.ModID)].push_back({OneLine(m.String()), m.Version});
  }

  // Installs the mods named, in order, each followed by its dependencies.
  // False once a signal stopped it.
  bool Named(const std::vector<std::string>& whats);

  // The closing line; gives the exit status.
  int Finish();

 private:
  const std::vector<Present>* presentAs(std::string_view id) const {
    auto it = present_.find(base::AsciiLowered(id));
    return it == present_.end() ? nullptr : &it->second;
  }

  // Puts `u` in place with the file `fetch` gives; its archive's
  // dependencies go to `deps`. False when it failed.
  bool install(const update::Update& u, const update::FetchStep& fetch, Dependencies& deps);
  bool dependencies(const std::string& needer, const Dependencies& deps);
  // What becomes of the dependency `w`, looked up as `found` (its file from
  // `fetch`): installed (then its own needs join `pending`), or a failure of
  // each mod needing it.
  void settle(const Wanted& w, const update::UpdateOutcome& found, const update::FetchStep& fetch,
              std::vector<std::pair<std::string, Need>>& pending);
  void fail(const std::string& line) {
    out_ << line << "\n" << std::flush;
    ++failed_;
  }

  const update::Services& services_;
  std::ostream& out_;
  std::map<std::string, std::vector<Present>> present_;    // by lower-case id
  std::map<std::string, update::UpdateOutcome> lookedUp_;  // dependencies, by lower-case id
  std::set<std::string> notDownloaded_;                    // dependencies whose download failed
  int installed_ = 0, already_ = 0, failed_ = 0, wouldInstall_ = 0;
  // Every mod installed, so that a rollback removes it again; it outlives the
  // downloads ahead, whose end may end the run on a signal.
  update::RunHistory history_;
};

bool Adder::install(const update::Update& u, const update::FetchStep& fetch, Dependencies& deps) {
  out_ << "Downloading " << shownOf(u) << " - " << std::flush;
  InstallNarrator narrator(out_);
  update::RunHistory::Tracker tracker(history_, nullptr, u, narrator);
  const Status done = update::Replace(services_, nullptr, u, tracker, [&]() -> Result<update::FetchedRelease> {
    Result<update::FetchedRelease> fetched = fetch();
    if (fetched) deps = fetched->Dependencies();
    return fetched;
  });
  if (!done) {
    ++failed_;
    return false;
  }
  ++installed_;
  present_[base::AsciiLowered(u.ModID)].push_back({shownOf(u), u.Version});
  return true;
}

bool Adder::Named(const std::vector<std::string>& whats) {
  const config::Settings& cfg = services_.settings;
  // What is installed at the start is not looked up.
  std::vector<std::string> looked;
  std::vector<std::size_t> at(whats.size());
  for (std::size_t i = 0; i < whats.size(); ++i) {
    at[i] = looked.size();
    if (presentAs(update::ModIDOf(whats[i])) == nullptr) looked.push_back(whats[i]);
  }
  update::LookupAhead lookups(services_, looked, update::PickToInstall);
  // Each download starts as soon as its release is known.
  update::DownloadAhead ahead(services_);
  if (!cfg.DryRun) ahead.Follow(lookups, 0);
  for (std::size_t i = 0; i < whats.size(); ++i) {
    const std::string_view id = update::ModIDOf(whats[i]);
    if (const auto* have = presentAs(id)) {
      out_ << OneLine(id) << " is already installed: " << have->front().shown << " (an update run updates it)\n"
           << std::flush;
      ++already_;
      continue;
    }
    const std::size_t k = at[i];
    const update::UpdateOutcome& found = lookups.Wait(k);
    if (stopped()) return false;
    if (found.error) {
      fail(OneLine(found.error->Text()));
      continue;
    }
    const update::Update& u = found.update;
    if (cfg.DryRun) {
      // The dependencies are in the archive, which a dry run does not fetch.
      out_ << "Would download " << shownOf(u)
           << (cfg.NoDeps ? "" : "; its dependencies are looked up on the real run") << "\n"
           << std::flush;
      ++wouldInstall_;
      continue;
    }
    Dependencies deps;
    if (!install(u, [&] { return ahead.Take(k, u); }, deps)) {
      if (stopped()) return false;
      continue;
    }
    if (!cfg.NoDeps && !dependencies(shownOf(u), deps)) return false;
  }
  return true;
}

void Adder::settle(const Wanted& w, const update::UpdateOutcome& found, const update::FetchStep& fetch,
                   std::vector<std::pair<std::string, Need>>& pending) {
  const std::string lower = base::AsciiLowered(w.id);
  if (found.error) {
    for (const Need& need : w.needs) fail(needText(need, w.id) + ": " + OneLine(found.error->Text()));
    return;
  }
  const update::Update& u = found.update;
  if (notDownloaded_.contains(lower)) {
    for (const Need& need : w.needs) fail(needText(need, w.id) + ": the download of " + shownOf(u) + " failed");
    return;
  }
  // The release the update modes would pick must do; an older one is never
  // looked for.
  for (const Need& need : w.needs) {
    if (!installed::MeetsMinimum(u.Version, need.minimum)) {
      fail(needText(need, w.id) + ", but the release to install is " + shownOf(u));
    }
  }
  if (!anyMet(w.needs, u.Version)) return;
  Dependencies deps;
  if (!install(u, fetch, deps)) {
    notDownloaded_.insert(lower);
    return;
  }
  const std::string needer = shownOf(u);
  for (const auto& [id, value] : deps) pending.push_back({id, Need{installed::MinimumVersion(value), needer}});
}

bool Adder::dependencies(const std::string& needer, const Dependencies& deps) {
  // Level by level: the dependencies of one level are looked up together.
  std::vector<std::pair<std::string, Need>> pending;
  for (const auto& [id, value] : deps) pending.push_back({id, Need{installed::MinimumVersion(value), needer}});
  while (!pending.empty()) {
    std::vector<Wanted> level;
    std::map<std::string, std::size_t> inLevel;
    std::vector<std::pair<std::string, Need>> next;
    for (auto& [id, need] : pending) {
      if (id.empty() || installed::IsGameOwnModID(id)) continue;
      if (const auto* have = presentAs(id)) {
        const bool met = std::ranges::any_of(
            *have, [&](const Present& p) { return installed::MeetsMinimum(p.version, need.minimum); });
        // Updating it is the update modes' work.
        if (!met) {
          out_ << needText(need, id) << ", but only " << have->back().shown
               << " is installed (an update run updates it)\n"
               << std::flush;
        }
        continue;
      }
      const std::string lower = base::AsciiLowered(id);
      // Each is looked up once: a later need of it is settled on what was found.
      if (auto known = lookedUp_.find(lower); known != lookedUp_.end()) {
        const update::Update u = known->second.update;
        settle(Wanted{id, {std::move(need)}}, known->second, [&] { return update::Fetch(services_, u); }, next);
        if (stopped()) return false;
        continue;
      }
      auto [where, fresh] = inLevel.emplace(lower, level.size());
      if (fresh) level.push_back(Wanted{id, {}});
      level[where->second].needs.push_back(std::move(need));
    }
    if (level.empty()) {
      pending = std::move(next);
      continue;
    }
    std::vector<std::string> ids;
    for (const Wanted& w : level) ids.push_back(w.id);
    update::LookupAhead lookups(services_, ids, update::PickToInstall);
    update::DownloadAhead ahead(services_);
    ahead.Follow(lookups, 0);
    for (std::size_t i = 0; i < level.size(); ++i) {
      const update::UpdateOutcome& found = lookups.Wait(i);
      if (stopped()) return false;
      lookedUp_[base::AsciiLowered(level[i].id)] = found;
      settle(level[i], found, [&] { return ahead.Take(i, found.update); }, next);
      if (stopped()) return false;
    }
    pending = std::move(next);
  }
  return true;
}

int Adder::Finish() {
  if (services_.settings.DryRun) {
    out_ << "Finished dry run: " << wouldInstall_ << " to install, " << already_ << " already installed, " << failed_
         << " failed\n";
  } else {
    out_ << "Finished adding: " << installed_ << " installed, " << already_ << " already installed, " << failed_
         << " failed\n";
  }
  out_ << std::flush;
  return failed_ == 0 ? 0 : 1;
}

}  // namespace

int Add(const update::Services& services, std::ostream& out) {
  const config::Settings& cfg = services.settings;
  if (!cfg.DryRun) {
    update::RecoverInterruptedReplacements(cfg.ModPath, cfg.BackupPath, out, std::cerr);
    if (auto made = platform::MakeDirs(cfg.ModPath); !made) {
      out << OneLine(made.error().Text()) << "\n" << std::flush;
      return 1;
    }
  }
  ModList mods;
  std::error_code ec;
  // A dry run makes nothing: a mods folder that is not there holds no mod.
  if (!cfg.DryRun || std::filesystem::exists(platform::ToPath(cfg.ModPath), ec)) {
    auto found = installed::ManifestsFromPath(cfg.ModPath);
    if (!found) {
      out << OneLine(found.error().Text()) << "\n" << std::flush;
      return 1;
    }
    mods = std::move(*found);
  }
  Adder adder(services, out);
  for (auto& m : mods) adder.Know(*m);
  if (!adder.Named(cfg.AddMods)) return 1;
  return adder.Finish();
}

}  // namespace tt::modes
