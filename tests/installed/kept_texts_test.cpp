/*
 * Checks that discovery can leave the texts of a manifest out of memory and that they can be read
 * back from disk later. Here a KeptTexts limit of SIZE_MAX keeps the texts and a limit of 0 leaves
 * them out. TextsBack restores them for the length of a scope, while ReadTextsBack restores them
 * for good and reports a mod that changed in the meantime. The last test parses through a view
 * that understates the size of its file and checks that the decoding budget is given back in full.
 */
#include "installed/kept_texts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "installed/discovery.hpp"
#include "installed/mod_fs.hpp"
#include "platform/paths.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace tt::installed {
namespace {

namespace fs = std::filesystem;

// Fills each field that ExpectSameTexts compares, so a field that is dropped but not read back
// shows up as a difference.
const std::string kFull =
    R"({"modid":"full","name":"Full","version":"1.2.0","description":"Does things","website":"w","iconPath":"i",)"
    R"("networkVersion":"1.2","authors":["A","B"],"contributors":["C"],"dependencies":{"game":"1.20.0"}})";

std::vector<std::unique_ptr<Manifest>> Discover(const std::string& folder, DiscoveryLimits limits) {
  auto r = ManifestsFromPath(folder, limits);
  EXPECT_TRUE(r.has_value()) << r.error().Text();
  return r ? std::move(*r) : std::vector<std::unique_ptr<Manifest>>{};
}

// Covers the fields that come back from disk. ModID, Version and Error are not compared here,
// because they stay in memory and the test checks them on their own.
void ExpectSameTexts(const Manifest& got, const Manifest& want) {
  EXPECT_EQ(got.Name, want.Name);
  EXPECT_EQ(got.Description, want.Description);
  EXPECT_EQ(got.Website, want.Website);
  EXPECT_EQ(got.IconPath, want.IconPath);
  EXPECT_EQ(got.NetworkVersion, want.NetworkVersion);
  EXPECT_EQ(got.Authors, want.Authors);
  EXPECT_EQ(got.Contributors, want.Contributors);
  EXPECT_EQ(got.Dependencies, want.Dependencies);
}

TEST(KeptTexts, TextsBeyondTheBudgetAreLeftOutAndReadBackAsFirstRead) {
  test::TempDir dir;
  test::WriteFile(dir / "folder/modinfo.json", kFull);
  test::WriteZip(dir / "archive.zip", {{"modinfo.json", kFull}});
  // A decode error after the name: the name is still what the error lists show.
  test::WriteFile(dir / "broken/modinfo.json", R"({"name":"Broken","type":"nonsense"})");

  // Two scans of the same unchanged folder. Both are sorted the same way, so kept[i] and slim[i]
  // are the same mod and the first serves as the reference for the second.
  auto kept = Discover(dir.path(), {.KeptTexts = SIZE_MAX});
  auto slim = Discover(dir.path(), {.KeptTexts = 0});
  ASSERT_EQ(slim.size(), 3u);
  for (std::size_t i = 0; i < slim.size(); ++i) {
    Manifest& m = *slim[i];
    SCOPED_TRACE(m.Path);
    EXPECT_FALSE(kept[i]->TextsLeftOut);
    ASSERT_TRUE(m.TextsLeftOut);
    EXPECT_EQ(m.Name, "");
    EXPECT_EQ(m.ModID, kept[i]->ModID);  // what every mode reads stays
    EXPECT_EQ(m.Version, kept[i]->Version);
    EXPECT_EQ(m.Error.has_value(), kept[i]->Error.has_value());
    {
      // The block sets the lifetime: the texts are there while "shown" lives, and its destructor
      // drops them again, which the two checks after the block rely on.
      const TextsBack shown(m);
      ExpectSameTexts(m, *kept[i]);
      EXPECT_EQ(m.Details("https://db.test/"), kept[i]->Details("https://db.test/"));
    }
    EXPECT_TRUE(m.TextsLeftOut);
    EXPECT_EQ(m.Description, "");
  }
}

// With the same id and version, an edited manifest still counts as the same mod and its present
// texts are taken, so Name becomes "New". Another version, a manifest that no longer parses or a
// removed folder gives ErrManifestChanged and no texts.
TEST(KeptTexts, AModThatChangedSinceDiscoveryIsAnErrorNotOtherTexts) {
  struct Case {
    const char* what;
    void (*change)(const test::TempDir&);
    bool changed;
  };
  const Case cases[] = {
      {"new description only", [](const test::TempDir& d) {
         test::WriteFile(d / "m/modinfo.json", R"({"modid":"m","name":"New","version":"1.0.0","description":"new"})");
       }, false},
      {"new version", [](const test::TempDir& d) {
         test::WriteFile(d / "m/modinfo.json", R"({"modid":"m","name":"M","version":"2.0.0"})");
       }, true},
      {"now unreadable", [](const test::TempDir& d) { test::WriteFile(d / "m/modinfo.json", "{"); }, true},
      {"removed", [](const test::TempDir& d) { fs::remove_all(d / "m"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    test::WriteFile(dir / "m/modinfo.json", R"({"modid":"m","name":"M","version":"1.0.0","description":"old"})");
    auto mods = Discover(dir.path(), {.KeptTexts = 0});
    ASSERT_EQ(mods.size(), 1u);
    c.change(dir);
    ReadTextsBack(*mods[0]);
    // The flag is cleared in both outcomes; after a failure it is Error that tells the texts are
    // not there.
    EXPECT_FALSE(mods[0]->TextsLeftOut);
    if (c.changed) {
      ASSERT_TRUE(mods[0]->Error);
      EXPECT_TRUE(Is(*mods[0]->Error, ErrManifestChanged));
      EXPECT_EQ(mods[0]->Name, "");
    } else {
      EXPECT_FALSE(mods[0]->Error);
      EXPECT_EQ(mods[0]->Name, "New");
    }
  }
}

// A view whose file holds more than it claims, as a crafted archive does.
class ClaimsLess : public ModFS {
 public:
  ClaimsLess(std::string bytes, std::size_t claim) : bytes_(std::move(bytes)), claim_(claim) {}
  // Holds the limit against the real size and ignores the claim, so a caller that passes the claim
  // as its limit gets an error here and not a shortened text.
  Result<std::string> ReadFile(std::string_view, std::size_t limit) override {
    ++reads;
    if (bytes_.size() > limit) return Fail("larger than " + std::to_string(limit) + " bytes");
    return bytes_;
  }
  std::optional<std::size_t> ClaimedSize(std::string_view) override { return claim_; }
  int reads = 0;

 private:
  std::string bytes_;
  std::size_t claim_;
};

TEST(ParseModFSWithinBudgets, AFileHoldingMoreThanItClaimsIsReadWithinTheCap) {
  base::ByteBudget decoding(1024);
  const ReadBudgets budgets{.Decoding = &decoding};
  // Claims 10 bytes but holds more than 5000, which is also more than the whole budget of 1024. It
  // must still be read in full: neither the claim nor the budget may decide how large a manifest
  // can be.
  ClaimsLess liar(R"({"modid":"liar","description":")" + std::string(5000, 'x') + "\"}", 10);
  Manifest m = ParseModFS(liar, "liar.zip", budgets);
  EXPECT_FALSE(m.Error) << m.Error->Text();
  EXPECT_EQ(m.ModID, "liar");
  EXPECT_EQ(m.Description.size(), 5000u);

  // Beyond the cap the error names the cap, as without budgets.
  ClaimsLess huge(std::string(kMaxManifestSize + 1, ' '), 10);
  m = ParseModFS(huge, "huge.zip", budgets);
  ASSERT_TRUE(m.Error);
  EXPECT_EQ(m.Error->Text(), "larger than " + std::to_string(kMaxManifestSize) + " bytes");
  // Taking all 1024 bytes works only if both parses, the failed one included, returned what they
  // took.
  EXPECT_TRUE(decoding.TryTake(1024)) << "a share was not given back";
}

}  // namespace
}  // namespace tt::installed
