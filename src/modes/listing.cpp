#include <atomic>
#include <ostream>
#include <string>

#include "config/settings.hpp"
#include "mod/page_prefetch.hpp"
#include "modes/modes.hpp"
#include "modes/update_common.hpp"
#include "platform/bounded_pool.hpp"
#include "platform/progress.hpp"
#include "platform/progress_line.hpp"

namespace tt::modes {

namespace {
const std::string kSeparator(80, '=');
}  // namespace

void List(std::ostream& out) {
  auto found = DiscoverOrSay(config::Get().ModPath, out);
  if (!found) return;
  auto& mods = *found;

  // Every mod, failed ones too: a failed fetch only leaves its URL empty.
  {
    std::atomic<std::size_t> fetched{0};
    platform::ProgressTask checking(
        [&](double) { return platform::CountLine("checking", fetched.load(), mods.size()); }, kProgressDelay);
    platform::RunBounded(mods.size(), mod::kPageFetchesAtOnce, [&](std::size_t i) {
      (void)mods[i]->FetchModPage();
      ++fetched;
    });
  }

  for (const auto& m : mods) {
    out << kSeparator << "\n";
    if (m->Error) {
      out << kRed << m->Details() << "\n" << kReset;
    } else {
      out << m->Details() << "\n";
    }
  }
  out << kSeparator << "\n" << std::flush;
}

}  // namespace tt::modes
