#pragma once
// A drive of a few megabytes of its own, for tests that fill one: a tmpfs
// mounted at a new folder (as `mount -t tmpfs -o size=14m`), unmounted when
// the object goes, whatever the test did meanwhile. Mounting needs root and
// Linux; where it is refused, skip() says why and nothing is mounted.
//
//   SmallDrive drive(tmp / "Mods", 14 << 20);
//   if (!drive.skip().empty()) GTEST_SKIP() << drive.skip();

#include <cstdint>
#include <string>

namespace tt::test {

class SmallDrive {
 public:
  SmallDrive(std::string path, std::uint64_t bytes);
  ~SmallDrive();
  SmallDrive(const SmallDrive&) = delete;
  SmallDrive& operator=(const SmallDrive&) = delete;

  const std::string& path() const { return path_; }
  // Why there is no drive; empty when it is mounted.
  const std::string& skip() const { return skip_; }
  // Bytes free on it now.
  std::uint64_t Free() const;

 private:
  std::string path_;
  std::string skip_;
  bool mounted_ = false;
};

}  // namespace tt::test
