#pragma once
// The releases of a list's "modid@version" entries, looked up ahead of the
// walk that installs them in order (UpdateFromString, or the lookup given,
// on a thread of this object, at most net::kTransfersAtOnce at once,
// started in order).
//
//   update::LookupAhead lookups(services, entries);
//   for (i...) { const update::UpdateOutcome& found = lookups.Wait(i); ... }

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_ahead.hpp"
#include "update/selection.hpp"
#include "update/services.hpp"
#include "update/update_feed.hpp"

namespace tt::update {

class LookupAhead final : public UpdateFeed {
 public:
  using Lookup = UpdateOutcome (*)(const Services&, std::string_view);
  // `entries` outlives this.
  LookupAhead(const Services& services, const std::vector<std::string>& entries, Lookup lookup = UpdateFromString);

  std::size_t Count() const override { return results_.Count(); }
  // Blocks until entry i is looked up: its release, or why there is none.
  // Any thread.
  const UpdateOutcome& Wait(std::size_t i) { return results_.Wait(i); }
  // The release of entry i when one was found.
  const Update* UpdateAt(std::size_t i) override;

 private:
  base::RunAhead<UpdateOutcome> results_;
};

}  // namespace tt::update
