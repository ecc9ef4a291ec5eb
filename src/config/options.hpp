#pragma once
// The command-line option table and its parser. GNU rules:
//   --name=value, --name value     value options (the next word is taken even
//                                  when it starts with "-": "--mod-path --list")
//   -m value, -mvalue, -m=value    short value options
//   --flag, --flag=false, -b, -by  flags, with an optional "=value" and joined
//                                  short flags; "--flag false" leaves "false"
//                                  as a stray word
//   -h, --help                     help, wherever an option may appear
// Stray words and a lone "-" are ignored; "--" ends the options.

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/settings.hpp"
#include "base/error.hpp"

namespace tt::config {

// Where an option's value goes. A list option is split at "," into pieces
// that are trimmed of white space; empty pieces are dropped, the rest added
// (to a set, or in order to a vector, where a value without a piece is an
// error).
using OptionTarget = std::variant<bool Settings::*, std::string Settings::*, std::set<std::string> Settings::*,
                                  std::vector<std::string> Settings::*>;

struct Option {
  std::string_view Long;
  char Short;  // 0: long form only
  OptionTarget Target;
  std::string_view Help;
};

// Every option, in the order they are registered.
std::span<const Option> Options();

enum class ParseOutcome {
  Parsed,         // every word read; `settings` holds the values given
  HelpRequested,  // "-h" or "--help" was met; later words were not read
};

// Reads the words after the program name into `settings`, whose fields hold
// the defaults on entry. Fails on an unknown option, a value option without
// a value, or a flag given a value other than 1, t, T, TRUE, true, True, 0,
// f, F, FALSE, false, False; `settings` is then partly filled.
Result<ParseOutcome> ParseOptions(std::span<const std::string> words, Settings& settings);

// The help listing: "Usage of <program>:" and one line per option sorted by
// long name, each with its short form, value kind, help text and, when it is
// not the zero value, the default taken from `defaults`.
std::string HelpText(std::string_view program, const Settings& defaults);

// A value of a list option split the way ParseOptions adds it.
std::vector<std::string> SplitList(std::string_view value);

}  // namespace tt::config
