/*
 * Decodes JSON with simdjson's on-demand parser, which checks and reads values as they are
 * reached. DecodeTopLevel makes sure the text is valid UTF-8 and padded, decodePadded opens the
 * top-level object, and the caller's body then runs the readers on its members. All of them share
 * one Decoder: Failed records a parser error and stops, Report records a value that does not fit
 * its field. Values point into the padded text and are read front to back, so a reader copies what
 * it keeps.
 */
#include "json/decode.hpp"

#include <charconv>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace tt::json {

using simdjson::ondemand::json_type;

namespace {

std::string_view kindName(json_type kind) {
  switch (kind) {
    case json_type::array:
      return "array";
    case json_type::object:
      return "object";
    case json_type::number:
      return "number";
    case json_type::string:
      return "string";
    case json_type::boolean:
      return "boolean";
    case json_type::null:
      return "null";
  }
  return "value";
}

// simdjson's raw tokens may run on over the white space that follows: the 1 in "1 ," comes as "1
// ".
std::string_view trimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Four hex digits at p, or -1.
long hex4(const char* p) {
  long v = 0;
  for (int i = 0; i < 4; ++i) {
    int h = base::HexValue(p[i]);
    if (h < 0) return -1;
    // Digits shift in from the left: "00e9" gives 0, 0, 14 and then 14 * 16 + 9 = 233.
    v = v * 16 + h;
  }
  return v;
}

// Resolves escapes from just after an opening quote up to the closing one.
// The text has passed the grammar check, so the closing quote is there.
std::string unescapeBody(const char* p) {
  std::string out;
  while (*p != '"') {
    if (*p != '\\') {
      out += *p++;
      continue;
    }
    char e = p[1];
    // Steps over the backslash and the character after it together, so an escaped quote does not
    // end the loop.
    p += 2;
    switch (e) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        long cp = hex4(p);
        p += 4;
        // Characters beyond U+FFFF are written as two escapes, a high half and then a low one.
        // Looking at p[0] and p[1] stays within the text, since the closing quote stops the test
        // at the latest.
        if (cp >= 0xD800 && cp <= 0xDBFF && p[0] == '\\' && p[1] == 'u') {
          long lo = hex4(p + 2);
          if (lo >= 0xDC00 && lo <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            p += 6;
          }
        }
        // A half without its partner has no UTF-8 form, so U+FFFD stands in for it. The escape
        // after it was not consumed and is decoded by itself in the next round.
        if (cp < 0 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        base::AppendUtf8(out, static_cast<char32_t>(cp));
        break;
      }
      default:  // '"', '\\', '/'
        out += e;
    }
  }
  return out;
}

// Looks at the kind without consuming the value, so a reader can still fetch it afterwards. On
// false the error is already in `d` and the reader just returns.
bool Kind(Value& v, Decoder& d, json_type& kind) { return !d.Failed(v.type().get(kind)); }

tt::Error Invalid(std::string prefix, const tt::Error& cause) { return tt::Error::Wrap(std::move(prefix), cause); }

}  // namespace

// Returns true on an error, so that calls can be chained with || and the later ones are skipped
// once one has failed.
bool Decoder::Failed(simdjson::error_code code) {
  if (code == simdjson::SUCCESS) return false;
  Stop(tt::Error(std::string("json: ") + simdjson::error_message(code)));
  return true;
}

tt::Error WrongKind(json_type kind, std::string_view what, std::string_view name) {
  return tt::Error("json: cannot decode " + std::string(kindName(kind)) + " into " + std::string(what) +
                   " member \"" + std::string(name) + "\"");
}

// `quoted` must start at the opening quote and contain the closing one; its length is not
// consulted.
std::string Unescape(std::string_view quoted) { return unescapeBody(quoted.data() + 1); }

// simdjson's raw key already points behind the opening quote, so nothing is skipped here, unlike
// in Unescape.
std::string MemberName(simdjson::ondemand::field& field) { return unescapeBody(field.key().raw()); }

