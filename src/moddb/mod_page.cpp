// The mod database's document, decoded with the same rules as manifests.

#include "json/decode.hpp"
#include "json/jwcc.hpp"
#include "moddb/mod_page.hpp"

namespace tt::moddb {

namespace {

using json::Field;

// Pairs each key with the reader that checks its kind and fills its field. page_slim.cpp repeats
// this table and the next in the same order, so a member added, moved or given another reader here
// must be changed there too, or the two decoders stop failing on the same documents.
constexpr json::Member<Release> kReleaseMembers[] = {
    {"releaseid", &Field<&Release::ReleaseID, json::ReadInt>},
    {"mainfile", &Field<&Release::Mainfile, json::ReadText>},
    {"filename", &Field<&Release::Filename, json::ReadText>},
    {"fileid", &Field<&Release::FileID, json::ReadInt>},
    {"downloads", &Field<&Release::Downloads, json::ReadInt>},
    {"tags", &Field<&Release::Tags, json::ReadSemVerList>},
    {"modidstr", &Field<&Release::ModIDStr, json::ReadText>},
    {"modversion", &Field<&Release::ModVersion, json::ReadSemVer>},
    {"created", &Field<&Release::Created, json::ReadText>},
    {"changelog", &Field<&Release::Changelog, json::ReadText>},
};

// Members read with ReadRaw take any JSON value and so can't fail the document; screenshots must
// still be a list, though its elements may be anything. This table is a template argument below,
// as kReleaseMembers is here, so the innermost record comes first.
constexpr json::Member<ModPage> kModPageMembers[] = {
    {"modid", &Field<&ModPage::ModID, json::ReadInt>},
    {"assetid", &Field<&ModPage::AssetID, json::ReadInt>},
    {"name", &Field<&ModPage::Name, json::ReadText>},
    {"text", &Field<&ModPage::Text, json::ReadText>},
    {"author", &Field<&ModPage::Author, json::ReadText>},
    {"urlalias", &Field<&ModPage::UrlAlias, json::ReadOptionalText>},
    {"logofilename", &Field<&ModPage::LogoFilename, json::ReadRaw>},
    {"logofile", &Field<&ModPage::LogoFile, json::ReadRaw>},
    {"logofiledb", &Field<&ModPage::LogoFileDB, json::ReadRaw>},
    {"homepageurl", &Field<&ModPage::HomepageUrl, json::ReadRaw>},
    {"sourcecodeurl", &Field<&ModPage::SourcecodeUrl, json::ReadRaw>},
    {"trailervideourl", &Field<&ModPage::TrailervideoUrl, json::ReadRaw>},
    {"issuetrackerurl", &Field<&ModPage::IssuetrackerUrl, json::ReadRaw>},
    {"wikiurl", &Field<&ModPage::WikiUrl, json::ReadRaw>},
    {"downloads", &Field<&ModPage::Downloads, json::ReadInt>},
    {"follows", &Field<&ModPage::Follows, json::ReadInt>},
    {"trendingpoints", &Field<&ModPage::TrendingPoints, json::ReadInt>},
    {"comments", &Field<&ModPage::Comments, json::ReadInt>},
    {"side", &Field<&ModPage::Side, json::ReadText>},
    {"type", &Field<&ModPage::Type, json::ReadText>},
    {"created", &Field<&ModPage::Created, json::ReadText>},
    {"lastreleased", &Field<&ModPage::LastReleased, json::ReadText>},
    {"lastmodified", &Field<&ModPage::LastModified, json::ReadText>},
    {"tags", &Field<&ModPage::Tags, json::ReadTextList>},
    {"releases", &Field<&ModPage::Releases, json::ReadRecordList<Release, kReleaseMembers>>},
    {"screenshots", &Field<&ModPage::Screenshots, json::ReadRawList>},
};

// The status code is text: "200" decodes, but a bare 200 is the wrong kind and fails the whole
// document.
constexpr json::Member<APIResponse> kAPIResponseMembers[] = {
    {"mod", &Field<&APIResponse::Mod, json::ReadRecord<ModPage, kModPageMembers>>},
    {"statuscode", &Field<&APIResponse::StatusCode, json::ReadText>},
};

}  // namespace

Result<APIResponse> DecodeAPIResponse(std::string_view body) {
  // Checked in full first, because the on-demand parser behind the readers skips values nobody
  // asks for and could miss a syntax error inside them.
  TT_TRY(json::ValidateJSON(body));
  APIResponse r;
  // Members missing from the body keep the defaults set in `r`; on an error the partly filled
  // record is dropped and only the error is returned.
  TT_TRY(json::DecodeDocument<APIResponse>(body, kAPIResponseMembers, r));
  return r;
}

}  // namespace tt::moddb
