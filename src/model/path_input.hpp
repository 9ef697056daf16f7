#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::model {

// A path as the user reads and types it: the home folder itself as "~", a path inside it as
// "~/" and the rest, any other path unchanged.
std::string tilde_form(const std::filesystem::path& path, const std::optional<std::filesystem::path>& home);

// A typed path: "~" alone is the home folder, "~/…" lies inside it, anything else is taken as
// written ("~docs" is an ordinary name); a relative result lies in `current`.
std::filesystem::path resolve_typed_path(std::string_view typed, const std::filesystem::path& current,
                                         const std::optional<std::filesystem::path>& home);

// One entry offered while a path is typed.
struct PathCompletion {
  std::string name;         // the entry's name, for the list
  std::string replacement;  // its path in the tilde form, with "/" after a folder
  std::filesystem::path path;
  bool is_dir = false;
  bool operator==(const PathCompletion&) const = default;
};

inline constexpr std::size_t max_path_completions = 60;

// The entries of the folder the typed text points into whose names begin with its last part
// (case-insensitively): hidden names only when that part begins with "."; folders first, then
// by lower-cased name; at most 60. A folder that cannot be listed offers nothing.
std::vector<PathCompletion> complete_path(std::string_view typed, const std::filesystem::path& current,
                                          const std::optional<std::filesystem::path>& home);

}  // namespace vemo::model
