/*
 * Gives a test its own folder under TT_TEST_TMP_ROOT and helpers to write, read and compare files.
 * The constructor names the folder after the running test; the destructor asks the framework
 * whether that test has failed, and keeps or removes the folder accordingly.
 */
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/paths.hpp"

namespace fs = std::filesystem;

namespace tt::test {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "no-test";
  // Parameterized tests have "/" in their names, which would otherwise make nested folders.
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';
  }
  // The process id keeps parallel runs apart and the counter several folders within one test, as
  // in "Suite.Name-4711-0". Anything left under a reused id is cleared next.
  fs::path p = fs::path(TT_TEST_TMP_ROOT) / (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(p);
  fs::create_directories(p);
  path_ = platform::FromPath(fs::absolute(p));
}

TempDir::~TempDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Only failures recorded before this point count. Outside a test there is no info, and the
  // folder is removed.
  if (info != nullptr && info->result()->Failed()) {
    std::cerr << "kept test folder: " << path_ << "\n";
    return;
  }
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable first.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Done before the iterator moves on, because that step opens this folder and needs permission
    // to read it.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // The iterator visits only what lies below path_, not path_ itself.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

// Through ToPath: on Windows a std::string given to fs::path is read in the
// ANSI code page, not as UTF-8. Separators are the platform's, as in the
// paths the program prints.
std::string TempDir::operator/(const std::string& rel) const {
  return platform::FromPath((platform::ToPath(path_) / platform::ToPath(rel)).make_preferred());
}

void WriteFile(const std::string& path, const std::string& content) {
  fs::path p = platform::ToPath(path);
  // A bare file name has no parent folder to create.
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << content;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(platform::ToPath(path), std::ios::binary);
  if (!f) return "";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A link to a folder is recorded as "/" but not entered, and a dangling link reads as "". A
// missing `dir` gives an empty map.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // A FIFO would block the read.
    const bool special = !it->is_directory() && !it->is_regular_file() && !it->is_symlink();
    files[fs::relative(it->path(), dir).string()] =
        it->is_directory() ? "/" : special ? "(special)" : ReadFile(it->path().string());
  }
  return files;
}

bool OthersCanReach(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return true;
#else
  std::error_code ec;
  fs::path at = fs::absolute(path, ec);
  if (ec) return false;
  // Checks the folders above `path`, not `path` itself: for /a/b/c these are /a/b, /a and /. The
  // root is its own parent, so the loop needs the break below to end.
  for (at = at.parent_path(); !at.empty(); at = at.parent_path()) {
    struct stat st {};
    if (::stat(at.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    if (at == at.root_path()) break;
  }
  return true;
#endif
}

}  // namespace tt::test
