#include "modes/listing.hpp"

#include <atomic>
#include <ostream>
#include <string>

#include "installed/kept_texts.hpp"
#include "update/prefetch.hpp"
#include "update/selection.hpp"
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
  {
    std::atomic<std::size_t> fetched{0};
    platform::ProgressTask checking(
        [&](double) { return platform::CountLine("checking", fetched.load(), mods.size()); },
        platform::kProgressDelay);
    base::RunBounded(mods.size(), update::kPageFetchesAtOnce, [&](std::size_t i) {
      (void)update::FetchPage(services.pages, *mods[i]);
      update::KeepPageHead(*mods[i]);
      ++fetched;
    });
  }

  for (const auto& m : mods) {
    const installed::TextsBack shown(*m);
    out << kSeparator << "\n";
    if (m->Error) {
      out << kRed << m->Details(services.settings.ModDBBase) << "\n" << kReset;
    } else {
      out << m->Details(services.settings.ModDBBase) << "\n";
    }
  }
  out << kSeparator << "\n" << std::flush;
}

}  // namespace tt::modes
