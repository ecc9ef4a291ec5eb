#include "modes/mod_list.hpp"

#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "installed/kept_texts.hpp"
#include "modlist/mod_list.hpp"
#include "platform/interrupt.hpp"
#include "update/download_ahead.hpp"
#include "update/lookup_ahead.hpp"
#include "update/recovery.hpp"
#include "update/replace.hpp"
#include "update/run_history.hpp"
#include "update/selection.hpp"
#include "modes/update_common.hpp"
#include "platform/folders.hpp"
#include "platform/paths.hpp"
#include "platform/terminal_filter.hpp"

namespace fs = std::filesystem;

namespace tt::modes {

// Names, addresses and errors come from outside: never a line of their own.
using platform::OneLine;

namespace {

std::string absoluteOr(const std::string& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(platform::ToPath(path), ec);
  if (ec) return path;
  return platform::FromPath(abs.lexically_normal());
}

// Nothing is installed before an import, so there is only the download.
using Narrator = InstallNarrator;

}  // namespace

void Export(const update::Services& services, const std::string& path, std::ostream& out) {
  if (auto made = platform::MakeDirs(platform::FromPath(platform::ToPath(path).parent_path())); !made) {
    out << OneLine(made.error().Text()) << "\n";
    return;
  }
  auto found = DiscoverOrSay(services.Settings.ModPath, out);
  if (!found) return;

  std::vector<std::string> entries;
  for (const auto& m : *found) {
    // A manifest that failed to read still goes out when its mod id was read.
    if (m->ModID.empty()) {
      const installed::TextsBack shown(*m);
      out << OneLine(m->String()) << " - " << update::ErrNoModID.Text() << "\n";
      continue;
    }
    entries.push_back(m->ModID + "@" + m->Version.String());
  }
  out << std::flush;  // the list may be going to our own standard output
  if (auto written = modlist::WriteModListFile(path, modlist::FormatModList(entries)); !written) {
    out << OneLine(written.error().Text()) << "\n";
    return;
  }
  out << "Finished export " << OneLine(absoluteOr(path)) << "\n" << std::flush;
}

void Import(const update::Services& services, const std::string& path, std::ostream& out) {
  // The import downloads even in a dry run, so it also finishes what a
  // killed run left.
  update::RecoverInterruptedReplacements(services.Settings.ModPath, services.Settings.BackupPath, out,
                                         std::cerr);
  if (auto made = platform::MakeDirs(services.Settings.ModPath); !made) {
    out << OneLine(made.error().Text()) << "\n";
    return;
  }
  auto source = modlist::OpenModListFile(path);
  if (!source) {
    out << OneLine(source.error().Text()) << "\n";
    return;
  }
  modlist::ModListReader reader(**source);
  // The whole list first, so that its lookups and downloads can run ahead;
  // a read error still ends the import at its own place.
  std::vector<std::string> entries;
  std::optional<Error> unreadable;
  for (;;) {
    auto line = reader.Next();
    if (!line) {
      unreadable = line.error();
      break;
    }
    if (!*line) break;
    entries.push_back(std::move(**line));
  }
  update::LookupAhead lookups(services, entries);
  // Gone after `ahead`, whose end may end the run on a signal.
  update::RunHistory history(services.Settings, "import");
  // Each download starts as soon as its release is known.
  update::DownloadAhead ahead(services);
  ahead.Follow(lookups, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const update::UpdateOutcome& found = lookups.Wait(i);
    // With downloads in flight a signal is only noted: nothing more is done,
    // and the end of `ahead` ends the run.
    if (platform::InterruptExitStatus() != 0) return;
    if (found.Error) {
      out << OneLine(found.Error->Text()) << "\n" << std::flush;
      continue;
    }
    const update::Update& u = found.Update;
    out << "Downloading " << OneLine(u.Name) << "@" << u.Version.String() << " - " << std::flush;
    Narrator narrator(out);
    // The narrator has told every outcome; the import goes on with the next.
    update::RunHistory::Tracker tracker(history, nullptr, u, narrator);
    (void)update::Replace(services, nullptr, u, tracker, [&] { return ahead.Take(i, u); });
  }
  if (unreadable) {
    out << OneLine(unreadable->Text()) << "\n";
    return;
  }
  out << "Finished import\n" << std::flush;
}

}  // namespace tt::modes
