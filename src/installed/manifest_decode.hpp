#pragma once
// From the bytes of "modinfo.json", wherever the mod keeps them, to a
// Manifest.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/byte_budget.hpp"
#include "base/error.hpp"
#include "installed/manifest.hpp"

namespace tt::installed {

// The most of "modinfo.json" read from a folder or an archive. Real manifests
// are under a kilobyte; many are read at once, and an archive's declared
// sizes can't be trusted, so a hostile mods folder must not exhaust memory.
inline constexpr std::size_t kMaxManifestSize = 1024 * 1024;

// A read-only view of a mod's folder or archive.
class ModFS {
 public:
  virtual ~ModFS() = default;
  // The whole content of the file `name` at the root ("modinfo.json"); more
  // than `limit` bytes is an error that names the limit.
  virtual Result<std::string> ReadFile(std::string_view name, std::size_t limit) = 0;
  // The size the folder or archive gives for `name` without reading it (an
  // archive may lie); nullopt when it is not there as a file.
  virtual std::optional<std::size_t> ClaimedSize(std::string_view name) = 0;
};

// What the readers of one discovery share, so that their memory is bounded
// however many manifests there are and however big. Either may be null (no
// bound).
struct ReadBudgets {
  // Manifest bytes being read and decoded at once (a manifest takes its
  // claimed size before it is read; decoding costs a few times as much).
  base::ByteBudget* Decoding = nullptr;
  // The texts kept over all mods (TextBytes); a mod whose texts don't fit
  // has them left out (LeaveTextsOut). Never given back.
  base::ByteBudget* KeptTexts = nullptr;
};

// Reads "modinfo.json" (at most kMaxManifestSize bytes) from `fs` into a
// Manifest with Path = path, within `budgets`. Never fails as a call:
// problems land in Manifest::Error.
Manifest ParseModFS(ModFS& fs, std::string path, const ReadBudgets& budgets = {});

// Decodes manifest bytes (BOM, comments and trailing commas allowed) into m;
// problems land in m.Error.
void DecodeManifest(std::string_view bytes, Manifest& m);

}  // namespace tt::installed
