/*
 * Lists a mods folder and turns its entries into Manifests, many at a time. ManifestsFromPath
 * first collects the entries, then has parallel workers call ReadModAt, which picks the folder or
 * the zip view and hands it to ParseModFS. Two byte budgets shared by the workers bound the
 * memory; ReadArchiveAt reads without any.
 */
#include "installed/discovery.hpp"

#include <algorithm>
#include <filesystem>

#include "installed/mod_fs.hpp"
#include "base/bounded_pool.hpp"
#include "base/byte_budget.hpp"
#include "platform/hidden_name.hpp"
#include "platform/paths.hpp"
#include "platform/zip.hpp"

namespace tt::installed {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxReadsAtOnce = 128;

Manifest readArchiveWithin(const std::string& path, const ReadBudgets& budgets) {
  auto archive = platform::ZipArchive::OpenPath(path);
  // An archive that does not open still gives a Manifest, with just Path and Error set, so that
  // the mod shows up in the listing.
  if (!archive) {
    Manifest m;
    m.Path = path;
    m.Error = archive.error();
    return m;
  }
  ZipModFS mod(*archive);
  return ParseModFS(mod, path, budgets);
}

}  // namespace

Manifest ReadArchiveAt(const std::string& path) { return readArchiveWithin(path, {}); }

std::optional<Manifest> ReadModAt(const std::string& path, const ReadBudgets& budgets) {
  // A failed lookup counts as "not a folder", and the name then decides.
  std::error_code ec;
  // Follows symlinks, as the folder listing does: a link to a folder is a folder.
  if (fs::is_directory(platform::ToPath(path), ec)) {
    FolderModFS mod(path);
    return ParseModFS(mod, path, budgets);
  }
  // The match is case-sensitive: "foo.ZIP" is no mod here.
  if (!path.ends_with(".zip")) return std::nullopt;
  return readArchiveWithin(path, budgets);
}

Result<std::vector<std::unique_ptr<Manifest>>> ManifestsFromPath(const std::string& folder,
                                                                 const DiscoveryLimits& limits) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  fs::directory_iterator it(platform::ToPath(folder), ec);
  // A failing increment sets ec and ends the loop, so a listing cut short fails the call below
  // instead of passing for a smaller folder.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // The program's own working entries (a download, half a move) are never mods.
    if (!platform::WorkingNameTag(platform::FromPath(it->path().filename()))) entries.push_back(*it);
  }
  if (ec) return Fail("open " + folder + ": " + ec.message());

  base::ByteBudget decoding(limits.Decoding);
  base::ByteBudget keptTexts(limits.KeptTexts);
  const ReadBudgets budgets{.Decoding = &decoding, .KeptTexts = &keptTexts};
  // One slot per entry, sized beforehand: each worker writes its own slot, which needs no lock.
  // Slots of entries that are no mods stay null.
  std::vector<std::unique_ptr<Manifest>> found(entries.size());
  base::RunBounded(entries.size(), kMaxReadsAtOnce, [&](std::size_t i) {
    const std::string path = platform::JoinPath(folder, platform::FromPath(entries[i].path().filename()));
    if (std::optional<Manifest> m = ReadModAt(path, budgets)) found[i] = std::make_unique<Manifest>(std::move(*m));
  });

  std::vector<std::unique_ptr<Manifest>> out;
  out.reserve(found.size());
  for (auto& m : found) {
    if (m) out.push_back(std::move(m));
  }
  // The order of a directory listing is unspecified; sorting makes the result repeatable.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->Path < b->Path; });
  return out;
}

}  // namespace tt::installed
