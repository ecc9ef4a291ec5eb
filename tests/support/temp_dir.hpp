#pragma once
// A fresh folder per test under the build tree. It is removed when the test
// passes and kept when it fails, so the files can be looked at.

#include <map>
#include <string>

namespace tt::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with a relative name ("/" in it becomes the platform's
  // separator).
  std::string operator/(const std::string& rel) const;

 private:
  std::string path_;
};

// Writes `content` to `path`, creating parent folders.
void WriteFile(const std::string& path, const std::string& content);
// The whole file, or "" if it can't be read.
std::string ReadFile(const std::string& path);
// Every file below `dir` by relative path, with its bytes; folders as "/",
// FIFOs and devices as "(special)".
// Compared before and after a run, it shows that nothing changed.
std::map<std::string, std::string> Snapshot(const std::string& dir);

// Whether a user who is neither the owner nor in the group of the folders
// above `path` ("nobody", for a test run as root) may walk down to it: a
// clone under a private folder (mktemp -d) makes tests that run the program
// as another user meaningless. Always true on Windows.
bool OthersCanReach(const std::string& path);

}  // namespace tt::test
