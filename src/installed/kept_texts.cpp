/*
 * Measures, drops and restores the bulky texts of a Manifest, so that a large mods folder need not
 * keep them all in memory. LeaveTextsOut keeps the identifying fields, and ReadTextsBack later
 * compares them with a fresh read before it takes the texts over. The same set of text fields is
 * spelled out in TextBytes, LeaveTextsOut and ReadTextsBack, so a new text field belongs in all
 * three.
 */
#include "installed/kept_texts.hpp"

#include <optional>
#include <utility>

#include "installed/discovery.hpp"

namespace tt::installed {

const Error ErrManifestChanged("modinfo.json changed while the mods were being read");

namespace {

// A map node's own memory beside its two strings, about.
constexpr std::size_t kMapNodeBytes = 48;

// Swapping with a fresh object frees the memory: assigning an empty string
// would keep its buffer.
template <class... T>
void freeAll(T&... x) {
  (T().swap(x), ...);
}

// Compares just the fields that LeaveTextsOut keeps; the texts of a trimmed manifest are empty and
// would differ from any fresh read that has some.
bool sameMod(const Manifest& a, const Manifest& b) {
  if (a.Error.has_value() != b.Error.has_value()) return false;
  if (a.Error && a.Error->Text() != b.Error->Text()) return false;
  return a.ModID == b.ModID && a.Version == b.Version && a.Type == b.Type && a.Side == b.Side &&
         a.TextureSize == b.TextureSize && a.RequiredOnClient == b.RequiredOnClient &&
         a.RequiredOnServer == b.RequiredOnServer;
}

}  // namespace

std::size_t TextBytes(const Manifest& m) {
  // Capacities: a decoded text may hold up to twice its length.
  std::size_t n = m.Name.capacity() + m.Description.capacity() + m.Website.capacity() + m.IconPath.capacity() +
                  m.NetworkVersion.capacity();
  for (const auto* list : {&m.Authors, &m.Contributors}) {
    // Spare slots count here, used ones in the loop: capacity 4 with 3 authors adds one slot now
    // and three with their buffers.
    n += (list->capacity() - list->size()) * sizeof(std::string);
    for (const std::string& s : *list) n += sizeof(std::string) + s.capacity();
  }
  for (const auto& [key, value] : m.Dependencies) {
    n += kMapNodeBytes + 2 * sizeof(std::string) + key.capacity() + value.capacity();
  }
  return n;
}

void LeaveTextsOut(Manifest& m) {
  freeAll(m.Name, m.Description, m.Website, m.IconPath, m.NetworkVersion, m.Authors, m.Contributors, m.Dependencies);
  m.TextsLeftOut = true;
}

void ReadTextsBack(Manifest& m) {
  if (!m.TextsLeftOut) return;
  // Cleared before the outcome is known, so a failed attempt is not repeated by the next call.
  m.TextsLeftOut = false;
  // Called without budgets, so this read cannot leave the texts out again.
  std::optional<Manifest> again = ReadModAt(m.Path);
  if (!again || !sameMod(*again, m)) {
    m.Error = ErrManifestChanged;
    return;
  }
  m.Name = std::move(again->Name);
  m.Description = std::move(again->Description);
  m.Website = std::move(again->Website);
  m.IconPath = std::move(again->IconPath);
  m.NetworkVersion = std::move(again->NetworkVersion);
  m.Authors = std::move(again->Authors);
  m.Contributors = std::move(again->Contributors);
  m.Dependencies = std::move(again->Dependencies);
}

}  // namespace tt::installed
