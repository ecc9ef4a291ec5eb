/*
 * Checks JSON, optionally with comments and trailing commas, by recursive descent and without
 * building values. One position moves through the input: each grammar method starts at its token,
 * leaves the position just past it, and returns false once an error is stored, which Run hands to
 * the caller. In extended mode, comments and trailing commas are overwritten with spaces in a copy
 * of the same length, so an index into the input is also valid in the copy.
 */
#include "mod/jwcc.hpp"

#include <cstdio>

#include "base/utf8.hpp"

namespace tt::mod {

namespace {

// Bounds the recursion through Value, Object and Array, so deeply nested input gives an error
// instead of exhausting the stack.
constexpr int kMaxDepth = 512;

// Good for one Run, which uses up the position and moves the output away. The input is held as a
// view, so its text must outlive the scanner.
class Scanner {
 public:
  // Plain JSON is only checked: no copy is made (pages can be megabytes).
  Scanner(std::string_view in, bool extended) : in_(in), out_(extended ? std::string(in) : std::string()), ext_(extended) {}

  Result<std::string> Run() {
    if (!SkipSpace()) return Fail(*err_);
    if (!Value(0)) return Fail(*err_);
    if (!SkipSpace()) return Fail(*err_);
    if (pos_ < in_.size()) {
      Syntax(pos_, "unexpected " + Describe(pos_) + " after the top-level value");
      return Fail(*err_);
    }
    // Empty in plain mode, where only success or failure counts.
    return std::move(out_);
  }

