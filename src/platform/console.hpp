#pragma once
// Reading answers from the console. Every read returns at end of input, so
// the program never blocks on a closed or redirected standard input. Callers
// flush their prompt before reading.

#include <cstddef>
#include <iosfwd>
#include <string>

namespace tt::platform {

// Longest line ReadLine keeps.
inline constexpr std::size_t kMaxLineBytes = 65536;

// One line without its line feed and without one trailing carriage return.
// End of input gives what was read so far ("" when nothing). A line longer
// than kMaxLineBytes (counted without its ending) gives "", and the whole
// line is still consumed so nothing of it is read by a later call.
std::string ReadLine(std::istream& in);

// One word, in the manner of a "scan one word then expect the end of the
// line" read:
// - blanks before the word are skipped; a line feed (or end of input) before
//   any word ends the read with "" and consumes that line feed;
// - the word runs to the next white space character or end of input;
// - then blanks are skipped up to the line feed, which is consumed; if a
//   non-blank character comes first, that one character (one UTF-8 sequence)
//   is consumed too and the rest of the line is left for the next read.
// So "yes please\n" gives "yes" and leaves "lease\n". White space is ASCII
// white space (tab, line feed, vertical tab, form feed, carriage return,
// space) and the Unicode White_Space characters written in UTF-8.
std::string ReadWord(std::istream& in);

// Waits until a line (possibly empty) has been read, or end of input.
void WaitForLine(std::istream& in);

// Lets the console show colour escape sequences (Windows: turns on virtual
// terminal processing once; elsewhere nothing). Failure is ignored: the
// sequences are printed anyway.
void EnableConsoleColour();

}  // namespace tt::platform
