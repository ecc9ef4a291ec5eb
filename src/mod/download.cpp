#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "config/settings.hpp"
#include "mod/download_url.hpp"
#include "mod/release.hpp"
#include "platform/curl_handles.hpp"
#include "platform/http_client.hpp"
#include "platform/interrupt.hpp"
#include "platform/paths.hpp"
#include "platform/progress.hpp"
#include "platform/progress_line.hpp"

namespace tt::mod {

namespace {

namespace fs = std::filesystem;

// The name the release is stored under: the last element of `filename`,
// where both "/" and "\" separate (the name comes from outside), so the file
// always lands directly in the mods folder.
Result<std::string> storedName(const std::string& filename) {
  std::string_view name(filename);
  if (std::size_t sep = name.find_last_of("/\\"); sep != std::string_view::npos) name.remove_prefix(sep + 1);
  if (name.empty() || name == "." || name == ".." || filename.find('\0') != std::string::npos) {
    return Fail("Download: invalid file name \"" + filename + "\"");
  }
  return std::string(name);
}

std::string errnoText(int err) { return std::generic_category().message(err); }

// The body is written to a hidden file beside the final one, which discovery
// never picks up (it doesn't end in ".zip"), and renamed onto the final name
// only when complete: a failed download never leaves a truncated mod behind
// nor destroys the file already there. The file goes unless Commit succeeds.
class PartFile {
 public:
  PartFile() = default;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() {
    Close();
    if (!path_.empty()) {
      std::error_code ec;
      fs::remove(platform::ToPath(path_), ec);
    }
  }

  Status Open(const std::string& folder, const std::string& name) {
    // Room for ".", ".part-" and the suffix within a 255-byte name, cut at a
    // UTF-8 character boundary.
    std::string stem = name;
    if (stem.size() > 240) {
      std::size_t cut = 240;
      while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
      stem.resize(cut);
    }
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::mt19937 gen(rd());
    std::uniform_int_distribution<int> pick(0, 35);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string suffix(6, 'x');
      for (char& c : suffix) c = kChars[pick(gen)];
      const std::string path = platform::JoinPath(folder, "." + stem + ".part-" + suffix);
#ifdef _WIN32
      fd_ = ::_wopen(platform::ToPath(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                     _S_IREAD | _S_IWRITE);
#else
      fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
      if (fd_ >= 0) {
        path_ = path;
        return {};
      }
      if (errno != EEXIST) return Fail("open " + path + ": " + errnoText(errno));
    }
    return Fail("open " + platform::JoinPath(folder, "." + stem + ".part-*") + ": no free name");
  }

  Status Write(std::string_view data) {
    while (!data.empty()) {
#ifdef _WIN32
      const int n = ::_write(fd_, data.data(), static_cast<unsigned>(std::min<std::size_t>(data.size(), 1u << 30)));
#else
      const ssize_t n = ::write(fd_, data.data(), data.size());
#endif
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail("write " + path_ + ": " + errnoText(errno));
      }
      data.remove_prefix(static_cast<std::size_t>(n));
      written_ += static_cast<uint64_t>(n);
    }
    return {};
  }

  uint64_t written() const { return written_; }

  // Closes the file and renames it onto `target`, replacing what is there.
  Status Commit(const std::string& target) {
    if (!Close()) return Fail("close " + path_ + ": " + errnoText(errno));
    std::error_code ec;
    fs::rename(platform::ToPath(path_), platform::ToPath(target), ec);
    if (ec) return Fail("rename " + path_ + " " + target + ": " + ec.message());
    path_.clear();
    return {};
  }

 private:
  bool Close() {
    if (fd_ < 0) return true;
#ifdef _WIN32
    const int rc = ::_close(fd_);
#else
    const int rc = ::close(fd_);
#endif
    fd_ = -1;
    return rc == 0;
  }

  int fd_ = -1;
  std::string path_;
  uint64_t written_ = 0;
};

// A download quicker than this shows no progress line.
constexpr std::chrono::milliseconds kProgressDelay{500};

class FileSink final : public platform::HttpBodySink {
 public:
  FileSink(std::string folder, std::string filename) : folder_(std::move(folder)), filename_(std::move(filename)) {}

  Status OnHead(const platform::HttpHead& head) override {
    if (head.status != 200) return Fail("Download: status: " + head.status_line);
    name_ = TT_TRY(storedName(filename_));
    declared_ = head.content_length;
    if (declared_ && *declared_ != kUnknown) declared_atomic_ = *declared_;
    TT_TRY(file_.Open(folder_, name_));
    opened_ = true;
    return {};
  }

  Status OnData(std::string_view chunk) override {
    if (platform::InterruptRequested()) return Fail(platform::ErrInterrupted);
    TT_TRY(file_.Write(chunk));
    received_ += chunk.size();
    return {};
  }

  // For the progress line, from any thread.
  uint64_t Received() const { return received_.load(); }
  std::optional<uint64_t> Declared() const {
    const uint64_t d = declared_atomic_.load();
    if (d == kUnknown) return std::nullopt;
    return d;
  }

  Status Finish() {
    if (!opened_) return Fail("Download: no response");
    if (declared_ && file_.written() != *declared_) {
      return Fail("Download: body ended after " + std::to_string(file_.written()) + " of " +
                  std::to_string(*declared_) + " bytes");
    }
    return file_.Commit(platform::JoinPath(folder_, name_));
  }

 private:
  std::string folder_;
  std::string filename_;
  std::string name_;
  static constexpr uint64_t kUnknown = UINT64_MAX;
  std::optional<uint64_t> declared_;
  std::atomic<uint64_t> declared_atomic_{kUnknown};
  std::atomic<uint64_t> received_{0};
  bool opened_ = false;
  PartFile file_;
};

}  // namespace

Status Update::Download() const {
  // Interrupted before the first byte: leave the mods folder as it is.
  if (platform::InterruptRequested()) return Fail(platform::ErrInterrupted);
  const std::string address = TT_TRY(DownloadURL(URL));
  FileSink sink(config::Get().ModPath, Filename);
  {
    // Gone from the terminal before the caller prints the outcome.
    platform::ProgressTask progress(
        [&](double seconds) { return platform::DownloadLine(Filename, sink.Received(), sink.Declared(), seconds); },
        kProgressDelay);
    TT_TRY(platform::DefaultHttpClient().Get(address, sink));
  }
  return sink.Finish();
}

}  // namespace tt::mod
