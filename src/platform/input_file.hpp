#pragma once
// Files opened for reading, safely: links and special files refused on
// request, reads that survive signals, sizes capped. Paths are UTF-8 text.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace tt::platform {

// "not a regular file"
extern const Error ErrNotRegularFile;
// "is a symbolic link": a link opened without following links (on Windows
// any reparse point).
extern const Error ErrSymbolicLink;

// A file opened for reading; reads retry when a signal interrupts them.
class InputFile {
 public:
  InputFile() = default;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  ~InputFile();

  struct OpenOptions {
    // Open a symbolic link's target; else a link fails to open with
    // "<path>: is a symbolic link" (ErrSymbolicLink).
    bool FollowLinks = true;
    // Anything but a regular file fails with "<path>: not a regular file"
    // (ErrNotRegularFile), and opening never waits (a FIFO would block).
    bool RegularOnly = false;
  };

  // "open <path>: <reason>" on failure.
  Status Open(const std::string& path, const OpenOptions& options);
  Status Open(const std::string& path) { return Open(path, OpenOptions{}); }
  // Up to `size` bytes; 0 at the end. "read <path>: <reason>" on failure
  // (a folder fails here, not in Open).
  Result<std::size_t> Read(char* buf, std::size_t size);
  // The rest of the file; more than `maxSize` bytes fail with
  // "read <path>: larger than <maxSize> bytes". The buffer is sized from the
  // file at once, with `spare` bytes more for what the caller appends (a
  // decoder's padding), so a large file is never held twice while it grows.
  Result<std::string> ReadAll(std::size_t maxSize = std::numeric_limits<std::size_t>::max(), std::size_t spare = 0);
  // The open file's modification time.
  Result<std::filesystem::file_time_type> ModifiedAt() const;
  // The open file's size in bytes.
  Result<std::uint64_t> Size() const;
  // Why another user could change the open file (ownership.hpp's
  // WhyNotOwnFile); none when it is this user's alone.
  std::optional<std::string> WhyNotOwn() const;

 private:
  int fd_ = -1;
  std::string path_;
};

// The whole content of the file at `path`, with InputFile's errors.
Result<std::string> ReadWholeFile(const std::string& path,
                                  std::size_t maxSize = std::numeric_limits<std::size_t>::max(),
                                  const InputFile::OpenOptions& options = {});

}  // namespace tt::platform
