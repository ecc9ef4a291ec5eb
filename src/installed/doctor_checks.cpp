/*
 * Checks the manifests and entry names of a mods folder against a set of rules and words what they
 * find. FindProblems groups the readable mods by lower-case id, and the duplicate and dependency
 * rules both look things up in that one map; the working-file rule needs just the names. Each hit
 * becomes a Problem, with text for people and a kind, files and ids for scripts, and
 * RenderProblems turns the list into lines. Nothing here reads a mod from disk, so the texts must
 * be in the Manifests beforehand.
 */
#include "installed/doctor_checks.hpp"

#include <algorithm>
#include <map>
#include <string_view>

#include "base/ascii.hpp"
#include "installed/dependency_rules.hpp"
#include "platform/hidden_name.hpp"
#include "platform/paths.hpp"
#include "platform/shell_quote.hpp"
#include "platform/terminal_filter.hpp"

namespace tt::installed {

namespace {

// Lowers `s` alone, so `suffix` must be given in lower case: "Foo.DLL" matches ".dll".
bool endsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && base::AsciiLowered(s.substr(s.size() - suffix.size())) == suffix;
}

// Names starting with a dot are passed over: ".old.dll" does not count as a mod.
bool isBareCodeMod(std::string_view name) {
  return !name.empty() && name[0] != '.' && (endsWithNoCase(name, ".dll") || endsWithNoCase(name, ".cs"));
}

std::string versionText(const base::SemVer& v) { return v.Empty() ? "no version" : v.String(); }

// "foo.zip (Foo@v1.0.0)"
std::string who(const Manifest& m) { return platform::BaseName(m.Path) + " (" + m.String() + ")"; }

}  // namespace

