// Replays, through the fuzz targets' own bodies, every input that once broke
// a target (tests/data/fuzz-regressions/<target>/) and the targets' seeds
// (fuzz/corpus/<target>/), so the normal suite and its sanitizer run check
// the same properties the fuzzers do. A broken property aborts the test with
// its text.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "../fuzz/fuzz_bodies.hpp"
#include "support/temp_dir.hpp"

namespace tt::fuzz {
namespace {

namespace fs = std::filesystem;

using Body = void (*)(std::string_view);

const std::map<std::string, Body>& Bodies() {
  static const std::map<std::string, Body> bodies = {
      {"api_response", &APIResponse}, {"exclusion", &Exclusion}, {"jwcc", &JWCC},
      {"manifest", &Manifest},        {"mod_list", &ModList},    {"moddb_url", &ModDBURL},
      {"options", &Options},          {"semver", &SemVerOrder},  {"zip_mod", &ZipMod},
  };
  return bodies;
}

// Feeds every file under root/<target>/ to that target's body; the number fed.
int ReplayAll(const fs::path& root) {
  int fed = 0;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return 0;
  for (const auto& dir : fs::directory_iterator(root)) {
    const std::string target = dir.path().filename().string();
    auto body = Bodies().find(target);
    if (body == Bodies().end()) {
      ADD_FAILURE() << "no fuzz target named " << target << " (" << dir.path() << ")";
      continue;
    }
    for (const auto& file : fs::recursive_directory_iterator(dir.path())) {
      if (!file.is_regular_file()) continue;
      SCOPED_TRACE(file.path().string());
      body->second(test::ReadFile(file.path().string()));
      ++fed;
    }
  }
  return fed;
}

TEST(FuzzRegressions, SavedCrashInputsNoLongerBreakTheirTarget) {
  ReplayAll(fs::path(TT_TEST_DATA_DIR) / "fuzz-regressions");
}

TEST(FuzzRegressions, SeedsKeepEveryTargetsProperties) {
  EXPECT_GT(ReplayAll(fs::path(TT_TEST_DATA_DIR) / ".." / ".." / "fuzz" / "corpus"), 0);
}

// The mod list property against a reference split, on the cases where a
// streaming reader goes wrong: endings and the line cap across reads.
TEST(FuzzRegressions, ModListReaderMatchesTheSlowSplitAcrossReadSizes) {
  constexpr std::size_t kMax = modlist::ModListReader::kMaxLine;
  const std::string lists[] = {
      "",
      "\n",
      "a\r\nb\rc\n\r\n\r",
      std::string(kMax, 'x') + "\r\n" + std::string(kMax + 1, 'y') + "\r",
      std::string(kMax, 'x') + "\r" + std::string(2 * kMax, 'z'),
  };
  for (const std::string& list : lists) {
    for (char size : {'\x00', '\x01', '\x02', '\x03', '\xff'}) {
      SCOPED_TRACE(testing::Message() << list.size() << " bytes, reads of " << int(static_cast<unsigned char>(size)));
      ModList(std::string("\x01", 1) + size + list);
    }
  }
}

}  // namespace
}  // namespace tt::fuzz
