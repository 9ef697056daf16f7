/*
 * Table-driven test of SelectionModel. Each row applies a list of operations to a fresh model and
 * checks is_consistent after every step. It then compares the selected indices in order, the
 * anchor, the cursor, and is_selected for indices 0 to 9. A second test makes range selections
 * over 200,000 items and checks the count.
 */
#include "platform/ui/selection_model.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace vemo_ui {
namespace {

using Op = std::function<void(SelectionModel&)>;
using Indices = std::vector<std::size_t>;
constexpr auto none = std::nullopt;

struct Row {
  std::string name;
  std::vector<Op> steps;
  Indices selected;
  std::optional<std::size_t> anchor;
  std::optional<std::size_t> cursor;
};

// click wraps apply_click with the toggle and range flags; move wraps move_to with Extend.
Op click(std::size_t i, bool toggle = false, bool range = false) {
  return [=](SelectionModel& s) { s.apply_click(i, {.toggle = toggle, .range = range}); };
}
Op move(std::size_t i, bool extend = false) {
  return [=](SelectionModel& s) { s.move_to(i, extend ? SelectionModel::Extend::Yes : SelectionModel::Extend::No); };
}

// One row per line of the state table above SelectionModel, plus the combinations that
// views run into.
TEST(SelectionModel, FollowsItsStateTable) {
  // Selections are listed in the order the model keeps them: a range walks from the anchor to the
  // target, so anchor 6 and a range to 3 give 6, 5, 4, 3. A toggle moves the anchor and cursor
  // even when it removes the index. truncate keeps an anchor below the limit but drops a cursor
  // past it.
  const Row rows[] = {
      {"plain click", {click(4)}, {4}, 4, 4},
      {"plain click replaces", {click(1), click(2, true), click(7)}, {7}, 7, 7},
      {"toggle adds in order", {click(5), click(2, true), click(9, true)}, {5, 2, 9}, 9, 9},
      {"toggle removes", {click(5), click(2, true), click(5, true)}, {2}, 5, 5},
      {"range walks from the anchor", {click(6), click(3, false, true)}, {6, 5, 4, 3}, 6, 3},
      {"range downwards", {click(2), click(4, false, true)}, {2, 3, 4}, 2, 4},
      {"range keeps the anchor", {click(2), click(4, false, true), click(0, false, true)}, {2, 1, 0}, 2, 0},
      {"range without anchor is a click", {click(3, false, true)}, {3}, 3, 3},
      {"range+toggle adds to the selection",
       {click(8), click(1, true), click(3, true, true)}, {8, 1, 2, 3}, 1, 3},
      {"range+toggle without anchor toggles", {[](SelectionModel& s) { s.clear(); }, click(3, true, true)}, {3}, 3, 3},
      {"select_only", {click(1), click(3, true), [](SelectionModel& s) { s.select_only(6); }}, {6}, 6, 6},
      {"toggle", {[](SelectionModel& s) { s.toggle(2); s.toggle(4); s.toggle(2); }}, {4}, 2, 2},
      {"select_all keeps anchor and cursor", {click(2), [](SelectionModel& s) { s.select_all(4); }}, {0, 1, 2, 3}, 2, 2},
      {"select_all of nothing", {[](SelectionModel& s) { s.select_all(0); }}, {}, none, none},
      {"clear drops the cursor", {click(2), click(5, false, true), [](SelectionModel& s) { s.clear(); }}, {}, none, none},
      {"move_to selects only", {click(1), click(2, true), move(7)}, {7}, 7, 7},
      {"move_to extends from the anchor", {click(3), move(4, true), move(6, true)}, {3, 4, 5, 6}, 3, 6},
      {"move_to extends back over the anchor", {click(3), move(5, true), move(1, true)}, {3, 2, 1}, 3, 1},
      {"move_to extend without anchor starts at the target", {move(4, true)}, {4}, 4, 4},
      {"truncate drops indices past the end", {click(1), click(6, false, true), [](SelectionModel& s) { s.truncate(4); }},
       {1, 2, 3}, 1, none},
  };
  for (const Row& row : rows) {
    SelectionModel s;
    for (const Op& step : row.steps) {
      step(s);
      // ASSERT leaves the whole test at the first inconsistent state and names the row.
      ASSERT_TRUE(s.is_consistent()) << row.name;
    }
    EXPECT_EQ(s.selected(), row.selected) << row.name;
    EXPECT_EQ(s.anchor(), row.anchor) << row.name;
    EXPECT_EQ(s.cursor(), row.cursor) << row.name;
    // Indices 0 to 9 cover every index the rows use, so is_selected must agree with selected()
    // throughout.
    for (std::size_t i = 0; i < 10; ++i)
      EXPECT_EQ(s.is_selected(i), std::find(row.selected.begin(), row.selected.end(), i) != row.selected.end())
          << row.name << " index " << i;
  }
}

TEST(SelectionModel, LargeRangesStayLinear) {
  SelectionModel s;
  s.apply_click(0);
  // The anchor stays at 0, so the range selects 0 to 199,999, which is 200,000 items.
  s.apply_click(199'999, {.range = true});
  EXPECT_EQ(s.count(), 200'000u);
  // A toggled range from anchor 0 to 100,000 only adds items that are already selected, so the
  // count is unchanged.
  s.apply_click(100'000, {.toggle = true, .range = true});
  EXPECT_EQ(s.count(), 200'000u);
  EXPECT_TRUE(s.is_consistent());
}

}  // namespace
}  // namespace vemo_ui
