#include "modes/listing.hpp"

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "installed/kept_texts.hpp"
#include "moddb/address.hpp"
#include "update/check.hpp"
#include "modes/update_common.hpp"
#include "base/bounded_pool.hpp"
#include "platform/progress.hpp"
#include "platform/progress_line.hpp"

namespace tt::modes {

namespace {
const std::string kSeparator(80, '=');
}  // namespace

void List(const update::Services& services, std::ostream& out, const installed::DiscoveryLimits& limits) {
  auto found = DiscoverOrSay(services.settings.ModPath, out, "", limits);
  if (!found) return;
  auto& mods = *found;

  // Every mod, failed ones too: a failed fetch only leaves its URL empty.
  std::vector<std::string> urls(mods.size());
  {
    std::atomic<std::size_t> fetched{0};
    platform::ProgressTask checking(
        [&](double) { return platform::CountLine("checking", fetched.load(), mods.size()); },
        platform::kProgressDelay);
    base::RunBounded(mods.size(), update::kPageFetchesAtOnce, [&](std::size_t i) {
      auto page = services.pages.Fetch(mods[i]->ModID);
      if (page) {
        urls[i] = moddb::ModPageURL(services.settings.ModDBBase, **page);
        update::KeepPageHead(*page);
      }
      ++fetched;
    });
  }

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
  out << kSeparator << "\n" << std::flush;
}

}  // namespace tt::modes
