/*
 * Builds zip archives on disk or in memory. WriteZip and ZipBytes open a libzip archive, fill it
 * through the shared AddEntries and let zip_close do the compressing and writing; both put out a
 * bare end record when there are no entries. ZipDeclaringSize goes without libzip and lays out
 * each header byte by byte, so that it can state a size that differs from the content.
 */
#include "support/zip_builder.hpp"

#include <zip.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "platform/paths.hpp"

namespace tt::test {

namespace {

[[noreturn]] void Die(const std::string& what, zip_error_t* err) {
  std::cerr << "zip_builder: " << what << ": " << (err ? zip_error_strerror(err) : "") << "\n";
  std::abort();
}

// A fixed entry time makes the same entries the same bytes, whenever they are built:
// tests compare archives built a second apart.
constexpr time_t kEntryTime = 1704067200;  // 2024-01-01

// The sources only borrow each content buffer, so `entries` must stay alive and unchanged until
// the caller's zip_close. A repeated file name replaces the earlier entry instead of adding a
// second one.
void AddEntries(zip_t* za, const std::vector<ZipEntry>& entries, ZipMethod method) {
  for (const auto& e : entries) {
    // A folder entry carries no data: any content given with such a name is ignored.
    if (!e.name.empty() && e.name.back() == '/') {
      zip_int64_t idx = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8);
      if (idx < 0) Die("add folder " + e.name, zip_get_error(za));
      if (zip_file_set_mtime(za, static_cast<zip_uint64_t>(idx), kEntryTime, 0) < 0) Die("time", zip_get_error(za));
      continue;
    }
    zip_source_t* src = zip_source_buffer(za, e.content.data(), e.content.size(), 0);
    if (src == nullptr) Die("source " + e.name, zip_get_error(za));
    zip_int64_t idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
      // The archive owns the source only once zip_file_add succeeds; until then it has to be freed
      // here.
      zip_source_free(src);
      Die("add " + e.name, zip_get_error(za));
    }
    zip_int32_t m = method == ZipMethod::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), m, 0) < 0) Die("compression", zip_get_error(za));
    if (zip_file_set_mtime(za, static_cast<zip_uint64_t>(idx), kEntryTime, 0) < 0) Die("time", zip_get_error(za));
  }
}

}  // namespace

void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries, ZipMethod method) {
  std::filesystem::path p = platform::ToPath(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (za == nullptr) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    Die("open " + path, &err);
  }
  AddEntries(za, entries, method);
  // The content buffers are read here, while `entries` is still alive.
  if (zip_close(za) < 0) Die("close " + path, zip_get_error(za));
  if (entries.empty()) {
    // libzip writes no file for an empty archive; write the bare end record.
    static const char kEmpty[22] = {'P', 'K', 5, 6};
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) Die("write " + path, nullptr);
    std::fwrite(kEmpty, 1, sizeof kEmpty, f);
    std::fclose(f);
  }
}

std::string ZipBytes(const std::vector<ZipEntry>& entries, ZipMethod method) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* buf = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (buf == nullptr) Die("buffer", &err);
  // zip_close drops the archive's own reference to the source. This second one keeps the buffer
  // alive to be read back below.
  zip_source_keep(buf);
  zip_t* za = zip_open_from_source(buf, ZIP_TRUNCATE, &err);
  if (za == nullptr) Die("open buffer", &err);
  AddEntries(za, entries, method);
  if (zip_close(za) < 0) Die("close buffer", zip_get_error(za));

  std::string out;
  if (zip_source_open(buf) < 0) {
    // An empty archive leaves the buffer empty.
    zip_source_free(buf);
    return std::string("PK\5\6", 4) + std::string(18, '\0');
  }
  char chunk[65536];
  zip_int64_t n;
  while ((n = zip_source_read(buf, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<size_t>(n));
  zip_source_close(buf);
  zip_source_free(buf);
  if (out.empty()) out = std::string("PK\5\6", 4) + std::string(18, '\0');
  return out;
}

std::string ZipDeclaringSize(const std::string& name, const std::string& content, unsigned long long declaredSize) {
  // Appends the low `bytes` bytes of v, lowest first, as zip fields are stored: 0x21 in 2 bytes
  // becomes 21 00.
  auto le = [](std::string& out, unsigned long long v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // One stored deflate block: the content, uncompressed.
  std::string data = "\x01";
  // A stored block gives its length and then the complement of it: 5 bytes of content give 05 00
  // FA FF. The length has 16 bits, so content may be at most 65535 bytes.
  le(data, content.size(), 2);
  le(data, ~content.size() & 0xFFFF, 2);
  data += content;
  unsigned long crc = 0xFFFFFFFF;
  for (unsigned char c : content) {
    crc ^= c;
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only for a set bit.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  crc ^= 0xFFFFFFFF;
  // The Zip64 extra field: 4 bytes of id and length, then 16 of sizes, which is the 20 that
  // `common` announces. Only the first size is the claimed one; the second is the true packed
  // size.
  auto zip64 = [&](std::string& out) {
    le(out, 0x0001, 2);
    le(out, 16, 2);
    le(out, declaredSize, 8);
    le(out, data.size(), 8);
  };
  // The run of fields that the local header and the directory record share, in the same order;
  // each caller writes what goes before and after it.
  auto common = [&](std::string& out) {
    le(out, 45, 2);          // version needed
    le(out, 0, 2);           // flags
    le(out, 8, 2);           // deflate
    le(out, 0, 2);           // time
    le(out, 0x21, 2);        // 1980-01-01
    le(out, crc, 4);
    le(out, 0xFFFFFFFF, 4);  // sizes: in the Zip64 field
    le(out, 0xFFFFFFFF, 4);
    le(out, name.size(), 2);
    le(out, 20, 2);          // extra length
  };
  std::string out;
  le(out, 0x04034b50, 4);
  common(out);
  out += name;
  zip64(out);
  out += data;
  const std::size_t directory = out.size();
  le(out, 0x02014b50, 4);
  le(out, 0x031E, 2);  // made by: Unix
  common(out);
  le(out, 0, 2);  // comment
  le(out, 0, 2);  // disk
  le(out, 0, 2);  // internal attributes
  le(out, 0, 4);  // external attributes
  le(out, 0, 4);  // local header offset
  out += name;
  zip64(out);
  // With a 1-byte name and 5 bytes of content, the directory starts at 30 + 1 + 20 + 10 = 61 and
  // is 46 + 1 + 20 = 67 bytes long.
  const std::size_t directorySize = out.size() - directory;
  le(out, 0x06054b50, 4);
  le(out, 0, 4);
  le(out, 1, 2);
  le(out, 1, 2);
  le(out, directorySize, 4);
  le(out, directory, 4);
  le(out, 0, 2);
  return out;
}

}  // namespace tt::test
