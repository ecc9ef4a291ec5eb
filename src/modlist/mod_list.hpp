#pragma once
// The mod list file: one "modid@version" entry per line. Export writes it,
// import reads it back line by line.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace tt::modlist {

// The entries separated by a single LF, with none after the last; no
// entries give "".
std::string FormatModList(const std::vector<std::string>& entries);

// Replaces `path` with `content` as a whole: the bytes go to a temporary file
// beside it that is renamed onto `path` only once complete, so a failure
// leaves either the old file or none, never a part. New files get 0644
// (before the umask). The parent folder must exist. Errors name `path`.
// When `path` is a symbolic link, the file it leads to is replaced so, in
// that file's own folder, and the link stays. On POSIX, when it leads to
// something other than a regular file or a folder (a device, a FIFO, a
// terminal), `content` is written straight into it. A link on the way that
// the kernel's protected_symlinks rule would not follow (platform::
// WhyNotFollowLinks) fails with "open <path>: <why>" and nothing is written.
Status WriteModListFile(const std::string& path, std::string_view content);

// Where the list's bytes come from; a fake in tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes into `buf`; 0 means end of input.
  virtual Result<std::size_t> Read(char* buf, std::size_t size) = 0;
};

// Opens a file for reading. The error reads "open <path>: <reason>"; read
// errors later read "read <path>: <reason>" (a folder fails on the first read).
Result<std::unique_ptr<ByteSource>> OpenModListFile(const std::string& path);

// Splits a list into lines. A line ends at LF or CRLF (a CR elsewhere is
// content, also one that ends the input); the last line may lack an ending,
// and input ending in a line break has no extra empty line after it. A line
// longer than kMaxLine bytes comes out in pieces of at most kMaxLine bytes,
// each one a line of its own (a line of exactly kMaxLine bytes is one piece).
// Memory stays bounded whatever the line lengths.
class ModListReader {
 public:
  static constexpr std::size_t kMaxLine = 4096;

  explicit ModListReader(ByteSource& source) : source_(source) {}

  // The next line without its ending; nullopt at the end of the input; the
  // source's error if reading fails (the reader is then spent).
  Result<std::optional<std::string>> Next();

 private:
  // Makes at least `want` bytes available unless the input ends first.
  Status fill(std::size_t want);
  std::size_t available() const { return buf_.size() - pos_; }

  ByteSource& source_;
  std::string buf_;
  std::size_t pos_ = 0;
  bool eof_ = false;
};

}  // namespace tt::modlist
