#pragma once
// Writes real zip archives for tests, with libzip. Entries keep the order
// given; a name ending in "/" is added as a folder entry.

#include <string>
#include <vector>

namespace tt::test {

struct ZipEntry {
  std::string name;
  std::string content;
};

enum class ZipMethod { Deflate, Store };

// Writes the archive to `path` (parent folders created, file replaced).
// Aborts the test on any libzip failure.
void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries, ZipMethod method = ZipMethod::Deflate);

// The archive's bytes, built in memory.
std::string ZipBytes(const std::vector<ZipEntry>& entries, ZipMethod method = ZipMethod::Deflate);

// A one-entry archive whose directory (Zip64) claims that the entry inflates
// to `declaredSize` bytes, while it really holds `content`: what a hostile
// archive does to make a reader reserve exabytes.
std::string ZipDeclaringSize(const std::string& name, const std::string& content, unsigned long long declaredSize);

}  // namespace tt::test
