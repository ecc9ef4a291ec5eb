/*
 * Turns the user's answer into a list of rules and asks them whether an update number is left out.
 * NewExclusion builds one rule per word, and Check runs a number through them in order, the last
 * opinion winning. So "1-5 ^3" leaves 3 in, while "^3 1-5" excludes it.
 */
#include "filter/exclusion.hpp"

#include <charconv>
#include <optional>
#include <string>

#include "base/white_space.hpp"

namespace tt::filter {

namespace {

std::optional<std::int64_t> parseNumber(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  // from_chars alone would not do: after the plus is dropped from "+-5" it would accept "-5".
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // from_chars knows "-" but not "+".
  std::string_view number = text.front() == '+' ? digits : text;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // With only digits left, what can still fail is a number outside the 64-bit range.
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

Decision verdict(bool keep) { return keep ? Decision::Keep : Decision::Exclude; }

}  // namespace

Rule CatchAll() {
  return [](std::int64_t) { return Decision::Exclude; };
}

Result<Rule> MatchRule(std::string_view n, bool keep) {
  std::optional<std::int64_t> value = parseNumber(n);
  if (!value) return Fail("invalid int: " + std::string(n));
  return Rule([want = *value, d = verdict(keep)](std::int64_t x) { return x == want ? d : Decision::NoOpinion; });
}

Result<Rule> RangeRule(std::string_view a, std::string_view b, bool keep) {
  std::optional<std::int64_t> lo = parseNumber(a);
  std::optional<std::int64_t> hi = parseNumber(b);
  if (!lo || !hi) return Fail("invalid int in range: " + std::string(a) + "-" + std::string(b));
  return Rule([lo = *lo, hi = *hi, d = verdict(keep)](std::int64_t x) {
    return lo <= x && x <= hi ? d : Decision::NoOpinion;
  });
}

bool ExclusionFilter::Check(std::int64_t n) const {
  Decision decision = Decision::NoOpinion;
  for (const Rule& rule : Rules) {
    if (Decision d = rule(n); d != Decision::NoOpinion) decision = d;
  }
  return decision == Decision::Exclude;
}

Result<ExclusionFilter> NewExclusion(std::string_view expression) {
  // The words are views into this copy, so it must outlive the loop. The rules capture numbers,
  // not views, and can outlive it.
  std::string text(expression);
  for (char& c : text) {
    if (c == ',') c = ' ';
  }
  ExclusionFilter filter;
  bool any_exclusion = false;
  for (std::string_view word : base::SplitFields(text)) {
    bool keep = false;
    if (word.front() == '^') {
      keep = true;
      word.remove_prefix(1);
    } else {
      any_exclusion = true;
    }
    // A leading "-" counts too: "-3" is a range with an empty start and fails. "1--3" runs from 1
    // to -3 and matches nothing.
    std::size_t dash = word.find('-');
    Result<Rule> rule = dash == std::string_view::npos
                            ? MatchRule(word, keep)
                            : RangeRule(word.substr(0, dash), word.substr(dash + 1), keep);
    if (!rule) return Fail(rule.error());
    filter.Rules.push_back(std::move(*rule));
  }
  // Has to go in front: at the end it would overrule each Keep. For "^4", 2 gets Exclude only,
  // while 4 gets Exclude and then Keep.
  if (!any_exclusion && !filter.Rules.empty()) filter.Rules.insert(filter.Rules.begin(), CatchAll());
  return filter;
}

}  // namespace tt::filter
