#pragma once
// The texts of a Manifest that only some modes print (Name, Description,
// Website, IconPath, NetworkVersion, Authors, Contributors, Dependencies):
// discovery keeps them while their total is within its budget and leaves the
// rest out, and a mode reads a mod's texts back when it prints them, one mod
// at a time.

#include <cstddef>

#include "base/error.hpp"
#include "installed/manifest.hpp"

namespace tt::installed {

// The memory the texts of `m` hold, roughly (capacities, and the elements'
// own size in lists and maps).
std::size_t TextBytes(const Manifest& m);

// Frees the texts of `m` and sets TextsLeftOut.
void LeaveTextsOut(Manifest& m);

// "modinfo.json changed while the mods were being read"
extern const Error ErrManifestChanged;

// When the texts of `m` were left out, reads its mod again (as ReadModAt
// does) and takes the texts from it. A mod that no longer reads as it did
// (another mod id, version, type, side or error, or no mod at all) gets
// Error ErrManifestChanged and keeps its texts empty.
void ReadTextsBack(Manifest& m);

// The texts of a mod read back for a scope, and left out again at its end
// when they were left out before.
class TextsBack {
 public:
  explicit TextsBack(Manifest& m) : m_(m), leftOut_(m.TextsLeftOut) { ReadTextsBack(m_); }
  TextsBack(const TextsBack&) = delete;
  TextsBack& operator=(const TextsBack&) = delete;
  ~TextsBack() {
    if (leftOut_) LeaveTextsOut(m_);
  }

 private:
  Manifest& m_;
  const bool leftOut_;
};

}  // namespace tt::installed
