#pragma once
// Decoding JSON objects into records with one set of rules, written once as
// a small table per record (member name, field, reader):
//
// - a member matches a field by exact name, else by ASCII case-insensitive
//   name (non-ASCII letters must match exactly); unmatched members are skipped;
// - members are applied in document order, so a repeated member's later value
//   wins, except that maps merge (a key in both takes the later value);
// - null leaves text, number, list, map and record fields unchanged; readers
//   built on the raw value text (versions, enumerations, booleans) get the
//   text "null";
// - a wrong JSON kind, or an error from a reader, is recorded and decoding
//   goes on; the first such error is the one reported.
//
// Input must already have passed ValidateJSON / JWCCToJSON (jwcc.hpp), which
// give syntax errors with line and column. Bytes that are not UTF-8 are
// replaced with U+FFFD before decoding.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "base/ascii.hpp"
#include "base/semver.hpp"
#include "base/error.hpp"

namespace tt::json {

using Value = simdjson::ondemand::value;

// Carries the first decode error and whether decoding must stop (a fault
// reported by the JSON library itself).
class Decoder {
 public:
  void Report(tt::Error err) {
    if (!first_) first_ = std::move(err);
  }
  void Stop(tt::Error err) {
    Report(std::move(err));
    stopped_ = true;
  }
  // Reports `code` and stops when it is an error; true when it is.
  bool Failed(simdjson::error_code code);
  bool Stopped() const { return stopped_; }
  const std::optional<tt::Error>& First() const { return first_; }

