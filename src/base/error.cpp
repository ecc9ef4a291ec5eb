/*
 * Builds errors as chains of immutable shared nodes, whose addresses serve as their identity.
 */
#include "base/error.hpp"

namespace tt {

Error::Error(std::string text) : node_(std::make_shared<const Node>(Node{std::move(text), nullptr})) {}

Error Error::Wrap(std::string prefix, const Error& cause) {
  prefix += cause.Text();
  return Error(std::make_shared<const Node>(Node{std::move(prefix), cause.node_}));
}

std::optional<Error> Error::Cause() const {
  if (!node_->cause) return std::nullopt;
  // Shares the existing node instead of copying its text, so the returned cause still matches its
  // sentinel in Is().
  return Error(node_->cause);
}

bool Is(const Error& err, const Error& target) {
  for (const Error::Node* n = err.node_.get(); n != nullptr; n = n->cause.get()) {
    if (n == target.node_.get()) return true;
  }
  return false;
}

}  // namespace tt
