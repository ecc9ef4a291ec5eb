#include "moddb/page_slim.hpp"

#include "json/decode.hpp"
#include "json/jwcc.hpp"

namespace tt::moddb {

namespace {

using json::Decoder;
using json::Field;
using json::Value;
using simdjson::ondemand::json_type;

// Readers for members no mode reads: the kind is checked as the full
// decode's readers check it, and the value is left for the parser to skip.

void checkTextKind(Value& v, Decoder& d, std::string_view name) {
  json_type kind{};
  if (d.Failed(v.type().get(kind)) || kind == json_type::null) return;
  if (kind != json_type::string) d.Report(json::WrongKind(kind, "text", name));
}

template <class Rec>
void checkText(Rec&, Value& v, Decoder& d, std::string_view name) {
  checkTextKind(v, d, name);
}

// A list of texts, or with AnyElems a list of anything.
template <class Rec, bool AnyElems = false>
void checkList(Rec&, Value& v, Decoder& d, std::string_view name) {
  json_type kind{};
  if (d.Failed(v.type().get(kind)) || kind == json_type::null) return;
  if (kind != json_type::array) return d.Report(json::WrongKind(kind, "list", name));
  if constexpr (!AnyElems) {
    simdjson::ondemand::array arr;
    if (d.Failed(v.get_array().get(arr))) return;
    for (auto item : arr) {
      Value elem;
      if (d.Failed(std::move(item).get(elem))) return;
      checkTextKind(elem, d, name);
      if (d.Stopped()) return;
    }
  }
}

// Integers are small; only their errors matter.
template <class Rec>
void checkInt(Rec&, Value& v, Decoder& d, std::string_view name) {
  int64_t unused = 0;
  json::ReadInt(unused, v, d, name);
}

// The same members as the full document's tables, in the same order. Those
// read as raw JSON ("any value") can't fail, so they are left out.
constexpr json::Member<Release> kReleaseMembers[] = {
    {"releaseid", &checkInt<Release>},
    {"mainfile", &Field<&Release::Mainfile, json::ReadText>},
    {"filename", &Field<&Release::Filename, json::ReadText>},
    {"fileid", &checkInt<Release>},
    {"downloads", &checkInt<Release>},
    {"tags", &Field<&Release::Tags, json::ReadSemVerList>},
    {"modidstr", &Field<&Release::ModIDStr, json::ReadText>},
    {"modversion", &Field<&Release::ModVersion, json::ReadSemVer>},
    {"created", &checkText<Release>},
    {"changelog", &checkText<Release>},
};

constexpr json::Member<ModPage> kModPageMembers[] = {
    {"modid", &Field<&ModPage::ModID, json::ReadInt>},
    {"assetid", &Field<&ModPage::AssetID, json::ReadInt>},
    {"name", &Field<&ModPage::Name, json::ReadText>},
    {"text", &checkText<ModPage>},
    {"author", &checkText<ModPage>},
    {"urlalias", &Field<&ModPage::UrlAlias, json::ReadOptionalText>},
    {"downloads", &checkInt<ModPage>},
    {"follows", &checkInt<ModPage>},
    {"trendingpoints", &checkInt<ModPage>},
    {"comments", &checkInt<ModPage>},
    {"side", &checkText<ModPage>},
    {"type", &checkText<ModPage>},
    {"created", &checkText<ModPage>},
    {"lastreleased", &checkText<ModPage>},
    {"lastmodified", &checkText<ModPage>},
    {"tags", &checkList<ModPage>},
    {"releases", &Field<&ModPage::Releases, json::ReadRecordList<Release, kReleaseMembers>>},
    {"screenshots", &checkList<ModPage, true>},
};

struct Document {
  ModPage Mod;
};

constexpr json::Member<Document> kDocumentMembers[] = {
    {"mod", &Field<&Document::Mod, json::ReadRecord<ModPage, kModPageMembers>>},
    {"statuscode", &checkText<Document>},
};

}  // namespace

Result<ModPage> DecodeReadMembers(std::string& body) {
  TT_TRY(json::ValidateJSON(body));
  Document doc;
  TT_TRY(json::DecodeDocument<Document>(json::PadForDecoding(body), kDocumentMembers, doc));
  // Kept for the whole run: not with the room of a list grown by doubling.
  doc.Mod.Releases.shrink_to_fit();
  return std::move(doc.Mod);
}

std::shared_ptr<const ModPage> PageHead(const ModPage& page) {
  auto head = std::make_shared<ModPage>();
  head->ModID = page.ModID;
  head->AssetID = page.AssetID;
  head->Name = page.Name;
  head->UrlAlias = page.UrlAlias;
  return head;
}

}  // namespace tt::moddb
