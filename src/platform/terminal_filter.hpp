#pragma once
// Standard output as the terminal should see it. Names and texts from mod
// authors and the mod database are printed amid our own lines; a control
// character in one of them could clear the screen, retitle the window,
// reorder the line or fake a line of the dialogue ("OK"). Everything written
// through the filter has them replaced; the program's own colours go around
// it (WriteRaw), and the texts from outside are given as OneLine.
//
//   platform::TerminalFilter safe(std::cout.rdbuf());
//   std::cout.rdbuf(&safe);
//   ... std::cout << name; platform::WriteRaw(std::cout, "\x1b[0m"); ...
//   std::cout.flush(); std::cout.rdbuf(safe.Target());

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace tt::platform {

// `text` with every C0 control character other than tab and line feed, DEL,
// every C1 character (U+0080-U+009F, NEL included), the line and paragraph
// separators (U+2028, U+2029), the bidirectional controls (U+061C, U+200E,
// U+200F, U+202A-U+202E, U+2066-U+2069) and every byte that is not part of
// well-formed UTF-8 replaced by U+FFFD. Text without them stays as it is.
std::string TerminalSafe(std::string_view text);

// A text from outside (a manifest, a mod page, a file name, an error that
// quotes one) as it is printed within a line of ours: TerminalSafe, and its
// line feeds replaced by U+FFFD too, so that it can't begin a line of its own.
// The filter can't tell such a line feed from ours; the modes print every
// such text through this.
std::string OneLine(std::string_view text);

// The same for a text whose line breaks are real (a mod's description): each
// line break (LF, CR, CR LF, NEL, U+2028, U+2029) becomes a line feed and
// `indent`, so its lines stay inside the field.
std::string IndentedLines(std::string_view text, std::string_view indent);

// A streambuf that passes TerminalSafe text on to `target`. A character split
// across two writes is held until it is whole.
class TerminalFilter : public std::streambuf {
 public:
  explicit TerminalFilter(std::streambuf* target) : target_(target) {}
  ~TerminalFilter() override;
  TerminalFilter(const TerminalFilter&) = delete;
  TerminalFilter& operator=(const TerminalFilter&) = delete;

  std::streambuf* Target() const { return target_; }
  // Bytes of our own (escape sequences), passed on unchanged.
  void Raw(std::string_view bytes);

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  void put(std::string_view bytes, bool final);

  std::streambuf* target_;
  std::string held_;  // the start of a character whose end is still to come
};

// Writes our own `bytes` to `out`: around the filter when `out` writes
// through one, else as they are.
void WriteRaw(std::ostream& out, std::string_view bytes);

}  // namespace tt::platform
