#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace vemo_ui {

// Which modifier a click carries: Primary toggles, Shift extends a range from the anchor.
struct ClickModifiers {
  bool toggle = false;
  bool range = false;
};

// The selection of a list of n items: selected indices in the order they were selected, a
// cursor (the keyboard position) and an anchor (where a Shift range starts).
//
// State table (S = selected list, A = anchor, C = cursor, i = the index acted on):
//
//   operation                  | S afterwards                                   | A      | C
//   ---------------------------+------------------------------------------------+--------+------
//   apply_click(i)             | [i]                                            | i      | i
//   apply_click(i, toggle)     | S without i if i in S, else S + [i]            | i      | i
//   apply_click(i, range)      | A, A±1, …, i  (walking from A to i);           | A      | i
//                              |   without A: as apply_click(i)                 | (i)    |
//   apply_click(i, range+tog.) | S + those of A…i not yet in S; without A:      | A      | i
//                              |   as apply_click(i, toggle)                    | (i)    |
//   select_only(i)             | [i]                                            | i      | i
//   toggle(i)                  | as apply_click(i, toggle)                      | i      | i
//   select_all(n)              | [0, 1, …, n−1]                                 | kept   | kept
//   clear()                    | []                                             | none   | none
//   move_to(i)                 | as select_only(i)                              | i      | i
//   move_to(i, extend)         | as apply_click(i, range), the anchor being     | A or C | i
//                              |   A, else C, else i                            |        |
//   truncate(n)                | S without indices ≥ n                          | none if ≥ n (both)
//
// A selected index appears once. `selected()` answers S in order.
class SelectionModel {
 public:
  void apply_click(std::size_t index, ClickModifiers mods = {});
  void select_only(std::size_t index);
  void toggle(std::size_t index);
  void select_all(std::size_t count);
  void clear();
  enum class Extend { No, Yes };
  void move_to(std::size_t index, Extend extend = Extend::No);
  // The list shrank to `count` items.
  void truncate(std::size_t count);
  // Sets the whole state at once (the list was read again and the selection followed its
  // items): `selected` in order, without repeats; cursor and anchor both at `cursor`.
  void assign(std::vector<std::size_t> selected, std::optional<std::size_t> cursor);

  bool is_selected(std::size_t index) const;
  const std::vector<std::size_t>& selected() const { return m_selected; }
  bool empty() const { return m_selected.empty(); }
  std::size_t count() const { return m_selected.size(); }
  std::optional<std::size_t> cursor() const { return m_cursor; }
  std::optional<std::size_t> anchor() const { return m_anchor; }

  // Each index at most once; nothing else is required of the state.
  bool is_consistent() const;

  bool operator==(const SelectionModel&) const = default;

 private:
  void select_range(std::size_t from, std::size_t to, bool keep_existing);

  std::vector<std::size_t> m_selected;
  std::optional<std::size_t> m_anchor;
  std::optional<std::size_t> m_cursor;
};

}  // namespace vemo_ui
