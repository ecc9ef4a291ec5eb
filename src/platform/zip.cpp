/*
 * Wraps a read-only libzip handle, opened from a path or from bytes in memory, behind a movable
 * owner. Lookups turn a name into an index first, and reading then goes by that index. Content is
 * decompressed in blocks of 64 KiB, either collected up to a limit or thrown away just to prove
 * that it reads. Libzip's errors become text with a "zip: " prefix before the object holding them
 * is closed.
 */
#include "platform/zip.hpp"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/paths.hpp"

namespace tt::platform {

// Lives on the heap so that moving a ZipArchive leaves `bytes` where it is: libzip reads from that
// address. The destructor's body runs before the members go, so the handle is discarded while the
// bytes still exist.
struct ZipArchive::Impl {
  std::string bytes;  // backing store of an archive opened from memory
  zip_t* za = nullptr;
  uint64_t size = 0;  // bytes the archive really holds
  ~Impl() {
    if (za != nullptr) zip_discard(za);  // read-only: nothing to write back
  }
};

namespace {

// The message belongs to `err`, so it is copied into the Error before zip_error_fini releases it.
Error zipError(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  Error e("zip: " + std::string(zip_error_strerror(&err)));
  zip_error_fini(&err);
  return e;
}

Error zipError(zip_error_t* err) { return Error("zip: " + std::string(zip_error_strerror(err))); }

}  // namespace

ZipArchive::ZipArchive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete, because unique_ptr needs that to delete it. A moved-from
// archive holds a null impl_ and must not be queried.
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

Result<ZipArchive> ZipArchive::OpenPath(const std::string& path) {
  // Only the central directory is read here; entries are read on demand.
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (za == nullptr) return Fail(zipError(code));
  if (zip_get_num_entries(za, 0) == 0) {
    // libzip takes a zero-length file for an empty archive; it is a broken one.
    std::error_code ec;
    if (std::filesystem::file_size(ToPath(path), ec) == 0 && !ec) {
      zip_discard(za);
      return Fail(zipError(ZIP_ER_NOZIP));
    }
  }
  auto impl = std::make_unique<Impl>();
  impl->za = za;
  std::error_code ec;
  impl->size = std::filesystem::file_size(ToPath(path), ec);
  // On failure file_size gives the largest value, which would lift the cap on ReadEntry's reserve;
  // 0 makes it reserve nothing up front.
  if (ec) impl->size = 0;
  return ZipArchive(std::move(impl));
}

Result<ZipArchive> ZipArchive::OpenBytes(std::string bytes) {
  if (bytes.empty()) return Fail(zipError(ZIP_ER_NOZIP));
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  impl->size = impl->bytes.size();
  zip_error_t err;
  zip_error_init(&err);
  // The 0 tells libzip not to free the buffer: it stays the property of impl->bytes, which must
  // not change from here on.
  zip_source_t* src = zip_source_buffer_create(impl->bytes.data(), impl->bytes.size(), 0, &err);
  if (src == nullptr) {
    Error e = zipError(&err);
    zip_error_fini(&err);
    return Fail(e);
  }
  impl->za = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (impl->za == nullptr) {
    // A failed open leaves the source with us; after a successful one the archive owns it and it
    // must not be freed here.
    zip_source_free(src);
    Error e = zipError(&err);
    zip_error_fini(&err);
    return Fail(e);
  }
  zip_error_fini(&err);
  return ZipArchive(std::move(impl));
}

bool ZipArchive::Has(std::string_view name) const {
  // The copy supplies the terminating NUL that a string_view need not have.
  return zip_name_locate(impl_->za, std::string(name).c_str(), ZIP_FL_ENC_GUESS) >= 0;
}

std::optional<uint64_t> ZipArchive::DeclaredSize(std::string_view name) const {
  zip_int64_t idx = zip_name_locate(impl_->za, std::string(name).c_str(), ZIP_FL_ENC_GUESS);
  zip_stat_t st;
  // The index is tested first, since a missing name gives -1, which the cast would turn into a
  // huge index. `st.size` means something only when its valid bit is set.
  if (idx < 0 || zip_stat_index(impl_->za, static_cast<zip_uint64_t>(idx), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    return std::nullopt;
  }
  return st.size;
}

Result<std::string> ZipArchive::ReadEntry(std::string_view name, std::size_t limit) const {
  zip_int64_t idx = zip_name_locate(impl_->za, std::string(name).c_str(), ZIP_FL_ENC_GUESS);
  if (idx < 0) return Fail("file does not exist");
  zip_file_t* f = zip_fopen_index(impl_->za, static_cast<zip_uint64_t>(idx), 0);
  if (f == nullptr) return Fail(zipError(zip_get_error(impl_->za)));

  std::string out;
  zip_stat_t st;
  // The declared size comes from the archive: reserve no more than the
  // archive holds, so a directory claiming exabytes costs nothing.
  if (zip_stat_index(impl_->za, static_cast<zip_uint64_t>(idx), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
      st.size <= limit) {
    out.reserve(static_cast<std::size_t>(std::min<uint64_t>(st.size, impl_->size)));
  }
  char buf[65536];
  while (true) {
    zip_int64_t n = zip_fread(f, buf, sizeof buf);
    if (n < 0) {
      // The error lives inside `f`, so its text is taken before the close.
      Error e = zipError(zip_file_get_error(f));
      zip_fclose(f);
      return Fail(e);
    }
    if (n == 0) break;
    // out.size() never exceeds limit, so the subtraction can't wrap. With a limit of 100000 and
    // 65536 bytes already read, 34464 more still pass and 34465 fail.
    if (static_cast<std::size_t>(n) > limit - out.size()) {
      zip_fclose(f);
      return Fail("zip: " + std::string(name) + " is larger than " + std::to_string(limit) + " bytes");
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  zip_fclose(f);
  return out;
}

Status ZipArchive::ReadEveryEntry() const {
  const zip_int64_t count = zip_get_num_entries(impl_->za, 0);
  // One buffer serves all the entries, so memory use doesn't grow with their size.
  std::string buf(1 << 16, '\0');
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto idx = static_cast<zip_uint64_t>(i);
    const char* name = zip_get_name(impl_->za, idx, ZIP_FL_ENC_GUESS);
    // An entry whose name can't be had is reported by its index, such as "entry 3".
    const std::string shown = name != nullptr ? name : "entry " + std::to_string(i);
    zip_file_t* f = zip_fopen_index(impl_->za, idx, 0);
    if (f == nullptr) return Fail("zip: " + shown + ": " + zip_error_strerror(zip_get_error(impl_->za)));
    zip_int64_t n = 0;
    // The checksum is compared once the last byte is read.
    while ((n = zip_fread(f, buf.data(), buf.size())) > 0) {
    }
    if (n < 0) {
      const std::string why = zip_error_strerror(zip_file_get_error(f));
      zip_fclose(f);
      return Fail("zip: " + shown + ": " + why);
    }
    zip_fclose(f);
  }
  return {};
}

}  // namespace tt::platform
