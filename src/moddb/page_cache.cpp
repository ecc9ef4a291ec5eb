#include "moddb/page_cache.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>

#include "json/decode.hpp"
#include "moddb/page_slim.hpp"
#include "net/http_client.hpp"
#include "platform/atomic_file.hpp"
#include "platform/folders.hpp"
#include "platform/input_file.hpp"
#include "platform/portable_name.hpp"
#include "platform/private_folder.hpp"
#include "platform/paths.hpp"

namespace fs = std::filesystem;

namespace tt::moddb {

namespace {

void sayRefusedOnce(const std::string& dir, const std::string& why) {
  static std::mutex mu;
  static auto* said = new std::set<std::string>;  // never freed: safe for a write under way at exit
  std::lock_guard lock(mu);
  if (!said->insert(dir).second) return;
  std::fprintf(stderr, "Not using the page cache: %s %s\n", dir.c_str(), why.c_str());
}

}  // namespace

std::optional<std::string> CacheFilePath(std::string_view cacheDir, std::string_view modID) {
  // The ".json" suffix keeps the name from ever being "." or "..".
  std::string name = std::string(modID) + ".json";
  if (!platform::IsPortableFileName(name)) return std::nullopt;
  return platform::JoinPath(cacheDir, name);
}

bool CacheDirUsable(const std::string& cacheDir) {
  const std::optional<std::string> why = platform::WhyNotPrivateFolder(cacheDir);
  if (!why) return true;
  if (!why->empty()) sayRefusedOnce(cacheDir, *why);
  return false;
}

std::optional<ModPage> ReadCache(const std::string& path, fs::file_time_type now, base::ByteBudget* decoding) {
  platform::InputFile file;
  if (!file.Open(path, {.FollowLinks = false, .RegularOnly = true})) return std::nullopt;
  Result<fs::file_time_type> mtime = file.ModifiedAt();
  // A date to come would keep a planted page fresh for ever.
  if (!mtime || *mtime > now || now - *mtime > kCacheMaxAge) return std::nullopt;
  // With room for the decoder's padding: a buffer grown as it fills and then
  // a padded copy held a page three times over.
  // The size is only a guess at what is read (the file may grow), but the
  // read stops at the cap.
  const Result<std::uint64_t> size = file.Size();
  const std::uint64_t cost = size ? std::min<std::uint64_t>(*size, kMaxPageBytes) : kMaxPageBytes;
  const base::ByteBudget::Held share(decoding, static_cast<std::size_t>(cost));
  Result<std::string> body = file.ReadAll(kMaxPageBytes, json::kDecodePadding);
  if (!body) return std::nullopt;
  Result<ModPage> page = DecodeReadMembers(*body);
  if (!page) return std::nullopt;
  return std::move(*page);
}

bool WriteCache(const std::string& cacheDir, const std::string& path, std::string_view body) {
  // The parents as other programs would make them; the folder itself is ours alone.
  if (!platform::MakeDirs(cacheDir, 0700) || !CacheDirUsable(cacheDir)) return false;
  platform::AtomicFile file;
  return file.Open(path, {.Tag = "tmp", .Mode = 0644}) && file.Write(body) && file.Commit();
}

}  // namespace tt::moddb
