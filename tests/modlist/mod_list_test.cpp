/*
 * Feeds the mod list reader from an in-memory source whose read size and final error the test
 * chooses, and tries out opening and writing list files in a temporary folder. ReadAll drives a
 * reader until it reports the end, and the case table goes through it at three read sizes. The
 * write tests also count the folder's entries, so a working file left beside the target would
 * show. The umask belongs to the whole process, so the test that sets it puts the old one back.
 */
#include "modlist/mod_list.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace tt::modlist {
namespace {

// Hands out the text in pieces of `step` bytes, then optionally fails.
class StringSource final : public ByteSource {
 public:
  StringSource(std::string text, std::size_t step, bool fail_at_end = false)
      : text_(std::move(text)), step_(step), fail_at_end_(fail_at_end) {}
  // At the end of the text the copy length is 0, which stands for end of input, unless a failure
  // was asked for. That check comes first, so the error appears only once the whole text has been
  // handed out, and it repeats on later calls.
  Result<std::size_t> Read(char* buf, std::size_t size) override {
    if (pos_ == text_.size() && fail_at_end_) return Fail("read list.txt: Input/output error");
    std::size_t n = std::min({size, step_, text_.size() - pos_});
    text_.copy(buf, n, pos_);
    pos_ += n;
    return n;
  }

 private:
  std::string text_;
  std::size_t step_;
  bool fail_at_end_;
  std::size_t pos_ = 0;
};

// Next has two layers: no value in the outer result is an error, an empty optional inside it is
// the end of input. The error text is evaluated only when the expectation fails, so error() is not
// called on a good result.
std::vector<std::string> ReadAll(ByteSource& source) {
  ModListReader reader(source);
  std::vector<std::string> lines;
  for (;;) {
    auto line = reader.Next();
    EXPECT_TRUE(line.has_value()) << line.error().Text();
    if (!line || !*line) return lines;
    lines.push_back(**line);
  }
}

TEST(ModListReader, SplitsLinesAndLongLines) {
  const std::string x4095(4095, 'x'), x4096(4096, 'x');
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
  };
  // The limit is 4096 bytes of content, and the line ending does not count towards it. A longer
  // line is cut there and its rest comes as further lines: 4096 x's and "zz" give two entries. A
  // line break at the very end adds no empty line after it.
  const Case cases[] = {
      {"crlf and lf", "a@1.0.0\r\nb@2.0\n", {"a@1.0.0", "b@2.0"}},
      {"empty line kept, last without ending", "a\n\nb", {"a", "", "b"}},
      {"empty input", "", {}},
      {"single line break", "\n", {""}},
      {"lone cr is content", "a\rb\n", {"a\rb"}},
      {"cr at end of input is content", "a\r", {"a\r"}},
      {"exactly the limit is one line", x4096 + "\n" + "y", {x4096, "y"}},
      {"limit then crlf is one line", x4096 + "\r\n", {x4096}},
      {"cr just past the limit ends it", x4095 + "\r\n", {x4095}},
      {"longer line comes in pieces", x4096 + "zz\r\ny", {x4096, "zz", "y"}},
      {"twice the limit without ending", x4096 + x4096, {x4096, x4096}},
      {"piece boundary lands on blank", x4096 + " a@1\n", {x4096, " a@1"}},
  };
  for (const Case& c : cases) {
    // Byte by byte too: a CRLF split across reads must still end the line.
    for (std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
      // A source is used up by one pass, so each read size gets a new one.
      StringSource source(c.input, step);
      EXPECT_EQ(ReadAll(source), c.lines) << c.name << ", reads of " << step;
    }
  }
}

TEST(ModListReader, ReportsReadErrorAfterTheLinesBeforeIt) {
  // Eight bytes in steps of 3 arrive as "a@1", "\nb@" and "2\n"; the fourth read fails.
  StringSource source("a@1\nb@2\n", 3, /*fail_at_end=*/true);
  ModListReader reader(source);
  std::vector<std::string> lines;
  std::optional<Error> err;
  // Two lines and then the error take three calls. The bound of ten ends the test even if the
  // reader kept returning lines.
  for (int i = 0; i < 10; ++i) {
    auto line = reader.Next();
    if (!line) {
      err = line.error();
      break;
    }
    ASSERT_TRUE(*line) << "end of input reported instead of the read error";
    lines.push_back(**line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"a@1", "b@2"}));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Text(), "read list.txt: Input/output error");
}

TEST(OpenModListFile, MissingFileAndFolder) {
  test::TempDir dir;
  auto missing = OpenModListFile(dir / "nope.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "open " + (dir / "nope.txt") + ": No such file or directory");

  auto folder = OpenModListFile(dir.path());
#ifdef _WIN32
  // Windows refuses to open a folder as a file at all.
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().Text(), "open " + dir.path() + ": Permission denied");
  return;
#endif
  // POSIX lets a folder be opened for reading and refuses the read itself, so here the error comes
  // from the reader's first Next and not from the open.
  ASSERT_TRUE(folder) << folder.error().Text();
  ModListReader reader(**folder);
  auto line = reader.Next();
  ASSERT_FALSE(line);
  EXPECT_EQ(line.error().Text(), "read " + dir.path() + ": Is a directory");
}

TEST(WriteModListFile, CreatesAndReplaces) {
  test::TempDir dir;
  const std::string path = dir / "mods.txt";
#ifndef _WIN32
  // Fixes the mask so that the permissions checked below do not depend on the environment the
  // tests run in.
  mode_t mask = ::umask(022);
#endif

  ASSERT_TRUE(WriteModListFile(path, "a@v1.0.0\nb@v2.0"));
  EXPECT_EQ(test::ReadFile(path), "a@v1.0.0\nb@v2.0");
#ifndef _WIN32
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::mask, fs::perms(0644));
#endif

  // The file exists by now, so this takes the replacing path; an empty list is valid and leaves an
  // empty file.
  ASSERT_TRUE(WriteModListFile(path, ""));
  EXPECT_EQ(test::ReadFile(path), "");
#ifndef _WIN32
  ::umask(mask);
#endif

  // Nothing but the list itself is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WriteModListFile, FailureLeavesNoPartialFile) {
  test::TempDir dir;
  // The target is a folder with content: the rename fails and the folder stays.
  const std::string target = dir / "mods.txt";
  test::WriteFile(target + "/keep", "k");
  auto written = WriteModListFile(target, "a@v1.0.0");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().Text().find(target), std::string::npos) << written.error().Text();
  EXPECT_EQ(test::ReadFile(target + "/keep"), "k");
  // The one entry is the target folder itself; a leftover working file beside it would make two.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  auto no_parent = WriteModListFile(dir / "missing/mods.txt", "a");
  ASSERT_FALSE(no_parent);
  EXPECT_EQ(no_parent.error().Text(), "open " + (dir / "missing/mods.txt") + ": No such file or directory");
}

}  // namespace
}  // namespace tt::modlist
