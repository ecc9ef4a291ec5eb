#pragma once
// What each fuzz target does with one input. The targets and the regression
// test (tests/fuzz_regressions_test.cpp) both call these, so an input saved
// from a crash replays exactly in the normal suite.
//
// Besides "does not crash", each body checks properties that must hold for
// every input; a broken one aborts with the property's text.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/options.hpp"
#include "config/settings.hpp"
#include "config/startup.hpp"
#include "filter/exclusion.hpp"
#include "installed/discovery.hpp"
#include "json/jwcc.hpp"
#include "installed/manifest.hpp"
#include "installed/mod_fs.hpp"
#include "modlist/mod_list.hpp"
#include "moddb/mod_page.hpp"
#include "moddb/address.hpp"
#include "base/semver.hpp"
#include "platform/zip.hpp"

namespace tt::fuzz {

[[noreturn]] inline void Broken(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
  std::abort();
}

#define TT_FUZZ_CHECK(cond) \
  do {                      \
    if (!(cond)) ::tt::fuzz::Broken(#cond, __FILE__, __LINE__); \
  } while (0)

// Splits at `sep` into at most `max` pieces (the last one keeps the rest).
inline std::vector<std::string_view> SplitInput(std::string_view in, char sep, std::size_t max) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < max) {
    std::size_t at = in.find(sep);
    if (at == std::string_view::npos) break;
    out.push_back(in.substr(0, at));
    in.remove_prefix(at + 1);
  }
  out.push_back(in);
  return out;
}

// --- manifests --------------------------------------------------------------

inline void Manifest(std::string_view in) {
  installed::Manifest m;
  m.Path = "/mods/fuzz.zip";
  installed::DecodeManifest(in, m);
  (void)m.String();
  (void)m.Details("https://mods.example/");
  (void)m.Version.IsValid();
  (void)m.Version.PreRelease();
}

// A zip mod: the archive is outside input as much as its manifest.
inline void ZipMod(std::string_view in) {
  Result<platform::ZipArchive> zip = platform::ZipArchive::OpenBytes(std::string(in));
  if (!zip) return;
  installed::ZipModFS fs(*zip);
  installed::Manifest m = installed::ParseModFS(fs, "/mods/fuzz.zip");
  TT_FUZZ_CHECK(m.Path == "/mods/fuzz.zip");
  (void)zip->Has("modinfo.json");
}

// JWCC to JSON keeps every byte's place, and what it gives is JSON.
inline void JWCC(std::string_view in) {
  Result<std::string> json = json::JWCCToJSON(in);
  Status plain = json::ValidateJSON(in);
  if (json) {
    TT_FUZZ_CHECK(json->size() == in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (in[i] == '\n') TT_FUZZ_CHECK((*json)[i] == '\n');
    }
    TT_FUZZ_CHECK(json::ValidateJSON(*json).has_value());
    // Plain JSON has nothing to blank out.
    if (plain) TT_FUZZ_CHECK(*json == in);
  } else {
    TT_FUZZ_CHECK(!plain.has_value());
    TT_FUZZ_CHECK(json.error().Text().starts_with("syntax error at line "));
  }
}

// --- mod database documents -------------------------------------------------

inline void APIResponse(std::string_view in) {
  Result<moddb::APIResponse> doc = moddb::DecodeAPIResponse(in);
  if (!doc) return;
  for (const moddb::Release& r : doc->Mod.Releases) {
    // The one thing a valid document promises about versions.
    TT_FUZZ_CHECK(r.ModVersion.Empty() || r.ModVersion.IsValid());
    for (const base::SemVer& tag : r.Tags) TT_FUZZ_CHECK(tag.IsValid());
  }
}

// --- versions ---------------------------------------------------------------

// Three versions separated by LF: the order is a total preorder.
inline void SemVerOrder(std::string_view in) {
  auto parts = SplitInput(in, '\n', 3);
  while (parts.size() < 3) parts.push_back("");
  base::SemVer a{std::string(parts[0])}, b{std::string(parts[1])}, c{std::string(parts[2])};
  int ab = a.Compare(b), ba = b.Compare(a), bc = b.Compare(c), ac = a.Compare(c);
  TT_FUZZ_CHECK(ab >= -1 && ab <= 1);
  TT_FUZZ_CHECK(ab == -ba);
  TT_FUZZ_CHECK(a.Compare(a) == 0);
  if (ab <= 0 && bc <= 0) TT_FUZZ_CHECK(ac <= 0);
  if (!a.IsValid() && b.IsValid()) TT_FUZZ_CHECK(ab == -1);
  (void)base::NewSemVer(parts[0]);
}

// --- exclusion expressions --------------------------------------------------

inline void Exclusion(std::string_view in) {
  Result<filter::ExclusionFilter> f = filter::NewExclusion(in);
  if (!f) return;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  for (int64_t n : {kMin, kMin + 1, int64_t{-1}, int64_t{0}, kMax - 1, kMax}) (void)f->Check(n);
  for (int64_t n = 1; n <= 64; ++n) (void)f->Check(n);
  if (f->Rules.empty()) TT_FUZZ_CHECK(!f->Check(1));
}

// --- options ----------------------------------------------------------------

