#pragma once
// Updates that become known one by one, in order, ahead of a walk: what a
// DownloadAhead follows (the check of the installed mods, the lookups of an
// import).

#include <cstddef>

#include "update/selection.hpp"

namespace tt::update {

class UpdateFeed {
 public:
  virtual ~UpdateFeed() = default;
  virtual std::size_t Count() const = 0;
  // Blocks until position i is known: the update to download there, or
  // null when there is none. Any thread; the update lives as long as this.
  virtual const Update* UpdateAt(std::size_t i) = 0;
};

}  // namespace tt::update