std::vector<Problem> FindProblems(const std::vector<std::unique_ptr<Manifest>>& mods,
                                  const std::vector<std::string>& entries, const std::optional<base::SemVer>& game,
                                  std::string_view addCommand) {
  std::vector<Problem> problems;

  // The mods the game can load, by lower-case id, in discovery order.
  std::map<std::string, std::vector<const Manifest*>> byID;
  // The map borrows pointers into `mods`. A manifest that reads but has no mod id gets no problem
  // here and can satisfy no dependency.
  for (const auto& m : mods) {
    if (m->Error) {
      problems.push_back({platform::BaseName(m->Path) + ": the manifest does not read: " + m->Error->Text(),
                          {},
                          "unreadable_manifest",
                          {platform::BaseName(m->Path)}});
    } else if (!m->ModID.empty()) {
      byID[base::AsciiLowered(m->ModID)].push_back(m.get());
    }
  }

  // Walks the mods rather than the map, so that duplicates are reported in discovery order and not
  // by id.
  for (const auto& m : mods) {
    if (m->Error || m->ModID.empty()) continue;
    const auto& same = byID[base::AsciiLowered(m->ModID)];
    // A group is reported once, at its first mod: for "Foo", "foo" and "FOO" there is one problem,
    // which spells the id "Foo" and lists three files.
    if (same.size() < 2 || same.front() != m.get()) continue;
    Problem p{"Mod id \"" + m->ModID + "\" is installed " + std::to_string(same.size()) +
                  " times; the game loads only one, so keep one of:",
              {},
              "duplicate_modid",
              {},
              {m->ModID}};
    for (const Manifest* d : same) {
      p.Details.push_back(platform::BaseName(d->Path) + " " + versionText(d->Version));
      p.Files.push_back(platform::BaseName(d->Path));
    }
    problems.push_back(std::move(p));
  }

  // Gathered once before the dependency loop, since each missing dependency may repeat the same
  // hint.
  std::vector<std::string> bare;
  for (const auto& name : entries)
    if (isBareCodeMod(name)) bare.push_back(name);
  std::string bareList;
  for (const auto& name : bare) bareList += (bareList.empty() ? "" : ", ") + name;

  for (const auto& m : mods) {
    if (m->Error) continue;
    // The game's own mods go with the game: one problem for the highest need.
    std::optional<base::SemVer> gameNeed;
    // A mod whose texts were left out has an empty map here, so its needs are checked only if the
    // caller read them back first.
    for (const auto& [id, value] : m->Dependencies) {
      if (id.empty()) continue;
      const std::optional<base::SemVer> minimum = MinimumVersion(value);
      if (IsGameOwnModID(id)) {
        // Keeps the highest minimum: needs of 1.19.0 and 1.20.1 leave 1.20.1. An entry without a
        // minimum asks nothing of the game's version.
        if (minimum && (!gameNeed || minimum->Compare(*gameNeed) > 0)) gameNeed = minimum;
        continue;
      }
      const std::string wanted = WantedText(minimum);
      auto found = byID.find(base::AsciiLowered(id));
      if (found == byID.end()) {
        // The id comes from a manifest: quoted, so that copying the command runs nothing else.
        Problem p{who(*m) + " needs \"" + id + "\" " + wanted + ", which is not installed; install it with: " +
                      std::string(addCommand) + " " + platform::ShellQuoted(id),
                  {},
                  "missing_dependency",
                  {platform::BaseName(m->Path)},
                  {m->ModID, id}};
        if (!bare.empty()) p.Details.push_back("it may be one of the mods shipped as a bare file: " + bareList);
        problems.push_back(std::move(p));
        continue;
      }
      // Being installed at all is enough when no minimum is given.
      if (!minimum) continue;
      // One copy that is new enough will do: with 1.0.0 and 2.0.0 installed, a minimum of 1.5.0 is
      // met. That there are two copies is already reported as a duplicate.
      const bool met =
          std::ranges::any_of(found->second, [&](const Manifest* d) { return MeetsMinimum(d->Version, minimum); });
      if (met) continue;
      Problem p{who(*m) + " needs \"" + id + "\" " + wanted + ", but only an older one is installed:",
                {},
                "old_dependency",
                {platform::BaseName(m->Path)},
                {m->ModID, id}};
      // No copy met the minimum, so each one is listed with the version it has.
      for (const Manifest* d : found->second) {
        p.Details.push_back(platform::BaseName(d->Path) + " " + versionText(d->Version));
        p.Files.push_back(platform::BaseName(d->Path));
      }
      problems.push_back(std::move(p));
    }
    // Without a known game version this rule stays silent. A game at exactly the needed version
    // passes.
    if (game && gameNeed && gameNeed->Compare(*game) > 0) {
      problems.push_back(
          {who(*m) + " needs game version " + gameNeed->String() + " or newer; the game is " + game->String(),
           {},
           "newer_game_needed",
           {platform::BaseName(m->Path)},
           {m->ModID}});
    }
  }

  for (const auto& name : entries) {
    const std::optional<std::string_view> tag = platform::WorkingNameTag(name);
    if (!tag) continue;
    // The wording for a tag that none of the tests below names.
    std::string what = "left over from a file write that did not finish";
    if (*tag == "part") what = "left over from a download that did not finish";
    if (*tag == "copy") what = "a partial copy left over from a move between drives that did not finish";
    // Renamed aside only once the copy was whole at its new place.
    if (*tag == "gone") what = "the old place of a mod moved between drives, left over from a removal that did not finish";
    // Both leftovers of a move share one kind, though their headlines differ: scripts see
    // "leftover_copy" for "copy" and "gone" alike.
    std::string kind = "leftover_write";
    if (*tag == "part") kind = "leftover_download";
    if (*tag == "copy" || *tag == "gone") kind = "leftover_copy";
    problems.push_back(
        {name + ": " + what + "; no mod uses it, delete it (once no Tanglethorne is running)", {}, kind, {name}});
  }
  return problems;
}

// The line breaks are added after OneLine has run on each headline and detail, because these carry
// file names and manifest texts that may hold control characters.
std::string RenderProblems(const std::vector<Problem>& problems) {
  std::string out;
  for (const auto& p : problems) {
    out += platform::OneLine(p.Headline) + "\n";
    for (const auto& d : p.Details) out += "  " + platform::OneLine(d) + "\n";
  }
  if (problems.empty()) return out + ":: No problems found\n";
  return out + ":: " + std::to_string(problems.size()) + (problems.size() == 1 ? " problem" : " problems") +
         " found\n";
}

}  // namespace tt::installed
