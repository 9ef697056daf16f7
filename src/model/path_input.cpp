/*
 * Converts between paths and the text a user types in a location field. tilde_form shortens paths
 * under home, resolve_typed_path expands typed text into a folder path, and complete_path offers
 * matches in the folder the text points into. Both resolving functions share resolved_text.
 * complete_path lists the folder without reading collaboration records.
 */
#include "model/path_input.hpp"

#include <algorithm>

#include "model/listing.hpp"
#include "model/sorting.hpp"
#include "model/workspace_roots.hpp"

namespace vemo::model {

namespace fs = std::filesystem;

std::string tilde_form(const fs::path& path, const std::optional<fs::path>& home) {
  // An absent or empty home leaves every path unchanged.
  if (home && !home->empty() && starts_with_components(path, *home)) {
    if (same_components(path, *home)) return "~";
    const fs::path rest = path.lexically_relative(*home);
    // For example, home /home/u and path /home/u/Pictures give "~/Pictures"; an empty or "." rest
    // falls through to the plain path.
    if (!rest.empty() && rest.native() != ".") return "~/" + rest.native();
  }
  return path.native();
}

namespace {

// The typed text as an absolute path, written as typed: a final "/" stays.
std::string resolved_text(std::string_view typed, const fs::path& current, const std::optional<fs::path>& home) {
  fs::path resolved;
  if (home && typed == "~") resolved = *home;
  else if (home && typed.starts_with("~/")) resolved = *home / fs::path(std::string(typed.substr(2)));
  else resolved = fs::path(std::string(typed));
  // A relative result is joined to current, so "docs" typed in /tmp becomes /tmp/docs.
  if (resolved.is_relative()) resolved = current / resolved;
  return resolved.native();
}

}  // namespace

fs::path resolve_typed_path(std::string_view typed, const fs::path& current, const std::optional<fs::path>& home) {
  // A chosen folder completion ends in "/": the folder is the same without it.
  std::string text = resolved_text(typed, current, home);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // The loop keeps a lone "/", so the root stays itself; "~/Pictures/" gives the home folder's
  // Pictures.
  return text;
}

std::vector<PathCompletion> complete_path(std::string_view typed, const fs::path& current,
                                          const std::optional<fs::path>& home) {
  // A text ending in "/" ("~/", "Pictures/") lists that folder; "" and "~" resolve to a folder
  // without the final separator, and list that folder too.
  std::string text = resolved_text(typed, current, home);
  // This makes "" list the current folder and "~" list home, each with an empty prefix.
  if ((typed.empty() || typed == "~") && !text.ends_with('/')) text += '/';
  const auto slash = text.rfind('/');
  if (slash == std::string::npos) return {};
  const fs::path folder = text.substr(0, slash + 1);
  // The text after the last slash is the prefix, folded so matching ignores case. For example,
  // "~/Pic" lists home and keeps names that start with "pic".
  const std::string prefix = fold_lower(text.substr(slash + 1));
  auto listed = list_directory(folder, ReadProjections::No);
  if (!listed) return {};
  struct Candidate {
    std::string folded;
    FileEntry entry;
  };
  std::vector<Candidate> kept;
  for (auto& entry : *listed) {
    // Hidden names are offered only when the typed part itself begins with ".".
    if (entry.name.starts_with('.') && !prefix.starts_with('.')) continue;
    std::string folded = fold_lower(entry.name);
    if (!folded.starts_with(prefix)) continue;
    kept.push_back({std::move(folded), std::move(entry)});
  }
  // Sorting happens before the cut, so the 60 kept entries are the first 60 in the order of
  // folders first, then folded name.
  std::sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) {
    if (a.entry.is_dir != b.entry.is_dir) return a.entry.is_dir;
    return a.folded < b.folded;
  });
  if (kept.size() > max_path_completions) kept.resize(max_path_completions);
  std::vector<PathCompletion> out;
  out.reserve(kept.size());
  for (auto& c : kept) {
    const fs::path path = c.entry.path.fs();
    std::string replacement = tilde_form(path, home);
    if (c.entry.is_dir) replacement += '/';
    out.push_back({c.entry.name, std::move(replacement), path, c.entry.is_dir});
  }
  return out;
}

}  // namespace vemo::model
