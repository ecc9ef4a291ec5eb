#include "modlist/mod_list.hpp"

#include <filesystem>
#include <system_error>

#include "platform/atomic_file.hpp"
#include "platform/input_file.hpp"
#include "platform/private_folder.hpp"
#include "platform/special_file.hpp"
#include "platform/paths.hpp"

namespace tt::modlist {

namespace {

class FileSource final : public ByteSource {
 public:
  explicit FileSource(platform::InputFile file) : file_(std::move(file)) {}
  Result<std::size_t> Read(char* buf, std::size_t size) override { return file_.Read(buf, size); }

 private:
  platform::InputFile file_;
};

namespace fs = std::filesystem;

// Where `path` leads once every link in its last part is followed; a link
// that leads nowhere gives the path it names.
fs::path FollowLinks(fs::path p) {
  std::error_code ec;
  for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
    fs::path to = fs::read_symlink(p, ec);
    if (ec) break;
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return p;
}

}  // namespace

std::string FormatModList(const std::vector<std::string>& entries) {
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += '\n';
    out += entries[i];
  }
  return out;
}

Status WriteModListFile(const std::string& path, std::string_view content) {
  // Another user's link in /tmp must not carry the list onto the player's files.
  if (auto why = platform::WhyNotFollowLinks(path)) return Fail("open " + path + ": " + *why);
  // A device, FIFO or terminal is written as it is: there is nothing to
  // replace, and the reader on the other side wants the bytes.
  if (platform::IsSpecialFile(path)) return platform::WriteInto(path, content);
  // A link (a list kept elsewhere) stays a link: the file it leads to is
  // replaced, beside itself.
  std::string target = path;
  std::error_code ec;
  if (fs::path p = platform::ToPath(path); fs::is_symlink(p, ec)) {
    fs::path real = fs::canonical(p, ec);
    target = platform::FromPath(ec ? FollowLinks(p) : real);
  }
  platform::AtomicFile file;
  file.NameInErrors(path);
  TT_TRY(file.Open(target, {.Tag = "tmp", .Mode = 0644, .Sync = true, .ErrorsNameTarget = true}));
  TT_TRY(file.Write(content));
  return file.Commit();
}

Result<std::unique_ptr<ByteSource>> OpenModListFile(const std::string& path) {
  platform::InputFile file;
  TT_TRY(file.Open(path));
  return std::make_unique<FileSource>(std::move(file));
}

Status ModListReader::fill(std::size_t want) {
  if (available() >= want || eof_) return {};
  buf_.erase(0, pos_);
  pos_ = 0;
  constexpr std::size_t kChunk = 64 * 1024;
  while (buf_.size() < want && !eof_) {
    std::size_t old = buf_.size();
    buf_.resize(old + kChunk);
    auto n = source_.Read(buf_.data() + old, kChunk);
    if (!n) {
      buf_.resize(old);
      eof_ = true;
      return Fail(n.error());
    }
    buf_.resize(old + *n);
    if (*n == 0) eof_ = true;
  }
  return {};
}

Result<std::optional<std::string>> ModListReader::Next() {
  std::string piece;
  for (;;) {
    TT_TRY(fill(1));
    if (available() == 0) {
      if (piece.empty()) return std::nullopt;
      return piece;
    }
    char c = buf_[pos_];
    if (c == '\n') {
      pos_ += 1;
      return piece;
    }
    if (c == '\r') {
      // A CR counts as an ending only when an LF follows it.
      TT_TRY(fill(2));
      if (available() >= 2 && buf_[pos_ + 1] == '\n') {
        pos_ += 2;
        return piece;
      }
    }
    if (piece.size() == kMaxLine) return piece;
    piece += c;
    pos_ += 1;
  }
}

}  // namespace tt::modlist
