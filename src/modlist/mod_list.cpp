#include "modlist/mod_list.hpp"

#include "platform/file.hpp"

namespace tt::modlist {

namespace {

class FileSource final : public ByteSource {
 public:
  explicit FileSource(platform::InputFile file) : file_(std::move(file)) {}
  Result<std::size_t> Read(char* buf, std::size_t size) override { return file_.Read(buf, size); }

 private:
  platform::InputFile file_;
};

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
  platform::AtomicFile file;
  TT_TRY(file.Open(path, {.tag = "tmp", .mode = 0644, .sync = true, .errors_name_target = true}));
  TT_TRY(file.Write(content));
  return file.Commit();
}

Result<std::unique_ptr<ByteSource>> OpenModListFile(const std::string& path) {
  platform::InputFile file;
  TT_TRY(file.Open(path));
  return std::make_unique<FileSource>(std::move(file));
}

Status ModListReader::Fill(std::size_t want) {
  if (Available() >= want || eof_) return {};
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
    TT_TRY(Fill(1));
    if (Available() == 0) {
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
      TT_TRY(Fill(2));
      if (Available() >= 2 && buf_[pos_ + 1] == '\n') {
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
