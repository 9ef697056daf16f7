#pragma once

#include <filesystem>
#include <optional>

namespace vemo_ui::sysdirs {

// A home folder that replaces the real one for the whole process (used by prepared
// scenarios and tests). Nothing by default.
std::optional<std::filesystem::path> user_home_override();
void set_user_home_override(std::optional<std::filesystem::path> home);

// The override when set, else $HOME when it is set and not empty, else the user database;
// nothing when none of them knows a home folder.
std::optional<std::filesystem::path> home_dir();

}  // namespace vemo_ui::sysdirs
