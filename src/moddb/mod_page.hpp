#pragma once
// The mod database's document for one mod: api/mod/<id>.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/semver.hpp"
#include "base/error.hpp"

namespace tt::moddb {

struct Release {
  int64_t ReleaseID = 0;
  std::string Mainfile;  // download address, as sent (may hold raw blanks)
  std::string Filename;
  int64_t FileID = 0;
  int64_t Downloads = 0;
  std::vector<base::SemVer> Tags;  // game versions
  std::string ModIDStr;
  base::SemVer ModVersion;
  std::string Created;
  std::string Changelog;
};

// Members of "any JSON value" are kept as their raw JSON text ("" when absent).
struct ModPage {
  int64_t ModID = 0;
  int64_t AssetID = 0;
  std::string Name;
  std::string Text;
  std::string Author;
  std::optional<std::string> UrlAlias;  // absent or null: none
  std::string LogoFilename;
  std::string LogoFile;
  std::string LogoFileDB;
  std::string HomepageUrl;
  std::string SourcecodeUrl;
  std::string TrailervideoUrl;
  std::string IssuetrackerUrl;
  std::string WikiUrl;
  int64_t Downloads = 0;
  int64_t Follows = 0;
  int64_t TrendingPoints = 0;
  int64_t Comments = 0;
  std::string Side;
  std::string Type;
  std::string Created;
  std::string LastReleased;
  std::string LastModified;
  std::vector<std::string> Tags;
  std::vector<Release> Releases;
  std::vector<std::string> Screenshots;
};

struct APIResponse {
  ModPage Mod;
  std::string StatusCode;
};

// Decodes a document with the same member-matching rules as manifests.
// A syntax error, a wrong kind or a bad version fails the whole document.
Result<APIResponse> DecodeAPIResponse(std::string_view body);

}  // namespace tt::moddb