// The value's JSON text without its outer quotes, for fields that mods write as text or as a
// number: 2 and "2" both give 2. Escapes are not resolved, and null gives the text "null". nullopt
// means that the parser failed and `d` holds the error.
std::optional<std::string> StrippedRaw(Value& v, Decoder& d) {
  json_type kind{};
  if (!Kind(v, d, kind)) return std::nullopt;
  std::string_view raw;
  // The raw token of an array or object would be just its opening bracket; raw_json spans the
  // whole of it.
  if (kind == json_type::array) {
    simdjson::ondemand::array arr;
    if (d.Failed(v.get_array().get(arr)) || d.Failed(arr.raw_json().get(raw))) return std::nullopt;
  } else if (kind == json_type::object) {
    simdjson::ondemand::object obj;
    if (d.Failed(v.get_object().get(obj)) || d.Failed(obj.raw_json().get(raw))) return std::nullopt;
  } else {
    raw = v.raw_json_token();
  }
  raw = trimRight(raw);
  while (!raw.empty() && raw.front() == '"') raw.remove_prefix(1);
  while (!raw.empty() && raw.back() == '"') raw.remove_suffix(1);
  return std::string(raw);
}

// Null leaves `out` as it was, as if the member were absent. A value of another kind is reported
// and leaves it alone too.
void ReadText(std::string& out, Value& v, Decoder& d, std::string_view name) {
  json_type kind{};
  if (!Kind(v, d, kind) || kind == json_type::null) return;
  if (kind != json_type::string) return d.Report(WrongKind(kind, "text", name));
  std::string_view raw;
  raw = v.raw_json_token();
  out = Unescape(raw);
}

// Here null has a meaning of its own and clears `out`, while a value of the wrong kind is reported
// and leaves the old content.
void ReadOptionalText(std::optional<std::string>& out, Value& v, Decoder& d, std::string_view name) {
  json_type kind{};
  if (!Kind(v, d, kind)) return;
  if (kind == json_type::null) {
    out.reset();
    return;
  }
  std::string text;
  ReadText(text, v, d, name);
  if (kind == json_type::string) out = std::move(text);
}

void ReadInt(int64_t& out, Value& v, Decoder& d, std::string_view name) {
  json_type kind{};
  if (!Kind(v, d, kind) || kind == json_type::null) return;
  if (kind != json_type::number) return d.Report(WrongKind(kind, "integer", name));
  std::string_view raw;
  raw = v.raw_json_token();
  raw = trimRight(raw);
  int64_t n = 0;
  // Both checks are needed: 12.5 and 1e3 parse up to the "." or "e" and fail on the end pointer,
  // and 9223372036854775808 fails as out of range. `out` changes only when both pass.
  auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), n);
  if (ec != std::errc() || end != raw.data() + raw.size()) {
    return d.Report(tt::Error("json: cannot decode number " + std::string(raw) + " into integer member \"" +
                              std::string(name) + "\""));
  }
  out = n;
}

void ReadTextList(std::vector<std::string>& out, Value& v, Decoder& d, std::string_view name) {
  ReadList<std::string, ReadText>(out, v, d, name);
}

void ReadTextMap(std::map<std::string, std::string>& out, Value& v, Decoder& d, std::string_view name) {
  json_type kind{};
  if (!Kind(v, d, kind) || kind == json_type::null) return;
  if (kind != json_type::object) return d.Report(WrongKind(kind, "map", name));
  simdjson::ondemand::object obj;
  if (d.Failed(v.get_object().get(obj))) return;
  for (auto item : obj) {
    simdjson::ondemand::field field;
    if (d.Failed(std::move(item).get(field))) return;
    // The key is copied out before the value is read, while the parser still stands at this
    // member.
    std::string key = MemberName(field);
    std::string text;
    // A null value leaves `text` empty, so {"a": null} stores "a" with an empty text.
    ReadText(text, field.value(), d, name);
    if (d.Stopped()) return;
    // Adds to what `out` holds; of two equal keys the later one wins.
    out[key] = std::move(text);
  }
}

