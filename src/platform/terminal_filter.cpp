#include "platform/terminal_filter.hpp"

#include "base/utf8.hpp"

namespace tt::platform {

namespace {

// What becomes of a line break: ours (a line feed) passes; one from outside
// must not begin a line of its own, or only at the field's indentation.
enum class Breaks { Ours, Replaced, Indented };

bool isControl(unsigned char c) { return base::IsTerminalControl(c); }

// Appends the safe form of `in` to `out`. With `final` unset, a character
// cut off by the end of `in` is not written; its first byte's offset is
// returned (else in.size()).
std::size_t Filter(std::string_view in, std::string& out, bool final, Breaks breaks = Breaks::Ours,
                   std::string_view indent = {}) {
  const auto lineBreak = [&] {
    if (breaks == Breaks::Indented) {
      out += '\n';
      out += indent;
    } else {
      out += base::kReplacementUtf8;
    }
  };
  std::size_t i = 0;
  while (i < in.size()) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      if (c == '\n' && breaks == Breaks::Ours) {
        out += '\n';
      } else if (c == '\n' || (c == '\r' && breaks != Breaks::Ours)) {
        // CR LF is one line break.
        if (c == '\r' && i + 1 < in.size() && in[i + 1] == '\n') ++i;
        lineBreak();
      } else if (isControl(c)) {
        out += base::kReplacementUtf8;
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    std::size_t want = base::Utf8LengthFromLead(c);
    if (!final && want > in.size() - i) {
      // Cut off here, unless what there is already can't be a character.
      bool continuing = true;
      for (std::size_t k = i + 1; k < in.size(); ++k) continuing = continuing && (in[k] & 0xC0) == 0x80;
      if (continuing) return i;
    }
    const base::Utf8Rune ch = base::DecodeUtf8(in, i);
    if (ch.Length == 0) {
      // No UTF-8: one replacement per byte, as the console answers are read.
      out += base::kReplacementUtf8;
      ++i;
      continue;
    }
    const bool breaking = ch.Code == 0x85 || ch.Code == 0x2028 || ch.Code == 0x2029;
    if (breaking && breaks != Breaks::Ours) {
      lineBreak();
    } else if (base::IsTerminalControl(ch.Code)) {
      out += base::kReplacementUtf8;
    } else {
      out.append(in.substr(i, ch.Length));
    }
    i += ch.Length;
  }
  return in.size();
}

}  // namespace

std::string TerminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Filter(text, out, true);
  return out;
}

std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Filter(text, out, true, Breaks::Replaced);
  return out;
}

std::string IndentedLines(std::string_view text, std::string_view indent) {
  std::string out;
  out.reserve(text.size());
  Filter(text, out, true, Breaks::Indented, indent);
  return out;
}

TerminalFilter::~TerminalFilter() {
  if (!held_.empty()) put("", true);
  target_->pubsync();
}

void TerminalFilter::put(std::string_view bytes, bool final) {
  std::string out;
  out.reserve(bytes.size() + held_.size());
  std::size_t used;
  if (held_.empty()) {
    used = Filter(bytes, out, final);
    held_.assign(bytes.substr(used));
  } else {
    std::string joined = held_ + std::string(bytes);
    used = Filter(joined, out, final);
    held_ = joined.substr(used);
  }
  target_->sputn(out.data(), static_cast<std::streamsize>(out.size()));
}

void TerminalFilter::Raw(std::string_view bytes) {
  // A held start of a character can't be finished by our own bytes.
  if (!held_.empty()) put("", true);
  target_->sputn(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TerminalFilter::int_type TerminalFilter::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  char ch = traits_type::to_char_type(c);
  put(std::string_view(&ch, 1), false);
  return c;
}

std::streamsize TerminalFilter::xsputn(const char* s, std::streamsize n) {
  put(std::string_view(s, static_cast<std::size_t>(n)), false);
  return n;
}

int TerminalFilter::sync() {
  // Held bytes stay held: the rest of their character may still come, and
  // printed apart they could pair up with what follows into a C1 character.
  return target_->pubsync();
}

void WriteRaw(std::ostream& out, std::string_view bytes) {
  // The filter keeps no buffer of its own, so nothing written before can
  // come after these.
  if (auto* filter = dynamic_cast<TerminalFilter*>(out.rdbuf())) {
    filter->Raw(bytes);
  } else {
    out << bytes;
  }
}

}  // namespace tt::platform
