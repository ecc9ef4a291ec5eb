#pragma once
// A version text in "v" form ("v1.2.3", "v1.20.0-rc.2") with Semantic
// Versioning 2.0.0 validity and order. The text is kept as given (after
// Sanitize), valid or not.

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tt::base {

// "is not a valid Semantic Version"
extern const Error ErrInvalidSemVer;

class SemVer {
 public:
  SemVer() = default;
  explicit SemVer(std::string text) : text_(std::move(text)) {}

  // Prepends "v" to a non-empty text that lacks one; nothing else.
  static std::string Sanitize(std::string_view text);

  // Valid "vMAJOR.MINOR.PATCH[-pre][+build]", or the shorthands "vMAJOR" and
  // "vMAJOR.MINOR" without pre-release or build part. No leading zeros in
  // numbers (build identifiers may have them).
  bool IsValid() const;
  // Valid and has a non-empty pre-release part.
  bool PreRelease() const;
  // The text with "v" prepended when not empty and lacking one.
  std::string String() const;
  // The stored text exactly.
  const std::string& Text() const { return text_; }
  bool Empty() const { return text_.empty(); }

  // -1, 0, +1. Invalid is lower than any valid; two invalid compare equal;
  // build metadata ignored.
  int Compare(const SemVer& other) const;

  friend bool operator==(const SemVer& a, const SemVer& b) { return a.text_ == b.text_; }

 private:
  std::string text_;
};

// Sanitizes `text`; a valid result is returned, otherwise the error
// "SemVer: '<text as passed>' is not a valid Semantic Version" wrapping
// ErrInvalidSemVer.
Result<SemVer> NewSemVer(std::string_view text);

}  // namespace tt::base
