#pragma once
// A small world for update tests: a mods folder with zip and folder mods,
// fresh page-cache files for their ids (so nothing asks the real mod
// database), and a local HTTP server on 127.0.0.1 that serves the release
// files those pages point at. Everything lives in one TempDir per world.
//
//   ModWorld w;
//   w.AddMod({.entry = "foo.zip", .modid = "foo", .name = "Foo", .version = "1.0.0"});
//   w.AddPage("foo", "Foo", {{.version = "1.2.0", .filename = "foo_1.2.0.zip"}});
//   test::RunMode(Simple, w.Settings(), "");  // in-process
//   RunTanglethorne(w.Args(), w.Env());       // the real binary

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "support/local_server.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace tt::test {

struct ModSpec {
  std::string entry = {};  // name in the mods folder: "x.zip" is an archive, anything else a folder
  std::string modid = {};  // members left empty are not written
  std::string name = {};
  std::string version = {};
  std::string extra = {};                    // more members, e.g. R"("side": "client")"
  std::optional<std::string> manifest = {};  // the whole "modinfo.json" instead of the fields
  std::optional<std::string> rawFile = {};  // for an archive: these bytes instead of a zip
  bool noManifest = false;              // leave "modinfo.json" out
};

struct ReleaseSpec {
  enum class Serve {
    File,      // 200 with the release zip
    NotFound,  // 404
    Cut,       // declares the full length, sends half, closes
  };
  std::string version = {};
  std::string filename = {};
  std::vector<std::string> tags = {"1.20.0"};
  Serve serve = Serve::File;
  std::string extra = {};          // more members of the archive's manifest, e.g. R"("dependencies": {...})"
  std::string archiveModID = {};  // the mod id the archive's manifest names instead of the page's
};

class ModWorld {
 public:
  ModWorld();
  ~ModWorld();
  ModWorld(const ModWorld&) = delete;
  ModWorld& operator=(const ModWorld&) = delete;

  const std::string& Root() const { return dir_.path(); }
  std::string ModsDir() const { return dir_ / "Mods"; }
  std::string BackupDir() const { return dir_ / "ModBackups"; }
  std::string TmpDir() const { return dir_ / "tmp"; }        // TMPDIR for the binary
  std::string CacheDir() const { return dir_ / "tmp/Tanglethorne"; }

  // Writes the mod into the mods folder (the folder is made even with no mods).
  void AddMod(const ModSpec& mod);

  // Writes a fresh cache page for `modid` named `name` (urlalias = modid)
  // with the releases in this order; each release's "mainfile" points at
  // this world's server, which serves a zip holding a "modinfo.json" for
  // modid at that version (ReleaseBytes gives its bytes).
  void AddPage(const std::string& modid, const std::string& name, const std::vector<ReleaseSpec>& releases);
  // Writes the cache file for `modid` with exactly this document.
  void AddPageText(const std::string& modid, const std::string& document);

  // The bytes the server sends for a release file (the whole file for Cut).
  std::string ReleaseBytes(const std::string& filename) const;
  // Address of a path on the server ("/files/x.zip" -> "http://127.0.0.1:port/files/x.zip").
  std::string URL(const std::string& path) const;
  // Number of requests the server has received.
  int Requests() const;
  // The server itself, for answers of a test's own (routes match the
  // decoded path, e.g. "/files/x.zip").
  LocalServer& Server() { return *server_; }

  // Defaults with ModPath, BackupPath and CacheDir pointing into this world.
  config::Settings Settings() const;
  // Command line for the binary: --mod-path and --backup-path, then `extra`.
  std::vector<std::string> Args(std::vector<std::string> extra = {}) const;
  // Environment for the binary: HOME and TMPDIR inside this world.
  std::map<std::string, std::string> Env() const;
  // The real binary on this world: Args(extra), Env() and the given input.
  RunResult Run(std::vector<std::string> extra, StdinMode mode, std::string input = {}) const;

 private:
  TempDir dir_;
  std::unique_ptr<LocalServer> server_;
  std::map<std::string, std::string> releases_;  // filename -> bytes served
};

// Sorted entry names of a folder; empty when it does not exist.
std::vector<std::string> Entries(const std::string& dir);

// The web page address the default database gives a page whose alias is `alias`.
std::string DefaultPageURL(const std::string& alias);

}  // namespace tt::test
