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

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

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
