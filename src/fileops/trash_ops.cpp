/*
 * Finds what a Move to Trash added so it can be undone: the Trash folder is listed before and
 * after the move, the two listings are compared, and the trashed items whose files are among the
 * new paths are picked out. A missing listing or a count that does not match yields nothing.
 */
#include "fileops/trash_ops.hpp"

#include <algorithm>
#include <cerrno>
#include <set>

#include "platform/os/directory.hpp"

namespace vemo::fileops {
namespace fs = std::filesystem;

std::optional<std::vector<fs::path>> trash_snapshot(const std::optional<fs::path>& location) {
  if (!location) return std::nullopt;
  auto reader = os::DirectoryReader::open(*location);
  // A Trash never used yet is empty, so that the first Move to Trash can be undone too.
  if (!reader) return reader.error() == ENOENT ? std::optional(std::vector<fs::path>{}) : std::nullopt;
  std::vector<fs::path> paths;
  while (auto name = reader->next()) paths.push_back(*location / std::string(*name));
  return paths;
}

std::optional<std::vector<fs::path>> undo_record_from(const std::optional<std::vector<fs::path>>& before,
                                                      const std::optional<std::vector<fs::path>>& after,
                                                      std::size_t moved) {
  if (!before || !after) return std::nullopt;
  // A set gives each lookup a logarithmic cost; order and duplicates in `before` do not matter.
  const std::set<fs::path> old(before->begin(), before->end());
  std::vector<fs::path> added;
  for (const fs::path& path : *after)
    if (!old.contains(path)) added.push_back(path);
  // Before {a, b}, after {a, b, c}: with `moved` 1 the record is {c}; with `moved` 2 it is
  // nothing.
  if (added.size() != moved) return std::nullopt;
  return added;
}

std::vector<trash::TrashedItem> items_at(const std::vector<trash::TrashedItem>& items,
                                         const std::vector<fs::path>& paths) {
  const std::set<std::string> wanted = [&] {
    std::set<std::string> set;
    for (const fs::path& path : paths) set.insert(path.native());
    return set;
  }();
  std::vector<trash::TrashedItem> chosen;
  // Keeps the order of `items`, not of `paths`, and compares native strings byte for byte.
  for (const auto& item : items)
    if (wanted.contains(item.file.native())) chosen.push_back(item);
  return chosen;
}

}  // namespace vemo::fileops
