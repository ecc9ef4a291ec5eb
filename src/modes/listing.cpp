#include "modes/listing.hpp"

#include <ostream>
#include <string>

#include "config/settings.hpp"
#include "moddb/page_prefetch.hpp"
#include "modes/update_common.hpp"
#include "base/bounded_pool.hpp"

namespace tt::modes {

namespace {
const std::string kSeparator(80, '=');
}  // namespace

void List(std::ostream& out) {
  auto found = DiscoverOrSay(config::Get().ModPath, out);
  if (!found) return;
  auto& mods = *found;

  // Every mod, failed ones too: a failed fetch only leaves its URL empty.
  base::RunBounded(mods.size(), moddb::kPageFetchesAtOnce, [&](std::size_t i) { (void)mods[i]->FetchModPage(); });

  std::string text;
  for (const auto& m : mods) {
    text += kSeparator + "\n";
    if (m->Error) {
      text += kRed + m->Details() + "\n" + kReset;
    } else {
      text += m->Details() + "\n";
    }
  }
  text += kSeparator + "\n";
  out << text << std::flush;
}

}  // namespace tt::modes
