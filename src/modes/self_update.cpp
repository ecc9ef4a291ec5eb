#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "config/build_info.hpp"
#include "config/settings.hpp"
#include "mod/download_url.hpp"
#include "mod/manifest.hpp"
#include "mod/release.hpp"
#include "mod/semver.hpp"
#include "modes/modes.hpp"
#include "platform/durable.hpp"
#include "platform/http_client.hpp"
#include "platform/interrupt.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/self_path.hpp"
#include "platform/signature.hpp"
#include "platform/zip.hpp"

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace tt::modes {

namespace {

// A Linux build must never install a Windows program, nor the reverse.
#ifdef _WIN32
constexpr std::string_view kProgramEntry = "Tanglethorne.exe";
#else
constexpr std::string_view kProgramEntry = "Tanglethorne";
#endif

// The declared length is only a hint for reserving memory; a lying server
// must not make us reserve more than a program could plausibly need.
constexpr uint64_t kMaxReserve = 64u << 20;

// No real program comes near this; a larger entry is a hostile archive.
constexpr std::size_t kMaxProgramBytes = 256u << 20;
// An Ed25519 signature is 64 bytes.
constexpr std::size_t kMaxSignatureBytes = 4096;

// Keeps the whole archive in memory (a program is small).
struct ArchiveSink : platform::HttpBodySink {
  Status OnHead(const platform::HttpHead& h) override {
    head = h;
    have_head = true;
    // An error page is not worth reading.
    if (h.status != 200) return Fail("HTTP status: " + h.status_line);
    if (h.content_length) body.reserve(static_cast<std::size_t>(std::min(*h.content_length, kMaxReserve)));
    return {};
  }
  Status OnData(std::string_view chunk) override {
    body.append(chunk);
    return {};
  }

  bool have_head = false;
  platform::HttpHead head;
  std::string body;
};

bool IsHttps(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

// The program's bytes, only once they are proven to come from whoever holds
// the release key.
Result<std::string> VerifiedProgram(const platform::ZipArchive& archive) {
  std::string program = TT_TRY(archive.ReadEntry(kProgramEntry, kMaxProgramBytes));
  if (std::string_view(config::kReleasePublicKeyPem).empty()) return Fail("this build has no release key");
  const std::string sig_name = std::string(kProgramEntry) + ".sig";
  if (!archive.Has(sig_name)) return Fail("the release archive holds no signature (" + sig_name + ")");
  std::string signature = TT_TRY(archive.ReadEntry(sig_name, kMaxSignatureBytes));
  TT_TRY(platform::VerifyEd25519(config::kReleasePublicKeyPem, program, signature));
  return program;
}

// "<folder>/<stem>_<version><extension>" beside the executable.
std::string NewProgramPath(const std::string& executable, const mod::SemVer& version) {
  std::filesystem::path exe = platform::ToPath(executable);
  std::string name = platform::FromPath(exe.stem()) + "_" + version.String() + platform::FromPath(exe.extension());
  return platform::FromPath(exe.parent_path() / platform::ToPath(name));
}

Status WriteProgramFile(const std::string& path, std::string_view bytes) {
#ifdef _WIN32
  std::ofstream f(platform::ToPath(path), std::ios::binary | std::ios::trunc);
  if (!f) return Fail("open " + path + ": cannot create the file");
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  f.close();
  if (!f) return Fail("write " + path + ": failed");
  return platform::SyncFile(path);
#else
  // A file left there earlier is replaced, not truncated: it may lack the
  // execute bits, be read-only, or be a link that would carry our bytes
  // elsewhere.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Fail("remove " + path + ": " + std::strerror(errno));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
  if (fd < 0) return Fail("open " + path + ": " + std::strerror(errno));
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return Fail("write " + path + ": " + std::strerror(err));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // This file is about to replace us: its bytes must be on the disk first.
  if (Status synced = platform::SyncFd(fd, path); !synced) {
    ::close(fd);
    return synced;
  }
  // A failed close can mean lost data.
  if (::close(fd) != 0) return Fail("close " + path + ": " + std::strerror(errno));
  return {};
#endif
}

void PrintFail(std::ostream& out, const Error& err) { out << "FAIL\n" << err.Text() << "\n" << std::flush; }

}  // namespace

void SelfUpdate(std::ostream& out) {
  Result<std::string> exe = platform::ExecutablePath();
  if (!exe) {
    out << "Failed to get self location: " << exe.error().Text() << "\n" << std::flush;
    return;
  }

  Result<mod::SemVer> parsed = mod::NewSemVer(config::BuildVersion());
  const mod::SemVer current = parsed ? *parsed : mod::SemVer("v0.0.0");

  out << "Checking for update - " << std::flush;
  mod::Manifest self;
  self.ModID = config::Get().SelfModID;
  self.Version = current;
  mod::UpdateOutcome outcome = self.CheckUpdates();
  if (outcome.error) {
    if (Is(*outcome.error, mod::ErrNoUpdate)) {
      out << "SUCCESS\nNo updates\n" << std::flush;
    } else {
      PrintFail(out, *outcome.error);
    }
    return;
  }
  out << "SUCCESS\n";
  const mod::Update& update = outcome.update;

  out << "Downloading: " << current.String() << " => " << update.Version.String() << " - " << std::flush;
  if (!IsHttps(update.URL)) {
    PrintFail(out, Error("refusing to download the release over an address that is not HTTPS: " + update.URL));
    return;
  }
  // The database writes release addresses with raw blanks; send them the way
  // the mod downloads do.
  Result<std::string> address = mod::DownloadURL(update.URL);
  if (!address) {
    PrintFail(out, address.error());
    return;
  }
  ArchiveSink sink;
  Result<platform::HttpHead> got = platform::DefaultHttpClient().Get(*address, sink);
  if (!sink.have_head) {
    PrintFail(out, got ? Error("no response") : got.error());
    return;
  }
  if (sink.head.status != 200) {
    out << "FAIL\nHTTP status: " << sink.head.status_line << "\n" << std::flush;
    return;
  }
  out << "SUCCESS\n";

  out << "Unzipping - " << std::flush;
  if (!got) {
    PrintFail(out, got.error());
    return;
  }
  Result<platform::ZipArchive> archive = platform::ZipArchive::OpenBytes(std::move(sink.body));
  if (!archive) {
    PrintFail(out, archive.error());
    return;
  }
  Result<std::string> program = VerifiedProgram(*archive);
  if (!program) {
    PrintFail(out, program.error());
    return;
  }
  const std::string new_path = NewProgramPath(*exe, update.Version);
  // An interruption waits until the new program is in place or the old one
  // is back (on Windows the old one is first moved aside).
  platform::ReplacementGuard guard;
  if (Status st = WriteProgramFile(new_path, *program); !st) {
    PrintFail(out, st.error());
    return;
  }
  out << "SUCCESS\n";

  out << "Testing new version - " << std::flush;
  Result<int> ran = platform::RunQuietly(new_path, {"--help"});
  if (!ran) {
    PrintFail(out, ran.error());
    return;
  }
  if (*ran != 0) {
    PrintFail(out, Error("exit status " + std::to_string(*ran)));
    return;
  }
  out << "SUCCESS\n";

  out << "Replacing " << platform::BaseName(new_path) << " => " << platform::BaseName(*exe) << " - " << std::flush;
  if (Status st = platform::ReplaceExecutable(new_path, *exe); !st) {
    PrintFail(out, st.error());
    return;
  }
  (void)platform::SyncFolder(platform::FromPath(platform::ToPath(*exe).parent_path()));
  out << "SUCCESS\n" << std::flush;
}

}  // namespace tt::modes
