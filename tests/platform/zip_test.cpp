/*
 * Checks ZipArchive on archives built in memory or in a temporary directory, opened by path or
 * from bytes. Opening covers only the archive's index, so damage to an entry's content shows up
 * later, when that entry is read. Several tests rely on this split: they change bytes after the
 * archive is built, expect the opening to succeed and the read to fail.
 */
#include "platform/zip.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace tt::platform {
namespace {

// Two names differ only in case, one entry is a directory, and one is large but compresses well.
// Tests refer to entries by index, so the order matters.
const std::vector<test::ZipEntry> kEntries = {
    {"modinfo.json", "{\"modid\":\"a\"}"},
    {"assets/", ""},
    {"assets/big.bin", std::string(200000, 'x')},
    {"Modinfo.json", "other case"},
};

// Bytes that don't compress, so that deflate stores them as they are, with
// "MARK" in the middle.
std::string Noise() {
  // A fixed seed and wrapping unsigned arithmetic give the same bytes on every run, 50'004 with
  // the marker.
  std::string out;
  uint32_t x = 12345;
  for (int i = 0; i < 50000; ++i) {
    x = x * 1103515245 + 12345;
    out += static_cast<char>((x >> 16) & 0xFF);
    if (i == 25000) out += "MARK";
  }
  return out;
}

TEST(ZipArchive, ReadEveryEntryFindsDamagedContent) {
  // The entry to be damaged sits between intact ones, so the error must name the right entry and
  // not just the first or last.
  const std::vector<test::ZipEntry> entries = {kEntries[0], kEntries[1], {"noise.bin", Noise()}, kEntries[2]};
  for (auto method : {test::ZipMethod::Deflate, test::ZipMethod::Store}) {
    SCOPED_TRACE(method == test::ZipMethod::Store ? "stored" : "deflated");
    std::string bytes = test::ZipBytes(entries, method);
    EXPECT_TRUE(ZipArchive::OpenBytes(bytes)->ReadEveryEntry());
    // The marker can be found in the deflated archive too, because the noise is stored unchanged
    // there.
    const std::size_t mark = bytes.find("MARK");
    ASSERT_NE(mark, std::string::npos);
    // Flips one bit shortly after the four marker bytes; sizes and offsets stay as they were.
    bytes[mark + 8] ^= 0x01;
    auto damaged = ZipArchive::OpenBytes(bytes);
    ASSERT_TRUE(damaged.has_value()) << "index intact";
    // Damage in one entry must not keep another from being read.
    EXPECT_TRUE(damaged->ReadEntry("modinfo.json").has_value());
    Status st = damaged->ReadEveryEntry();
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().Text().starts_with("zip: noise.bin: ")) << st.error().Text();
  }
}

TEST(ZipArchive, ReadsEntriesByPathAndFromMemory) {
  test::TempDir dir;
  for (auto method : {test::ZipMethod::Deflate, test::ZipMethod::Store}) {
    test::WriteZip(dir / "a.zip", kEntries, method);
    auto by_path = ZipArchive::OpenPath(dir / "a.zip");
    ASSERT_TRUE(by_path.has_value()) << by_path.error().Text();
    auto in_memory = ZipArchive::OpenBytes(test::ZipBytes(kEntries, method));
    ASSERT_TRUE(in_memory.has_value()) << in_memory.error().Text();
    // Both ways of opening go through the same checks, so they can't drift apart.
    for (ZipArchive* za : {&*by_path, &*in_memory}) {
      EXPECT_TRUE(za->Has("modinfo.json"));
      // Names are matched by exact case; otherwise "modinfo.json" and "Modinfo.json" could be
      // taken for each other.
      EXPECT_FALSE(za->Has("MODINFO.JSON"));
      EXPECT_EQ(za->ReadEntry("modinfo.json").value(), "{\"modid\":\"a\"}");
      EXPECT_EQ(za->ReadEntry("Modinfo.json").value(), "other case");
      EXPECT_EQ(za->ReadEntry("assets/big.bin").value(), kEntries[2].content);
      auto missing = za->ReadEntry("nope.json");
      ASSERT_FALSE(missing.has_value());
      EXPECT_EQ(missing.error().Text(), "file does not exist");
    }
  }
}

TEST(ZipArchive, LimitStopsReading) {
  auto za = ZipArchive::OpenBytes(test::ZipBytes(kEntries));
  ASSERT_TRUE(za.has_value());
  // The entry has 200'000 bytes: a limit one below that fails, while a limit equal to the size is
  // still allowed.
  auto big = za->ReadEntry("assets/big.bin", 199999);
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().Text(), "zip: assets/big.bin is larger than 199999 bytes");
  EXPECT_TRUE(za->ReadEntry("assets/big.bin", 200000).has_value());
}

// A directory may claim any size; no more than the archive holds is
// reserved, so the claim costs nothing.
TEST(ZipArchive, AnEntryClaimingExabytesReservesNothingOfIt) {
  auto za = ZipArchive::OpenBytes(test::ZipDeclaringSize("Tanglethorne", "tiny", 1ULL << 62));
  ASSERT_TRUE(za.has_value()) << za.error().Text();
  // The claim of 2^62 bytes is far above the second limit of 256 MiB, yet the read must succeed:
  // the limit applies to the four bytes really there, not to the claim.
  for (std::size_t limit : {SIZE_MAX, std::size_t{256} << 20}) {
    auto read = za->ReadEntry("Tanglethorne", limit);
    ASSERT_TRUE(read.has_value()) << read.error().Text();
    EXPECT_EQ(*read, "tiny");
  }
}

TEST(ZipArchive, BrokenArchivesAreErrors) {
  test::TempDir dir;
  test::WriteFile(dir / "junk.zip", "this is not a zip archive at all");
  auto junk = ZipArchive::OpenPath(dir / "junk.zip");
  ASSERT_FALSE(junk.has_value());
  EXPECT_EQ(junk.error().Text(), "zip: Not a zip archive");

  EXPECT_FALSE(ZipArchive::OpenPath(dir / "missing.zip").has_value());
  test::WriteFile(dir / "empty.zip", "");
  auto empty_file = ZipArchive::OpenPath(dir / "empty.zip");
  ASSERT_FALSE(empty_file.has_value());
  EXPECT_EQ(empty_file.error().Text(), "zip: Not a zip archive");
  auto empty_bytes = ZipArchive::OpenBytes("");
  ASSERT_FALSE(empty_bytes.has_value());
  EXPECT_EQ(empty_bytes.error().Text(), "zip: Not a zip archive");
  EXPECT_TRUE(ZipArchive::OpenBytes(test::ZipBytes({})).has_value());  // empty but well-formed

  // Content damaged after the directory was written: the CRC check catches it.
  std::string bytes = test::ZipBytes({{"modinfo.json", "{\"modid\":\"abcdef\"}"}}, test::ZipMethod::Store);
  // Storing without compression keeps the text readable in the archive, so it can be found and
  // changed in place.
  std::size_t at = bytes.find("abcdef");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'X';
  auto damaged = ZipArchive::OpenBytes(bytes);
  ASSERT_TRUE(damaged.has_value());
  auto r = damaged->ReadEntry("modinfo.json");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(), "zip: CRC error");
}

}  // namespace
}  // namespace tt::platform
