/*
 * Runs one lookup per entry through RunAhead and gives feed readers null for a failed one.
 */
#include "update/lookup_ahead.hpp"

#include "net/http_client.hpp"

namespace tt::update {

// The lambda holds services by reference, so it too must outlive this object.
LookupAhead::LookupAhead(const Services& services, const std::vector<std::string>& entries, Lookup lookup)
    : results_(entries.size(), net::kTransfersAtOnce,
               [&services, &entries, lookup](std::size_t i) { return lookup(services, entries[i]); }) {}

const Update* LookupAhead::UpdateAt(std::size_t i) {
  const UpdateOutcome& found = Wait(i);
  return found.error ? nullptr : &found.update;
}

}  // namespace tt::update
