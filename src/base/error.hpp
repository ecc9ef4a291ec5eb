#pragma once
// One small error type for the whole program: a text, an optional wrapped
// cause, and identity. Errors are values returned in std::expected; nothing
// here throws across a module boundary.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tt {

class Error {
 public:
  // A new error, distinct from every other (sentinels are made this way once).
  explicit Error(std::string text);

  // "prefix" followed by the cause's text; the cause stays reachable for Is().
  // Wrap("Info.CheckUpdates: ", e) reads "Info.CheckUpdates: <e's text>".
  static Error Wrap(std::string prefix, const Error& cause);

  // The whole text, wrapped causes included.
  const std::string& Text() const { return node_->text; }

  // The error this one wraps, if any.
  std::optional<Error> Cause() const;

  // True when `err` is `target` or wraps it, at any depth. Compares identity,
  // not text: two errors made from the same text are different errors.
  friend bool Is(const Error& err, const Error& target);

 private:
  struct Node {
    std::string text;
    std::shared_ptr<const Node> cause;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// A value or the error that kept it from being made. [[nodiscard]], so an
// error can't be dropped without a word: where one is dropped on purpose,
// the call is cast to void with a comment saying why. Everything else is
// std::expected's own.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
  using Base = std::expected<T, Error>;

 public:
  using Base::Base;
  using Base::operator=;
  Result() = default;
  Result(const Base& other) : Base(other) {}
  Result(Base&& other) : Base(std::move(other)) {}
};
using Status = Result<void>;

inline std::unexpected<Error> Fail(std::string text) { return std::unexpected(Error(std::move(text))); }
inline std::unexpected<Error> Fail(Error err) { return std::unexpected(std::move(err)); }
inline std::unexpected<Error> FailWrap(std::string prefix, const Error& cause) {
  return std::unexpected(Error::Wrap(std::move(prefix), cause));
}

}  // namespace tt

// Early return on error, in a function returning any Result/Status.
// TT_TRY(expr) evaluates to expr's value (or void).
#define TT_TRY(expr)                                                   \
  ({                                                                   \
    auto&& tt_try_result_ = (expr);                                    \
    if (!tt_try_result_) return std::unexpected(std::move(tt_try_result_).error()); \
    std::move(tt_try_result_).value();                                 \
  })
