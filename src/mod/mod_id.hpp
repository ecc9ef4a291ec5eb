#pragma once
// Mod ids name the same mod whatever the ASCII letter case (the mod database
// and the game match them so).

#include <string_view>

namespace tt::mod {

bool SameModID(std::string_view a, std::string_view b);

}  // namespace tt::mod
