#include <ostream>
#include <string>

#include "config/settings.hpp"
#include "mod/discovery.hpp"
#include "modes/modes.hpp"
#include "platform/bounded_pool.hpp"

namespace tt::modes {

namespace {
constexpr std::size_t kPageFetchLimit = 10;
const std::string kSeparator(80, '=');
constexpr const char* kRed = "\x1b[0;31m";
constexpr const char* kReset = "\x1b[0m";
}  // namespace

void List(std::ostream& out) {
  auto found = mod::ManifestsFromPath(config::Get().ModPath);
  if (!found) {
    out << found.error().Text() << "\n";
    return;
  }
  auto& mods = *found;
  if (mods.empty()) {
    out << "No Mods found\n";
    return;
  }

  // Every mod, failed ones too: a failed fetch only leaves its URL empty.
  platform::RunBounded(mods.size(), kPageFetchLimit, [&](std::size_t i) { (void)mods[i]->FetchModPage(); });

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