 private:
  std::optional<tt::Error> first_;
  bool stopped_ = false;
};

// `name` is the member name as written in the document, for error texts.
template <class Rec>
using Reader = void (*)(Rec&, Value&, Decoder&, std::string_view name);

template <class Rec>
struct Member {
  std::string_view Name;
  Reader<Rec> Read;
};

// --- readers for one field --------------------------------------------------

void ReadText(std::string& out, Value& v, Decoder& d, std::string_view name);
void ReadOptionalText(std::optional<std::string>& out, Value& v, Decoder& d, std::string_view name);  // null: none
void ReadInt(int64_t& out, Value& v, Decoder& d, std::string_view name);  // fraction or out of range: error
void ReadTextList(std::vector<std::string>& out, Value& v, Decoder& d, std::string_view name);
void ReadTextMap(std::map<std::string, std::string>& out, Value& v, Decoder& d, std::string_view name);
void ReadRaw(std::string& out, Value& v, Decoder& d, std::string_view name);  // any JSON value, as written
void ReadRawList(std::vector<std::string>& out, Value& v, Decoder& d, std::string_view name);
void ReadSemVer(base::SemVer& out, Value& v, Decoder& d, std::string_view name);
void ReadSemVerList(std::vector<base::SemVer>& out, Value& v, Decoder& d, std::string_view name);

// The value's JSON text with every leading and trailing '"' removed; "null"
// for null. Escapes are left as written. nullopt after a library fault.
std::optional<std::string> StrippedRaw(Value& v, Decoder& d);

// The text of a JSON string's raw token (quotes included) with escapes
// resolved; a lone surrogate escape becomes U+FFFD.
std::string Unescape(std::string_view quoted);

// "json: cannot decode <kind> into <what> member \"<name>\"".
tt::Error WrongKind(simdjson::ondemand::json_type kind, std::string_view what, std::string_view name);

// Binds a reader to a field: Field<&Manifest::Name, ReadText>.
template <class R, class T>
R RecordOf(T R::*);
template <auto F>
using RecordOfField = decltype(RecordOf(F));

template <auto F, auto Read>
void Field(RecordOfField<F>& rec, Value& v, Decoder& d, std::string_view name) {
  Read(rec.*F, v, d, name);
}

// --- records ----------------------------------------------------------------

// Key text of an object member, escapes resolved.
std::string MemberName(simdjson::ondemand::field& field);

template <class Rec>
void DecodeObject(simdjson::ondemand::object obj, std::span<const Member<Rec>> table, Rec& rec, Decoder& d) {
  for (auto item : obj) {
    simdjson::ondemand::field field;
    if (d.Failed(std::move(item).get(field))) return;
    std::string name = MemberName(field);
    const Member<Rec>* hit = nullptr;
    for (const auto& m : table) {
      if (m.Name == name) {
        hit = &m;
        break;
      }
    }
    if (hit == nullptr) {
      for (const auto& m : table) {
        if (base::EqualsFolded(m.Name, name)) {
          hit = &m;
          break;
        }
      }
    }
    if (hit != nullptr) hit->Read(rec, field.value(), d, name);
    if (d.Stopped()) return;
  }
}

// A record-valued member: decoded over the record already there, so a
// repeated member adds to it. Null leaves it unchanged.
template <class Rec, const auto& Table>
void ReadRecord(Rec& out, Value& v, Decoder& d, std::string_view name) {
  simdjson::ondemand::json_type kind{};
  if (d.Failed(v.type().get(kind))) return;
  if (kind == simdjson::ondemand::json_type::null) return;
  if (kind != simdjson::ondemand::json_type::object) return d.Report(WrongKind(kind, "object", name));
  simdjson::ondemand::object obj;
  if (d.Failed(v.get_object().get(obj))) return;
  DecodeObject<Rec>(obj, std::span<const Member<Rec>>(Table), out, d);
}

// A JSON list read element by element with ReadElem; null leaves `out` as
// it is, another kind is a wrong-kind error.
template <class T, auto ReadElem>
void ReadList(std::vector<T>& out, Value& v, Decoder& d, std::string_view name) {
  using simdjson::ondemand::json_type;
  json_type kind{};
  if (d.Failed(v.type().get(kind))) return;
  if (kind == json_type::null) return;
  if (kind != json_type::array) return d.Report(WrongKind(kind, "list", name));
  simdjson::ondemand::array arr;
  if (d.Failed(v.get_array().get(arr))) return;
  out.clear();
  for (auto item : arr) {
    Value elem;
    if (d.Failed(std::move(item).get(elem))) return;
    ReadElem(out.emplace_back(), elem, d, name);
    if (d.Stopped()) return;
  }
}

// A list of records; a null element is an empty record.
template <class Rec, const auto& Table>
void ReadRecordList(std::vector<Rec>& out, Value& v, Decoder& d, std::string_view name) {
  ReadList<Rec, ReadRecord<Rec, Table>>(out, v, d, name);
}

// Decodes a whole document (a JSON object, or null for nothing) into `rec`.
// Gives the first error; `rec` keeps every member that did decode. The text
// is copied once, with the padding the JSON library reads past its end.
template <class Rec>
Status DecodeDocument(std::string_view json, std::span<const Member<Rec>> table, Rec& rec);

// The same on text already padded (PadForDecoding), read where it lies: a
// document of megabytes is not copied unless it must be repaired.
template <class Rec>
Status DecodeDocument(simdjson::padded_string_view json, std::span<const Member<Rec>> table, Rec& rec);

// The bytes the JSON library may read past the end of a document.
inline constexpr std::size_t kDecodePadding = simdjson::SIMDJSON_PADDING;

// Makes room for that padding behind `text` and gives the view to decode.
// Reallocates only when the capacity is short: reserve size() +
// kDecodePadding up front to avoid that. `text` keeps its size and bytes.
simdjson::padded_string_view PadForDecoding(std::string& text);

// The part of DecodeDocument that is not a template: parses and hands the
// top-level object to `body` (not called for null).
using TopLevelBody = void (*)(void*, simdjson::ondemand::object, Decoder&);
Status DecodeTopLevel(std::string_view json, TopLevelBody body, void* ctx);
Status DecodeTopLevel(simdjson::padded_string_view json, TopLevelBody body, void* ctx);

template <class Rec, class Text>
Status DecodeDocumentIn(Text json, std::span<const Member<Rec>> table, Rec& rec) {
  struct Ctx {
    std::span<const Member<Rec>> table;
    Rec* rec;
  } ctx{table, &rec};
  return DecodeTopLevel(
      json,
      [](void* p, simdjson::ondemand::object obj, Decoder& d) {
        auto* c = static_cast<Ctx*>(p);
        DecodeObject<Rec>(obj, c->table, *c->rec, d);
      },
      &ctx);
}

template <class Rec>
Status DecodeDocument(std::string_view json, std::span<const Member<Rec>> table, Rec& rec) {
  return DecodeDocumentIn<Rec>(json, table, rec);
}

template <class Rec>
Status DecodeDocument(simdjson::padded_string_view json, std::span<const Member<Rec>> table, Rec& rec) {
  return DecodeDocumentIn<Rec>(json, table, rec);
}

}  // namespace tt::json
