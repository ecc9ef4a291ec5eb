#include "mod/name_collision.hpp"

#include <filesystem>
#include <optional>
#include <system_error>

#include "mod/mod_id.hpp"
#include "mod/read_mod.hpp"
#include "platform/paths.hpp"

namespace tt::mod {

Status CheckNameFree(const std::string& target, std::string_view storedName, std::string_view expectedModID) {
  std::error_code ec;
  const auto st = std::filesystem::symlink_status(platform::ToPath(target), ec);
  if (st.type() == std::filesystem::file_type::not_found) return {};
  // Whatever can't be shown to be this mod is kept: it may be another mod,
  // or a file the user put there.
  if (!ec) {
    const std::optional<Manifest> there = ReadModAt(target);
    if (there && !there->Error && SameModID(there->ModID, expectedModID)) return {};
  }
  return Fail("Download: " + std::string(storedName) + " would replace another mod's file");
}

}  // namespace tt::mod
