#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "config/settings.hpp"
#include "mod/mod_list.hpp"
#include "mod/recovery.hpp"
#include "mod/release.hpp"
#include "modes/modes.hpp"
#include "modes/update_common.hpp"
#include "platform/interrupt.hpp"
#include "platform/paths.hpp"

namespace fs = std::filesystem;

namespace tt::modes {

namespace {

// Creates `dir` and its missing parents with 0755 (before the umask);
// std::filesystem would use 0777.
Status MakeFolders(const std::string& dir) {
  if (dir.empty()) return {};
  fs::path p = platform::ToPath(dir);
  std::error_code ec;
  if (fs::is_directory(p, ec)) return {};
  fs::path parent = p.parent_path();
  if (!parent.empty() && parent != p) TT_TRY(MakeFolders(platform::FromPath(parent)));
#ifdef _WIN32
  if (fs::create_directory(p, ec)) return {};
  if (ec) return Fail("mkdir " + dir + ": " + ec.message());
  if (fs::is_directory(p, ec)) return {};
  return Fail("mkdir " + dir + ": " + std::strerror(ENOTDIR));
#else
  if (::mkdir(p.c_str(), 0755) == 0) return {};
  int err = errno;
  if (err == EEXIST) {
    if (fs::is_directory(p, ec)) return {};
    err = ENOTDIR;
  }
  return Fail("mkdir " + dir + ": " + std::strerror(err));
#endif
}

std::string AbsoluteOr(const std::string& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(platform::ToPath(path), ec);
  if (ec) return path;
  return platform::FromPath(abs.lexically_normal());
}

}  // namespace

void Export(const std::string& path, std::ostream& out) {
  if (auto made = MakeFolders(platform::FromPath(platform::ToPath(path).parent_path())); !made) {
    out << made.error().Text() << "\n";
    return;
  }
  auto found = DiscoverOrSay(config::Get().ModPath, out);
  if (!found) return;

  std::vector<std::string> entries;
  for (const auto& m : *found) {
    // A manifest that failed to read still goes out when its mod id was read.
    if (m->ModID.empty()) {
      out << m->String() << " - " << mod::ErrNoModID.Text() << "\n";
      continue;
    }
    entries.push_back(m->ModID + "@" + m->Version.String());
  }
  out << std::flush;  // the list may be going to our own standard output
  if (auto written = mod::WriteModListFile(path, mod::FormatModList(entries)); !written) {
    out << written.error().Text() << "\n";
    return;
  }
  out << "Finished export " << AbsoluteOr(path) << "\n" << std::flush;
}

void Import(const std::string& path, std::ostream& out) {
  // The import downloads even in a dry run, so it also finishes what a
  // killed run left.
  mod::RecoverInterruptedReplacements(config::Get().BackupPath, out);
  if (auto made = MakeFolders(config::Get().ModPath); !made) {
    out << made.error().Text() << "\n";
    return;
  }
  auto source = mod::OpenModListFile(path);
  if (!source) {
    out << source.error().Text() << "\n";
    return;
  }
  mod::ModListReader reader(**source);
  for (;;) {
    auto line = reader.Next();
    if (!line) {
      out << line.error().Text() << "\n";
      return;
    }
    if (!*line) break;
    mod::UpdateOutcome found = mod::UpdateFromString(**line);
    if (found.error) {
      out << found.error->Text() << "\n" << std::flush;
      continue;
    }
    const mod::Update& update = found.update;
    out << "Downloading " << update.Name << "@" << update.Version.String() << " - " << std::flush;
    // An interruption waits until the download is stored or cleaned up.
    platform::ReplacementGuard guard;
    if (auto done = update.Download(); !done) {
      out << "FAIL\n" << done.error().Text() << "\n" << std::flush;
    } else {
      out << "SUCCESS\n" << std::flush;
    }
  }
  out << "Finished import\n" << std::flush;
}

}  // namespace tt::modes
