/*
 * Tests how a selection follows entries across a rescan in which entries are deleted, added or
 * renamed, and which refresh interval is chosen for a listing of a given size.
 */
#include "files_app/rescan.hpp"

#include <gtest/gtest.h>

namespace vemo::app {
namespace {

// Paths are "/f/" plus the name. The record byte fills every byte of the id, so entries made with
// the same byte share a record even under different names.
model::FileEntry entry(const std::string& name, std::optional<std::uint8_t> record = std::nullopt) {
  model::FileEntry e;
  e.name = name;
  e.path = "/f/" + name;
  if (record) {
    model::RecordId id{};
    id.fill(*record);
    e.record_id = id;
  }
  return e;
}

TEST(CarrySelection, FollowsEntriesToTheirNewPlaces) {
  const std::vector<model::FileEntry> before = {entry("a"), entry("b"), entry("c"), entry("d", 7)};
  // "a" was deleted, "0" appeared in front, and the record 7 was renamed to "z".
  const std::vector<model::FileEntry> after = {entry("0"), entry("b"), entry("c"), entry("z", 7)};
  // A selection is the selected indices in selection order plus the cursor. Entry "d" at index 3
  // becomes "z" at index 3 through its record; "a" at index 0 has no match after the rescan and is
  // dropped.
  const struct {
    const char* what;
    SelectionState selection;
    SelectionState carried;
  } cases[] = {
      {"kept in selection order", {{2, 1}, 1}, {{2, 1}, 1}},
      {"renamed record keeps its place in the selection", {{3}, 3}, {{3}, 3}},
      {"deleted cursor entry moves the cursor to the first selected", {{2, 0, 1}, 0}, {{2, 1}, 1}},
      {"cursor on an unselected entry", {{3, 2}, 1}, {{3, 2}, 2}},
      {"nothing left selected", {{0}, 0}, {{}, std::nullopt}},
      {"no selection", {{}, 2}, {{}, std::nullopt}},
  };
  // Each case is checked against the same before and after listings.
  for (const auto& c : cases) EXPECT_EQ(carry_selection(before, c.selection, after), c.carried) << c.what;
}

TEST(RefreshInterval, ByNumberOfEntries) {
  const struct {
    std::size_t entries;
    long long ms;
  } cases[] = {{0, 750}, {511, 750}, {512, 3000}, {4095, 3000}, {4096, 12000}, {19999, 12000}, {20000, 30000}};
  for (const auto& c : cases) EXPECT_EQ(refresh_interval(c.entries).count(), c.ms) << c.entries;
}

}  // namespace
}  // namespace vemo::app
