/*
 * Reads a mod's "modinfo.json" through a ModFS and decodes it into a Manifest. ParseModFS takes a
 * share of the decoding budget, reads the bytes, has DecodeManifest fill the fields through the
 * member table, and last charges the texts to the kept-texts budget or drops them. Errors from
 * reading and decoding end up in the Manifest, so one bad mod does not stop the others.
 */
#include "installed/manifest_decode.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "base/ascii.hpp"
#include "installed/kept_texts.hpp"
#include "json/decode.hpp"
#include "json/jwcc.hpp"

namespace tt::installed {

namespace {

// Works on the raw text without its quotes, so 1, "1" and "Content" all give the same type. A JSON
// null arrives as the text "null" and is reported, where ReadText would skip it.
void readType(tt::installed::Type& out, json::Value& v, json::Decoder& d, std::string_view) {
  auto raw = json::StrippedRaw(v, d);
  if (!raw) return;
  std::string t = base::AsciiLowered(*raw);
  if (t == "0" || t == "theme") {
    out = tt::installed::Type::Theme;
  } else if (t == "1" || t == "content") {
    out = tt::installed::Type::Content;
  } else if (t == "2" || t == "code") {
    out = tt::installed::Type::Code;
  } else {
    d.Report(tt::Error("mod.Type: unknown value: " + *raw));
  }
}

void readSide(AppSide& out, json::Value& v, json::Decoder& d, std::string_view) {
  auto raw = json::StrippedRaw(v, d);
  if (!raw) return;
  std::string s = base::AsciiLowered(*raw);
  if (s == "1" || s == "server") {
    out = AppSide::Server;
  } else if (s == "2" || s == "client") {
    out = AppSide::Client;
  } else {
    // Unknown words are not reported but taken as universal; AppSide::absent is left for manifests
    // without the member.
    out = AppSide::Universal;
  }
}

void readBool(bool& out, json::Value& v, json::Decoder& d, std::string_view) {
  auto raw = json::StrippedRaw(v, d);
  if (!raw) return;
  const std::string& b = *raw;
  // The spellings are matched exactly: "True" passes, "tRUE" is reported.
  if (b == "1" || b == "t" || b == "T" || b == "TRUE" || b == "true" || b == "True") {
    out = true;
  } else if (b == "0" || b == "f" || b == "F" || b == "FALSE" || b == "false" || b == "False") {
    out = false;
  } else {
    d.Report(tt::Error("mod.Bool: invalid boolean value: " + b));
  }
}

using json::Field;

// Each row ties a JSON member to the field it fills and the reader that converts it. A field added
// to Manifest stays at its default until it has a row here.
constexpr json::Member<Manifest> kManifestMembers[] = {
    {"type", &Field<&Manifest::Type, readType>},
    {"name", &Field<&Manifest::Name, json::ReadText>},
    {"modid", &Field<&Manifest::ModID, json::ReadText>},
    {"version", &Field<&Manifest::Version, json::ReadSemVer>},
    {"networkVersion", &Field<&Manifest::NetworkVersion, json::ReadText>},
    {"textureSize", &Field<&Manifest::TextureSize, json::ReadInt>},
    {"description", &Field<&Manifest::Description, json::ReadText>},
    {"website", &Field<&Manifest::Website, json::ReadText>},
    {"iconPath", &Field<&Manifest::IconPath, json::ReadText>},
    {"authors", &Field<&Manifest::Authors, json::ReadTextList>},
    {"contributors", &Field<&Manifest::Contributors, json::ReadTextList>},
    {"side", &Field<&Manifest::Side, readSide>},
    {"requiredOnClient", &Field<&Manifest::RequiredOnClient, readBool>},
    {"requiredOnServer", &Field<&Manifest::RequiredOnServer, readBool>},
    {"dependencies", &Field<&Manifest::Dependencies, json::ReadTextMap>},
};

}  // namespace

void DecodeManifest(std::string_view bytes, Manifest& m) {
  // The byte order mark is no JSON, so it goes before the text is parsed.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  auto json = json::JWCCToJSON(bytes);
  if (!json) {
    m.Error = json.error();
    return;
  }
  // The readers write straight into m, so fields decoded before an error may stay filled beside
  // m.Error.
  auto st = json::DecodeDocument<Manifest>(*json, kManifestMembers, m);
  if (!st) m.Error = st.error();
}

Manifest ParseModFS(ModFS& fs, std::string path, const ReadBudgets& budgets) {
  constexpr std::string_view kName = "modinfo.json";
  Manifest m;
  m.Path = std::move(path);
  // Without a claimed size the read fails, or the file just appeared: no
  // share is taken for so rare a case.
  const std::optional<std::size_t> claimed = budgets.Decoding ? fs.ClaimedSize(kName) : std::nullopt;
  // A claim of 600 bytes gives a limit and a share of 600; a claim of 5 MiB is cut to the 1 MiB
  // cap.
  std::size_t limit = claimed ? std::min(*claimed, kMaxManifestSize) : kMaxManifestSize;
  // Lives until the function returns, so the share covers decoding as well as reading.
  base::ByteBudget::Held held(budgets.Decoding, claimed ? limit : 0);
  // Reading stops at the claimed size: a file that holds more (a lying
  // archive, a file still growing) is read again within the cap.
  auto bytes = fs.ReadFile(kName, limit);
  // Any failure below the cap is tried again, not just an oversized file. The share is enlarged
  // before the second read, so the budget covers the larger buffer too.
  if (!bytes && limit < kMaxManifestSize) {
    limit = kMaxManifestSize;
    held.Retake(limit);
    bytes = fs.ReadFile(kName, limit);
  }
  if (!bytes) {
    m.Error = bytes.error();
    return m;
  }
  DecodeManifest(*bytes, m);
  // The size of the texts is known only after decoding. With parallel reads, which mods lose their
  // texts can depend on which finish first.
  if (budgets.KeptTexts && !budgets.KeptTexts->TryTake(TextBytes(m))) LeaveTextsOut(m);
  return m;
}

}  // namespace tt::installed
