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

// One character: its code point and the bytes it was read from. A broken
// UTF-8 sequence yields its bytes with a code point that is not white space.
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
  auto lead = static_cast<unsigned char>(c);
  r.bytes += static_cast<char>(c);
  int more = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  r.code = more == 3 ? lead & 0x07 : more == 2 ? lead & 0x0F : more == 1 ? lead & 0x1F : lead;
  for (; more > 0; --more) {
    int next = in.peek();
    if (next == kEof || (static_cast<unsigned char>(next) & 0xC0) != 0x80) {
      r.code = 0xFFFD;
      return r;
    }
    r.bytes += static_cast<char>(in.get());
    r.code = (r.code << 6) | (static_cast<unsigned char>(next) & 0x3F);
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
