/*
 * Builds the text of a progress line and the byte strings that draw, replace or erase it, keeping
 * no state and writing nothing itself. A caller makes the text with DownloadLine or CountLine,
 * cuts it with FitLine and passes the result to RedrawLine. FitLine leaves one byte per column, so
 * the size of its result can serve as the width that RedrawLine and EraseLine need.
 */
#include "platform/progress_line.hpp"

#include <cmath>
#include <cstdio>

namespace tt::platform {

namespace {

std::string amount(double bytes) {
  static constexpr const char* kUnits[] = {"B", "kB", "MB", "GB", "TB"};
  int unit = 0;
  // 12345678 is divided twice and prints as "12.3 MB"; the bound keeps larger amounts in TB.
  while (bytes >= 1000.0 && unit < 4) {
    bytes /= 1000.0;
    ++unit;
  }
  char buf[32];
  if (unit == 0) {
    std::snprintf(buf, sizeof buf, "%.0f B", bytes);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f %s", bytes, kUnits[unit]);
  }
  return buf;
}

std::string duration(double seconds) {
  // Rounded before the units are split, so 59.6 gives "1 min 0 s" and not "60 s".
  const long s = std::lround(seconds);
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
}

}  // namespace

std::string DownloadLine(std::string_view name, uint64_t bytes, std::optional<uint64_t> total, double seconds) {
  std::string line(name);
  line += " " + amount(static_cast<double>(bytes));
  if (total) line += " / " + amount(static_cast<double>(*total));
  // Either zero would lead to a division by zero below, in the rate or in the time left.
  if (seconds <= 0.0 || bytes == 0) return line;
  const double rate = static_cast<double>(bytes) / seconds;
  line += ", " + amount(rate) + "/s";
  // The comparison also keeps the unsigned subtraction from wrapping when more arrived than
  // announced.
  if (total && *total > bytes) line += ", " + duration(static_cast<double>(*total - bytes) / rate) + " left";
  return line;
}

std::string CountLine(std::string_view what, std::size_t done, std::size_t total) {
  return std::string(what) + " " + std::to_string(done) + "/" + std::to_string(total);
}

std::string FitLine(std::string_view text, std::size_t room) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && out.size() < room; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else if ((c & 0xC0) != 0x80) {
      out += '?';  // a control byte, or the lead byte of a UTF-8 character
    }
  }
  return out;
}

std::string RedrawLine(std::size_t drawn, std::string_view text) {
  std::string out(drawn, '\b');
  out += text;
  if (text.size() < drawn) {
    // With 10 columns drawn and a text of 7, three blanks cover the old tail and three backspaces
    // return to the text's end.
    const std::size_t pad = drawn - text.size();
    out += std::string(pad, ' ') + std::string(pad, '\b');
  }
  return out;
}

std::string EraseLine(std::size_t drawn) {
  return std::string(drawn, '\b') + std::string(drawn, ' ') + std::string(drawn, '\b');
}

}  // namespace tt::platform