// Keeps quotes and escapes as written, so the result is still JSON, unlike that of StrippedRaw.
void ReadRaw(std::string& out, Value& v, Decoder& d, std::string_view) {
  json_type kind{};
  if (!Kind(v, d, kind)) return;
  std::string_view raw;
  if (kind == json_type::array) {
    simdjson::ondemand::array arr;
    if (d.Failed(v.get_array().get(arr)) || d.Failed(arr.raw_json().get(raw))) return;
  } else if (kind == json_type::object) {
    simdjson::ondemand::object obj;
    if (d.Failed(v.get_object().get(obj)) || d.Failed(obj.raw_json().get(raw))) return;
  } else {
    raw = v.raw_json_token();
  }
  out = std::string(trimRight(raw));
}

void ReadRawList(std::vector<std::string>& out, Value& v, Decoder& d, std::string_view name) {
  ReadList<std::string, ReadRaw>(out, v, d, name);
}

void ReadSemVer(base::SemVer& out, Value& v, Decoder& d, std::string_view) {
  auto raw = StrippedRaw(v, d);
  if (!raw) return;
  // Set even when the version turns out invalid, so the text stays at hand for the message below.
  out = base::SemVer(base::SemVer::Sanitize(*raw));
  if (!out.IsValid()) d.Report(Invalid("SemVer: '" + out.Text() + "' ", base::ErrInvalidSemVer));
}

void ReadSemVerList(std::vector<base::SemVer>& out, Value& v, Decoder& d, std::string_view name) {
  ReadList<base::SemVer, ReadSemVer>(out, v, d, name);
}

namespace {

// Parser and document live in this call, so `body` must not keep values or views of them. Whatever
// went wrong, the first error recorded in the Decoder becomes the result.
Status decodePadded(simdjson::padded_string_view text, TopLevelBody body, void* ctx) {
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  Decoder d;
  if (!d.Failed(parser.iterate(text).get(doc))) {
    json_type kind{};
    if (!d.Failed(doc.type().get(kind))) {
      if (kind == json_type::object) {
        simdjson::ondemand::object obj;
        if (!d.Failed(doc.get_object().get(obj))) body(ctx, obj, d);
      } else if (kind != json_type::null) {
        d.Report(tt::Error("json: cannot decode " + std::string(kindName(kind)) + " into an object"));
      }
    }
  }
  if (d.First()) return std::unexpected(*d.First());
  return {};
}

}  // namespace

// The view points into `text`, which must stay alive and unchanged while it is in use.
simdjson::padded_string_view PadForDecoding(std::string& text) {
  const std::size_t size = text.size();
  // Written, not just reserved: the library reads these bytes.
  text.append(kDecodePadding, ' ');
  // Shrinking keeps the buffer, so the padding stays allocated behind the end, while callers see
  // `text` at its old length.
  text.resize(size);
  return simdjson::padded_string_view(text.data(), size, size + kDecodePadding);
}

// simdjson refuses invalid UTF-8, so a single bad byte in a description would otherwise fail the
// whole document.
Status DecodeTopLevel(std::string_view json, TopLevelBody body, void* ctx) {
  // Valid text (nearly all) is not copied twice.
  simdjson::padded_string text = base::IsValidUtf8(json) ? simdjson::padded_string(json)
                                                         : simdjson::padded_string(base::RepairUtf8(json));
  return decodePadded(text, body, ctx);
}

// Takes text that is already padded, as PadForDecoding gives it, and decodes it in place; a copy
// is made just for repairs.
Status DecodeTopLevel(simdjson::padded_string_view json, TopLevelBody body, void* ctx) {
  if (base::IsValidUtf8(json)) return decodePadded(json, body, ctx);
  // A named object, because the decoded values point into it until decodePadded returns.
  const simdjson::padded_string repaired(base::RepairUtf8(json));
  return decodePadded(repaired, body, ctx);
}

}  // namespace tt::json
