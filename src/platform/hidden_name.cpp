/*
 * Builds and recognises hidden names: a dot, the stem, a dot, the tag, a dash and six random
 * characters. HiddenPrefix and RandomSuffix are joined to make one; both checks measure from the
 * end of the name, since a stem may itself hold dots and dashes.
 */
#include "platform/hidden_name.hpp"

#include <algorithm>
#include <random>

namespace tt::platform {

std::string HiddenPrefix(std::string_view name, std::string_view tag) {
  // Room for the two dots, "-" and the six-character suffix.
  const std::size_t room = tag.size() + 9 < 255 ? 255 - 9 - tag.size() : 0;
  std::string stem(name);
  if (stem.size() > room) {
    // stem[cut] is the first byte dropped. While it is a UTF-8 continuation byte (10xxxxxx),
    // cutting there would split a character, so the cut moves back to that character's start.
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  return "." + stem + "." + std::string(tag) + "-";
}

std::string RandomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 gen{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, 35);
  std::string suffix(6, 'x');
  for (char& c : suffix) c = kChars[pick(gen)];
  return suffix;
}

std::optional<std::string_view> WorkingNameTag(std::string_view name) {
  constexpr std::size_t kSuffix = 6;
  if (name.size() < 2 || name[0] != '.') return std::nullopt;
  for (std::string_view tag : kWorkingTags) {
    // ".<stem>.<tag>-" and the suffix, with a stem of at least one byte.
    if (name.size() < tag.size() + kSuffix + 4) continue;
    // Index of the dot before the tag: for ".a.tmp-abc123" it is 13 - 6 - 3 - 2 = 2.
    const std::size_t at = name.size() - kSuffix - tag.size() - 2;
    if (name[at] != '.' || name.substr(at + 1, tag.size()) != tag || name[at + 1 + tag.size()] != '-') continue;
    const bool suffix = std::ranges::all_of(name.substr(name.size() - kSuffix), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    if (suffix) return tag;
  }
  return std::nullopt;
}

bool IsTemporaryFileName(std::string_view name, std::string_view tag) {
  const std::string marker = "." + std::string(tag) + "-";
  const std::size_t at = name.rfind(marker);
  // at > 1 demands a stem of at least one byte. Unlike in WorkingNameTag, the last six characters
  // may be anything.
  return name.size() > 1 && name[0] == '.' && at != std::string_view::npos && at > 1 &&
         name.size() - at == marker.size() + 6;
}

}  // namespace tt::platform
