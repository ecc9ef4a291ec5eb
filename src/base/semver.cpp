/*
 * Parses version texts into views of their parts and puts versions in order. The validity test,
 * the pre-release test and the comparison each run parse afresh on the stored text, so a SemVer
 * carries no parsed state and an invalid text can still be stored and compared. Numbers stay text
 * after parsing, so they may be of any length without overflow. NewSemVer is the checked way in:
 * it sanitizes first and fails unless the result parses.
 */
#include "base/semver.hpp"

#include <vector>

namespace tt::base {

const Error ErrInvalidSemVer("is not a valid Semantic Version");

namespace {

// Views into the text given to parse, so that text must outlive them. An empty pre means there is
// no pre-release part, as splitIdents never succeeds with an empty list.
struct Parsed {
  std::string_view major, minor, patch;
  std::vector<std::string_view> pre;
};

bool isDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A number of any length, without leading zeros.
bool isNumber(std::string_view s) { return isDigits(s) && (s.size() == 1 || s[0] != '0'); }

bool isIdentChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Splits `s` at '.' into non-empty identifiers of [0-9A-Za-z-]; false if any
// is empty or holds another character.
bool splitIdents(std::string_view s, std::vector<std::string_view>& out) {
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // An empty text, a doubled dot or a trailing dot all end up here as an empty identifier.
    if (id.empty()) return false;
    for (char c : id) {
      if (!isIdentChar(c)) return false;
    }
    out.push_back(id);
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Cuts from the outside in: "v1.20.0-rc.2+b7" loses "b7", then gives pre {rc, 2}, then the numbers
// 1, 20 and 0. On false, p may be partly filled.
bool parse(std::string_view text, Parsed& p) {
  if (text.size() < 2 || text[0] != 'v') return false;
  std::string_view rest = text.substr(1);

  bool extended = false;
  std::string_view build;
  // The build part must go first because it may hold '-' itself: in "v1.2.3+a-b" the dash does not
  // start a pre-release part.
  if (std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    build = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    extended = true;
    std::vector<std::string_view> ids;
    if (!splitIdents(build, ids)) return false;
  }
  // The pre-release part starts at the first '-'; numbers never hold one.
  if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    std::string_view pre = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    extended = true;
    if (!splitIdents(pre, p.pre)) return false;
    for (std::string_view id : p.pre) {
      // "rc.01" fails here, while "rc.0" and "rc.0a" pass.
      if (isDigits(id) && !isNumber(id)) return false;
    }
  }

  std::vector<std::string_view> nums;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = rest.find('.', start);
    nums.push_back(rest.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
    if (nums.size() == 3) return false;
  }
  for (std::string_view n : nums) {
    if (!isNumber(n)) return false;
  }
  if (nums.size() < 3 && extended) return false;
  p.major = nums[0];
  // The literal has static storage, so the view stays valid. Filling in zeros makes "v1" compare
  // equal to "v1.0.0".
  p.minor = nums.size() > 1 ? nums[1] : "0";
  p.patch = nums.size() > 2 ? nums[2] : "0";
  return true;
}

// Numbers without leading zeros compare by length, then bytewise.
int compareNumbers(std::string_view a, std::string_view b) {
  // By bytes alone "10" would come before "9".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int comparePre(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  // A release ranks above its own pre-releases: v1.2.0-rc.1 is lower than v1.2.0.
  if (a.empty() || b.empty()) {
    if (a.empty() && b.empty()) return 0;
    return a.empty() ? 1 : -1;
  }
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool an = isDigits(a[i]), bn = isDigits(b[i]);
    int c;
    if (an && bn) {
      c = compareNumbers(a[i], b[i]);
    } else if (an != bn) {
      // A numeric identifier ranks below one with letters, so rc.1 is lower than rc.x.
      c = an ? -1 : 1;
    } else {
      int r = a[i].compare(b[i]);
      c = r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    if (c != 0) return c;
  }
  // With all shared identifiers equal, the longer list is higher: rc is lower than rc.1.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

std::string SemVer::Sanitize(std::string_view text) {
  // Only a lower-case 'v' counts: "V1.2" becomes "vV1.2", which does not parse.
  if (!text.empty() && text[0] != 'v') return "v" + std::string(text);
  return std::string(text);
}

bool SemVer::IsValid() const {
  Parsed p;
  return parse(text_, p);
}

bool SemVer::PreRelease() const {
  Parsed p;
  return parse(text_, p) && !p.pre.empty();
}

std::string SemVer::String() const { return Sanitize(text_); }

int SemVer::Compare(const SemVer& other) const {
  Parsed a, b;
  bool av = parse(text_, a), bv = parse(other.text_, b);
  if (!av || !bv) {
    if (av == bv) return 0;
    return av ? 1 : -1;
  }
  if (int c = compareNumbers(a.major, b.major); c != 0) return c;
  if (int c = compareNumbers(a.minor, b.minor); c != 0) return c;
  if (int c = compareNumbers(a.patch, b.patch); c != 0) return c;
  return comparePre(a.pre, b.pre);
}

Result<SemVer> NewSemVer(std::string_view text) {
  SemVer v(SemVer::Sanitize(text));
  if (v.IsValid()) return v;
  return FailWrap("SemVer: '" + std::string(text) + "' ", ErrInvalidSemVer);
}

}  // namespace tt::base
