#include "modes/self_update.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "config/build_info.hpp"
#include "update/download_url.hpp"
#include "update/selection.hpp"
#include "base/semver.hpp"
#include "net/http_client.hpp"
#include "platform/atomic_file.hpp"
#include "platform/folders.hpp"
#include "platform/interrupt.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/self_path.hpp"
#include "platform/signature.hpp"
#include "platform/zip.hpp"
#include "platform/terminal_filter.hpp"

namespace tt::modes {

namespace {

// The declared length is only a hint for reserving memory; a lying server
// must not make us reserve more than a program could plausibly need.
constexpr uint64_t kMaxReserve = 64u << 20;

// No real program comes near this; a larger entry is a hostile archive,
// and a larger download (an endless body) is no archive of ours either.
constexpr std::size_t kMaxProgramBytes = 256u << 20;
// An Ed25519 signature is 64 bytes.
constexpr std::size_t kMaxSignatureBytes = 4096;
// "v2.2.0\n" and then some; only the start of a longer answer is shown.
constexpr std::size_t kMaxVersionOutput = 4096;
constexpr std::size_t kShownVersionOutput = 100;

// Keeps the whole archive in memory (a program is small).
struct ArchiveSink : net::HttpBodySink {
  Status OnHead(const net::HttpHead& h) override {
    head = h;
    have_head = true;
    // An error page is not worth reading.
    if (h.Status != 200) return Fail("HTTP status: " + h.StatusLine);
    if (h.ContentLength && *h.ContentLength > kMaxProgramBytes) return TooLarge();
    if (h.ContentLength) body.reserve(static_cast<std::size_t>(std::min(*h.ContentLength, kMaxReserve)));
    return {};
  }
  Status OnData(std::string_view chunk) override {
    if (chunk.size() > kMaxProgramBytes - body.size()) return TooLarge();
    body.append(chunk);
    return {};
  }
  bool HttpsOnly() const override { return true; }
  static Status TooLarge() { return Fail("body larger than " + std::to_string(kMaxProgramBytes) + " bytes"); }

