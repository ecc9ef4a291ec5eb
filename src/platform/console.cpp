#include "platform/console.hpp"

#include <istream>
#include <mutex>
#include <string>

#include "base/utf8.hpp"

#ifdef _WIN32
#include <windows.h>
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#endif

namespace tt::platform {
namespace {

constexpr int kEof = std::char_traits<char>::eof();

// One character: its code point and the bytes it was read from. A byte that
// isn't UTF-8 is read as U+FFFD, which is never white space.
struct Rune {
  char32_t code = 0;
  std::string bytes;
  bool eof = false;
};

Rune readRune(std::istream& in) {
  Rune r;
  int c = in.get();
  if (c == kEof) {
    r.eof = true;
    return r;
  }
  std::string seq(1, static_cast<char>(c));
  const std::size_t want = base::Utf8LengthFromLead(static_cast<unsigned char>(c));
  // A byte is taken only while the bytes so far can still begin a character
  // (checked by completing them with continuation bytes), so a byte that
  // doesn't fit is left for the next character.
  while (seq.size() < want) {
    int next = in.peek();
    if (next == kEof) break;
    std::string probe = seq + static_cast<char>(next);
    probe.append(want - probe.size(), '\x80');
    if (base::DecodeUtf8(probe, 0).Length == 0) break;
    seq += static_cast<char>(in.get());
  }
  const base::Utf8Rune ch = base::DecodeUtf8(seq, 0);
  if (ch.Length != 0 && ch.Length == seq.size()) {
    r.code = ch.Code;
    r.bytes = std::move(seq);
  } else {
    r.code = base::kReplacementChar;
    for (std::size_t k = 0; k < seq.size(); ++k) r.bytes += base::kReplacementUtf8;
  }
  return r;
}

}  // namespace

std::string ReadLine(std::istream& in) {
  std::string line;
  bool tooLong = false;
  for (int c = in.get(); c != kEof && c != '\n'; c = in.get()) {
    if (tooLong) continue;
    line += static_cast<char>(c);
    // One byte of slack for a carriage return that is not part of the line.
    if (line.size() > kMaxLineBytes + 1) tooLong = true;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (tooLong || line.size() > kMaxLineBytes) return "";
  return line;
}

std::string ReadWord(std::istream& in) {
  std::string word;
  Rune r = readRune(in);
  while (!r.eof && r.code != '\n' && base::IsUnicodeSpace(r.code)) r = readRune(in);
  if (r.eof || r.code == '\n') return word;
  while (!r.eof && !base::IsUnicodeSpace(r.code)) {
    word += r.bytes;
    r = readRune(in);
  }
  // The character that ended the word (if any) is already consumed, as is
  // every blank after it up to and including the line feed or the first
  // other character.
  while (!r.eof && r.code != '\n' && base::IsUnicodeSpace(r.code)) r = readRune(in);
  return word;
}

void WaitForLine(std::istream& in) {
  for (int c = in.get(); c != kEof && c != '\n'; c = in.get()) {
  }
}

void EnableConsoleColour() {
#ifdef _WIN32
  static std::once_flag once;
  std::call_once(once, [] {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr) return;
    DWORD mode = 0;
    if (!GetConsoleMode(out, &mode)) return;
    SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  });
#endif
}

}  // namespace tt::platform