// Words separated by NUL. The first word doubles as the fake environment's
// XDG_CONFIG_HOME, so start-up sees odd folders too.
inline void Options(std::string_view in) {
  std::vector<std::string> argv{"Tanglethorne"};
  for (std::string_view w : SplitInput(in, '\0', 64)) argv.emplace_back(w);

  config::Settings s = config::Defaults();
  Result<config::ParseOutcome> parsed =
      config::ParseOptions(std::span<const std::string>(argv).subspan(1), s);
  (void)parsed;

  const std::string xdg = argv.size() > 1 ? argv[1] : "";
  platform::EnvLookup env = [&](const std::string& name) -> std::optional<std::string> {
    if (name == "XDG_CONFIG_HOME" || name == "AppData") return xdg;
    if (name == "HOME") return std::string("/home/fuzz");
    return std::nullopt;
  };
  auto started = config::Startup(argv, env, "/work/fuzz");
  if (started) {
    TT_FUZZ_CHECK(!started->ModPath.empty());
    TT_FUZZ_CHECK(!started->BackupPath.empty());
    (void)config::ChooseMode(*started);
  } else {
    TT_FUZZ_CHECK(started.error().Code >= 0 && started.error().Code <= 2);
  }
}

// --- mod database addresses -------------------------------------------------

// No element may lead the address off the base's host, or into the query or
// fragment: everything after the host is plain URL path text. ("..", as in
// any web path, may climb above the base's own path.)
inline void CheckStaysOnHost(const Result<std::string>& url, std::string_view origin) {
  if (!url) return;
  TT_FUZZ_CHECK(url->starts_with(origin) && url->size() > origin.size() && (*url)[origin.size()] == '/');
  for (unsigned char c : url->substr(origin.size())) {
    TT_FUZZ_CHECK(c > 0x20 && c < 0x7f && c != '?' && c != '#' && c != '\\');
  }
}

// LF-separated: an element for each address function, then free-form base
// and elements for JoinURLPath.
inline void ModDBURL(std::string_view in) {
  static constexpr std::string_view kBase = "https://mods.example/db/";
  static constexpr std::string_view kOrigin = "https://mods.example";
  auto parts = SplitInput(in, '\n', 5);
  CheckStaysOnHost(moddb::ModDocumentURL(kBase, parts[0]), kOrigin);
  CheckStaysOnHost(moddb::ModPageByAliasURL(kBase, parts[0]), kOrigin);
  CheckStaysOnHost(moddb::JoinURLPath(kBase, {parts[0], parts.size() > 1 ? parts[1] : ""}), kOrigin);
  int64_t n = 0;
  for (unsigned char c : parts[0].substr(0, 8)) n = (n << 8) | c;
  CheckStaysOnHost(moddb::ModPageByNumberURL(kBase, n), kOrigin);
  if (Result<std::string> page = moddb::ModPageByNumberURL(kBase, n))
    TT_FUZZ_CHECK(*page == "https://mods.example/db/show/mod/" + std::to_string(n));

  if (parts.size() >= 2) {
    std::vector<std::string_view> rest(parts.begin() + 1, parts.end());
    while (rest.size() < 4) rest.push_back("");
    (void)moddb::JoinURLPath(parts[0], {rest[0], rest[1], rest[2], rest[3]});
  }
}

// --- mod list files ---------------------------------------------------------

// Hands out the input in pieces whose sizes come from a byte pattern, so
// line endings and the line cap fall across reads.
class ChoppedSource final : public modlist::ByteSource {
 public:
  ChoppedSource(std::string_view data, std::string_view sizes) : data_(data), sizes_(sizes) {}
  Result<std::size_t> Read(char* buf, std::size_t size) override {
    std::size_t want = size;
    if (!sizes_.empty()) {
      unsigned char s = static_cast<unsigned char>(sizes_[turn_++ % sizes_.size()]);
      want = std::min<std::size_t>(size, s == 0 ? size : s);
    }
    std::size_t n = std::min(want, data_.size() - pos_);
    std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string_view data_;
  std::string_view sizes_;
  std::size_t pos_ = 0;
  std::size_t turn_ = 0;
};

// The lines as the header describes them, computed the slow way.
inline std::vector<std::string> ExpectedModListLines(std::string_view in) {
  constexpr std::size_t kMax = modlist::ModListReader::kMaxLine;
  std::vector<std::string> out;
  while (!in.empty()) {
    std::size_t lf = in.find('\n');
    std::string_view line = in.substr(0, lf);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) out.emplace_back();
    for (std::size_t at = 0; at < line.size(); at += kMax) out.emplace_back(line.substr(at, kMax));
    in.remove_prefix(lf == std::string_view::npos ? in.size() : lf + 1);
  }
  return out;
}

// The first byte says how many of the following bytes set the read sizes;
// the rest is the list.
inline void ModList(std::string_view in) {
  std::size_t nsizes = in.empty() ? 0 : std::min<std::size_t>(static_cast<unsigned char>(in[0]) % 8, in.size() - 1);
  std::string_view sizes = in.empty() ? in : in.substr(1, nsizes);
  std::string_view data = in.empty() ? in : in.substr(1 + nsizes);

  ChoppedSource src(data, sizes);
  modlist::ModListReader reader(src);
  std::vector<std::string> got;
  for (;;) {
    Result<std::optional<std::string>> line = reader.Next();
    TT_FUZZ_CHECK(line.has_value());
    if (!*line) break;
    TT_FUZZ_CHECK((*line)->size() <= modlist::ModListReader::kMaxLine);
    got.push_back(std::move(**line));
    TT_FUZZ_CHECK(got.size() <= data.size() + 1);
  }
  TT_FUZZ_CHECK(got == ExpectedModListLines(data));
  TT_FUZZ_CHECK(!reader.Next().value().has_value());
}

}  // namespace tt::fuzz