 private:
  bool Syntax(std::size_t at, const std::string& what) {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < at && i < in_.size(); ++i) {
      if (in_[i] == '\n') {
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
    err_.emplace("syntax error at line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + what);
    return false;
  }

  std::string Describe(std::size_t at) const {
    if (at >= in_.size()) return "end of input";
    unsigned char c = static_cast<unsigned char>(in_[at]);
    // Spaces, control bytes and bytes beyond ASCII would be invisible or broken in a message, so
    // they are shown in hex: a tab gives "byte 0x09".
    if (c >= 0x21 && c < 0x7F) return std::string("character '") + static_cast<char>(c) + "'";
    char buf[16];
    std::snprintf(buf, sizeof buf, "byte 0x%02X", c);
    return buf;
  }

  bool Unexpected(const char* looking_for) {
    return Syntax(pos_, "unexpected " + Describe(pos_) + ", " + looking_for);
  }

  // Call only in extended mode: out_ is empty otherwise and the index would be out of range.
  void Blank(std::size_t i) {
    char c = out_[i];
    if (c != '\t' && c != '\n' && c != '\r' && c != ' ') out_[i] = ' ';
  }

  bool SkipSpace() {
    while (pos_ < in_.size()) {
      char c = in_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++pos_;
      } else if (c == '/' && ext_) {
        if (!Comment()) return false;
      } else {
        break;
      }
    }
    return true;
  }

  bool Comment() {
    std::size_t start = pos_;
    if (pos_ + 1 < in_.size() && in_[pos_ + 1] == '/') {
      std::size_t nl = in_.find('\n', pos_);
      if (nl == std::string_view::npos) return Syntax(start, "comment not ended by a line feed");
      if (!ValidUtf8(start + 2, nl, "comment is not valid UTF-8")) return false;
      for (std::size_t i = start; i < nl; ++i) Blank(i);
      pos_ = nl + 1;
      return true;
    }
    if (pos_ + 1 < in_.size() && in_[pos_ + 1] == '*') {
      std::size_t end = in_.find("*/", pos_ + 2);
      if (end == std::string_view::npos) return Syntax(start, "unclosed block comment");
      if (!ValidUtf8(start + 2, end, "block comment is not valid UTF-8")) return false;
      for (std::size_t i = start; i < end + 2; ++i) Blank(i);
      pos_ = end + 2;
      return true;
    }
    return Unexpected("looking for a comment");
  }

  // Reports the first byte in [from, to) that isn't part of a UTF-8 character.
  bool ValidUtf8(std::size_t from, std::size_t to, const char* what) {
    for (std::size_t i = from; i < to;) {
      // The slice stops at `to`, so a character cut off by the end of the comment can't borrow
      // bytes from beyond it.
      base::Utf8Char ch = base::DecodeUtf8(in_.substr(i, to - i));
      if (!ch.valid) return Syntax(i, what);
      i += ch.length;
    }
    return true;
  }

  // Leading space must already be skipped. `depth` counts the objects and arrays open around this
  // value, and the first byte alone decides which method reads it.
  bool Value(int depth) {
    if (pos_ >= in_.size()) return Syntax(pos_, "unexpected end of input, looking for a value");
    switch (in_[pos_]) {
      case '{':
        return Object(depth + 1);
      case '[':
        return Array(depth + 1);
      case '"':
        return String();
      case 't':
        return Literal("true");
      case 'f':
        return Literal("false");
      case 'n':
        return Literal("null");
      default:
        if (in_[pos_] == '-' || (in_[pos_] >= '0' && in_[pos_] <= '9')) return Number();
        return Unexpected("looking for a value");
    }
  }

  // Takes the word and no more: in "truex" the x is left over, and the caller rejects it.
  bool Literal(std::string_view word) {
    if (in_.substr(pos_, word.size()) != word) return Unexpected("looking for a value");
    pos_ += word.size();
    return true;
  }

  // False at the end of input, so Number can use it without a bounds check of its own.
  bool Digit() const { return pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9'; }

  bool Number() {
    if (in_[pos_] == '-') ++pos_;
    if (!Digit()) return Unexpected("looking for a digit");
    if (in_[pos_] == '0') {
      ++pos_;
      // A lone 0 or 0.5 passes. In "-012" the error points at the zero, column 2.
      if (Digit()) return Syntax(pos_ - 1, "number with a leading zero");
    } else {
      while (Digit()) ++pos_;
    }
    if (pos_ < in_.size() && in_[pos_] == '.') {
      ++pos_;
      if (!Digit()) return Unexpected("looking for a digit after the decimal point");
      while (Digit()) ++pos_;
    }
    if (pos_ < in_.size() && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < in_.size() && (in_[pos_] == '+' || in_[pos_] == '-')) ++pos_;
      if (!Digit()) return Unexpected("looking for a digit in the exponent");
      while (Digit()) ++pos_;
    }
    return true;
  }

  static bool Hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

  // Skips from the opening quote past the closing one, checking escapes without decoding them.
  bool String() {
    std::size_t start = pos_++;
    while (pos_ < in_.size()) {
      // Unsigned, since bytes from 0x80 up could otherwise be negative and pass for control
      // characters.
      unsigned char c = static_cast<unsigned char>(in_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return Syntax(pos_, "control character in string");
      if (c == '\\') {
        ++pos_;
        // A backslash as the last byte counts as an unterminated string, reported at the opening
        // quote.
        if (pos_ >= in_.size()) break;
        char e = in_[pos_];
        if (e == 'u') {
          for (int k = 1; k <= 4; ++k) {
            // pos_ is on the u here, so pos_ - 1 reports the backslash.
            if (pos_ + k >= in_.size() || !Hex(in_[pos_ + k])) return Syntax(pos_ - 1, "invalid \\u escape in string");
          }
          pos_ += 5;
          continue;
        }
        if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't') {
          return Syntax(pos_ - 1, "invalid escape in string");
        }
      }
      // Also steps over the second character of a short escape, so an escaped quote doesn't end
      // the string.
      ++pos_;
    }
    return Syntax(start, "unterminated string");
  }

  bool Object(int depth) {
    // `depth` includes this object: the outermost has 1, and 512 still passes.
    if (depth > kMaxDepth) return Syntax(pos_, "nesting too deep");
    ++pos_;
    if (!SkipSpace()) return false;
    // The empty object is settled before the loop, which demands a member; "{,}" is therefore an
    // error in extended mode too.
    if (pos_ < in_.size() && in_[pos_] == '}') {
      ++pos_;
      return true;
    }
    while (true) {
      if (pos_ >= in_.size() || in_[pos_] != '"') return Unexpected("looking for a member name in double quotes");
      if (!String() || !SkipSpace()) return false;
      if (pos_ >= in_.size() || in_[pos_] != ':') return Unexpected("looking for ':' after a member name");
      ++pos_;
      if (!SkipSpace() || !Value(depth) || !SkipSpace()) return false;
      if (pos_ < in_.size() && in_[pos_] == '}') {
        ++pos_;
        return true;
      }
      if (pos_ >= in_.size() || in_[pos_] != ',') return Unexpected("looking for ',' or '}' after a member");
      // Remembered because space and comments may lie between the comma and the closing brace.
      std::size_t comma = pos_++;
      if (!SkipSpace()) return false;
      // In plain mode the loop goes round instead, and the brace fails as a missing member name.
      if (ext_ && pos_ < in_.size() && in_[pos_] == '}') {
        Blank(comma);
        ++pos_;
        return true;
      }
    }
  }

  bool Array(int depth) {
    if (depth > kMaxDepth) return Syntax(pos_, "nesting too deep");
    ++pos_;
    if (!SkipSpace()) return false;
    if (pos_ < in_.size() && in_[pos_] == ']') {
      ++pos_;
      return true;
    }
    while (true) {
      if (!Value(depth) || !SkipSpace()) return false;
      if (pos_ < in_.size() && in_[pos_] == ']') {
        ++pos_;
        return true;
      }
      if (pos_ >= in_.size() || in_[pos_] != ',') return Unexpected("looking for ',' or ']' after an element");
      std::size_t comma = pos_++;
      if (!SkipSpace()) return false;
      // In plain mode the bracket goes on to Value, which rejects it.
      if (ext_ && pos_ < in_.size() && in_[pos_] == ']') {
        Blank(comma);
        ++pos_;
        return true;
      }
    }
  }

  std::string_view in_;
  std::string out_;
  bool ext_;
  std::size_t pos_ = 0;
  // Set by Syntax before a method returns false, so Run may dereference it after a failure.
  std::optional<Error> err_;
};

}  // namespace

Result<std::string> JWCCToJSON(std::string_view jwcc) { return Scanner(jwcc, true).Run(); }

Status ValidateJSON(std::string_view json) {
  auto r = Scanner(json, false).Run();
  if (!r) return std::unexpected(std::move(r).error());
  return {};
}

}  // namespace tt::mod
