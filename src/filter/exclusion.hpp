#pragma once
// Exclusion expressions: the user's answer naming the numbered updates to
// leave out, e.g. "1 2 3", "1-3", "2,4" or "^4" (everything except 4).

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace tt::filter {

enum class Decision : std::uint8_t {
  NoOpinion = 0,
  Exclude = 1,
  Keep = 2,
};

// What one word of an expression says about an update number.
using Rule = std::function<Decision(std::int64_t)>;

// Excludes every number.
Rule CatchAll();

// For the number `n` only: Keep if `keep`, else Exclude; NoOpinion for the
// rest. `n` is decimal with an optional "+" or "-" sign and nothing else,
// within the signed 64-bit range; otherwise fails with "invalid int: <n>".
Result<Rule> MatchRule(std::string_view n, bool keep);

// For a <= x <= b: Keep if `keep`, else Exclude; NoOpinion outside. A range
// with a > b matches nothing. Both ends are numbers as for MatchRule;
// otherwise fails with "invalid int in range: <a>-<b>".
Result<Rule> RangeRule(std::string_view a, std::string_view b, bool keep);

struct ExclusionFilter {
  std::vector<Rule> Rules;

  // True if update `n` is excluded: the last rule with an opinion on `n`
  // decides, and it must say Exclude. No rules: nothing is excluded.
  bool Check(std::int64_t n) const;
};

// Parses an expression. "," counts as white space; words are split at
// Unicode white space. A word "^w" keeps w; "a-b" (split at the first "-")
// is a range, anything else a single number. When every word keeps, the
// filter starts by excluding everything, so "^4" excludes all but 4. Blank
// text gives an empty filter. The first word that fails to build fails the
// whole expression with that rule's error.
Result<ExclusionFilter> NewExclusion(std::string_view expression);

}  // namespace tt::filter