  bool have_head = false;
  net::HttpHead head;
  std::string body;
};

bool isHttps(std::string_view url) { return base::StartsWithFolded(url, "https://"); }

// The program's bytes, only once they are proven to come from whoever holds
// the release key.
Result<std::string> verifiedProgram(const platform::ZipArchive& archive) {
  std::string program = TT_TRY(archive.ReadEntry(platform::kProgramFileName, kMaxProgramBytes));
  if (std::string_view(config::kReleasePublicKeyPem).empty()) return Fail("this build has no release key");
  const std::string sig_name = std::string(platform::kProgramFileName) + ".sig";
  if (!archive.Has(sig_name)) return Fail("the release archive holds no signature (" + sig_name + ")");
  std::string signature = TT_TRY(archive.ReadEntry(sig_name, kMaxSignatureBytes));
  TT_TRY(platform::VerifyEd25519(config::kReleasePublicKeyPem, program, signature));
  return program;
}

// "<folder>/<stem>_<version><extension>" beside the executable.
std::string newProgramPath(const std::string& executable, const base::SemVer& version) {
  std::filesystem::path exe = platform::ToPath(executable);
  std::string name = platform::FromPath(exe.stem()) + "_" + version.String() + platform::FromPath(exe.extension());
  return platform::FromPath(exe.parent_path() / platform::ToPath(name));
}

// A file left there earlier is replaced, not written through: it may lack
// the execute bits, be read-only, or be a link that would carry our bytes
// elsewhere.
Status writeProgramFile(const std::string& path, std::string_view bytes) {
  platform::AtomicFile file;
  TT_TRY(file.Open(path, {.Tag = "tmp", .Mode = 0755, .Sync = true, .ErrorsNameTarget = true}));
  TT_TRY(file.Write(bytes));
  return file.Commit();
}

// The same rule and the same error texts as a mod's check.
update::UpdateOutcome checkSelf(const update::Services& services, const base::SemVer& current) {
  const std::string& id = services.Settings.SelfModID;
  if (id.empty()) return {.Update = {}, .Error = update::ErrNoModID};
  auto page = services.Pages.Fetch(id);
  if (!page) return {.Update = {}, .Error = Error::Wrap("Info.CheckUpdates: ", page.error())};
  return update::FindLatestUpdate(id, current, **page, update::AllowsPreRelease(services.Settings, current));
}

void printFail(std::ostream& out, const Error& err) {
  out << "FAIL\n" << platform::OneLine(err.Text()) << "\n" << std::flush;
}

// The signature covers the bytes, not the version: an older signed program
// served as a newer release must not replace this one.
Status checkNewVersion(const std::string& program, const base::SemVer& release, const base::SemVer& current) {
  platform::ProgramOutput said = TT_TRY(platform::RunForOutput(program, {"--version"}, kMaxVersionOutput));
  if (said.Status != 0) return Fail("--version: exit status " + std::to_string(said.Status));
  std::string_view text = said.Output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  Result<base::SemVer> version = base::NewSemVer(text);
  if (!version || version->Compare(release) != 0) {
    std::string shown(text.substr(0, kShownVersionOutput));
    if (text.size() > shown.size()) shown += "...";
    return Fail("the new program's --version printed \"" + shown + "\", not " + release.String());
  }
  if (version->Compare(current) <= 0) {
    return Fail("the new program is " + version->String() + ", not newer than " + current.String());
  }
  return {};
}

}  // namespace

void SelfUpdate(const update::Services& services, std::ostream& out) {
  Result<std::string> exe = platform::ExecutablePath();
  if (!exe) {
    out << "Failed to get self location: " << platform::OneLine(exe.error().Text()) << "\n" << std::flush;
    return;
  }

  Result<base::SemVer> parsed = base::NewSemVer(config::BuildVersion());
  const base::SemVer current = parsed ? *parsed : base::SemVer("v0.0.0");

  out << "Checking for update - " << std::flush;
  update::UpdateOutcome outcome = checkSelf(services, current);
  if (outcome.Error) {
    if (Is(*outcome.Error, update::ErrNoUpdate)) {
      out << "SUCCESS\nNo updates\n" << std::flush;
    } else {
      printFail(out, *outcome.Error);
    }
    return;
  }
  out << "SUCCESS\n";
  const update::Update& update = outcome.Update;

  out << "Downloading: " << current.String() << " => " << update.Version.String() << " - " << std::flush;
  if (!isHttps(update.URL)) {
    printFail(out, Error("refusing to download the release over an address that is not HTTPS: " + update.URL));
    return;
  }
  // The database writes release addresses with raw blanks; send them the way
  // the mod downloads do.
  Result<std::string> address = update::DownloadURL(update.URL);
  if (!address) {
    printFail(out, address.error());
    return;
  }
  ArchiveSink sink;
  Result<net::HttpHead> got = services.Http.Get(*address, sink);
  if (!sink.have_head) {
    printFail(out, got ? Error("no response") : got.error());
    return;
  }
  if (sink.head.Status != 200) {
    out << "FAIL\nHTTP status: " << sink.head.StatusLine << "\n" << std::flush;
    return;
  }
  out << "SUCCESS\n";

  out << "Unzipping - " << std::flush;
  if (!got) {
    printFail(out, got.error());
    return;
  }
  Result<platform::ZipArchive> archive = platform::ZipArchive::OpenBytes(std::move(sink.body));
  if (!archive) {
    printFail(out, archive.error());
    return;
  }
  Result<std::string> program = verifiedProgram(*archive);
  if (!program) {
    printFail(out, program.error());
    return;
  }
  const std::string new_path = newProgramPath(*exe, update.Version);
  // An interruption waits until the new program is in place or the old one
  // is back (on Windows the old one is first moved aside).
  platform::ReplacementGuard guard;
  if (Status st = writeProgramFile(new_path, *program); !st) {
    printFail(out, st.error());
    return;
  }
  out << "SUCCESS\n";

  out << "Testing new version - " << std::flush;
  Result<int> ran = platform::RunQuietly(new_path, {"--help"});
  if (!ran) {
    printFail(out, ran.error());
    return;
  }
  if (*ran != 0) {
    printFail(out, Error("exit status " + std::to_string(*ran)));
    return;
  }
  if (Status st = checkNewVersion(new_path, update.Version, current); !st) {
    printFail(out, st.error());
    return;
  }
  out << "SUCCESS\n";

  out << "Replacing " << platform::BaseName(new_path) << " => " << platform::BaseName(*exe) << " - " << std::flush;
  if (Status st = platform::ReplaceExecutable(new_path, *exe); !st) {
    printFail(out, st.error());
    return;
  }
  // The new executable has its name: a failed folder sync can't undo that.
  (void)platform::SyncFolder(platform::FromPath(platform::ToPath(*exe).parent_path()));
  out << "SUCCESS\n" << std::flush;
}

}  // namespace tt::modes
