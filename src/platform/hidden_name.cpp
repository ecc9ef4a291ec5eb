#include "platform/hidden_name.hpp"

#include <random>

namespace tt::platform {

std::string HiddenPrefix(std::string_view name, std::string_view tag) {
  // Room for ".", "." + tag + "-" and the suffix within 255 bytes.
  const std::size_t room = tag.size() + 9 < 255 ? 255 - 9 - tag.size() : 0;
  std::string stem(name);
  if (stem.size() > room) {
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

}  // namespace tt::platform
