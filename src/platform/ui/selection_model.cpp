/*
 * Implements the list selection as an ordered vector of selected indices plus an optional anchor
 * and cursor. Clicks and keyboard moves funnel into `select_only`, `toggle` and the private
 * `select_range`, which walks inclusively from one index to another and appends only indices not
 * yet present, so each index is kept once. Indices are never checked against the list's length;
 * `truncate` and `assign` bring the state back in line when the list changes.
 */
#include "platform/ui/selection_model.hpp"

#include <algorithm>
#include <unordered_set>

namespace vemo_ui {

// From 5 to 3 this walks 5, 4, 3. The set gives constant-time repeat checks. The loop stops after
// handling `to`, so equal ends add one index, and a downward walk never passes below `to`.
void SelectionModel::select_range(std::size_t from, std::size_t to, bool keep_existing) {
  if (!keep_existing) m_selected.clear();
  std::unordered_set<std::size_t> present(m_selected.begin(), m_selected.end());
  const bool up = to < from;
  for (std::size_t i = from;; i = up ? i - 1 : i + 1) {
    if (present.insert(i).second) m_selected.push_back(i);
    if (i == to) break;
  }
}

void SelectionModel::apply_click(std::size_t index, ClickModifiers mods) {
  // The anchor is left in place, so repeated range clicks keep pivoting on the same start. A range
  // click without an anchor falls through to a toggle or a plain click.
  if (mods.range && m_anchor) {
    select_range(*m_anchor, index, mods.toggle);
    m_cursor = index;
    return;
  }
  if (mods.toggle) {
    toggle(index);
    return;
  }
  select_only(index);
}

void SelectionModel::select_only(std::size_t index) {
  m_selected.assign(1, index);
  m_anchor = index;
  m_cursor = index;
}

void SelectionModel::toggle(std::size_t index) {
  // Removing an index still moves the anchor and cursor to it.
  auto it = std::find(m_selected.begin(), m_selected.end(), index);
  if (it != m_selected.end()) m_selected.erase(it);
  else m_selected.push_back(index);
  m_anchor = index;
  m_cursor = index;
}

// The anchor and cursor are left as they were.
void SelectionModel::select_all(std::size_t count) {
  m_selected.clear();
  m_selected.reserve(count);
  for (std::size_t i = 0; i < count; ++i) m_selected.push_back(i);
}

void SelectionModel::clear() {
  m_selected.clear();
  m_anchor.reset();
  m_cursor.reset();
}

void SelectionModel::move_to(std::size_t index, Extend extend) {
  if (extend == Extend::No) {
    select_only(index);
    return;
  }
  // The range starts at the anchor, else the cursor, else the target itself; with no anchor or
  // cursor, the result is just [index].
  const std::size_t from = m_anchor.value_or(m_cursor.value_or(index));
  m_anchor = from;
  select_range(from, index, false);
  m_cursor = index;
}

void SelectionModel::truncate(std::size_t count) {
  // The anchor and cursor are dropped, not clamped, when they fall past the new end.
  std::erase_if(m_selected, [count](std::size_t i) { return i >= count; });
  if (m_anchor && *m_anchor >= count) m_anchor.reset();
  if (m_cursor && *m_cursor >= count) m_cursor.reset();
}

bool SelectionModel::is_selected(std::size_t index) const {
  return std::find(m_selected.begin(), m_selected.end(), index) != m_selected.end();
}

bool SelectionModel::is_consistent() const {
  std::unordered_set<std::size_t> seen;
  for (std::size_t i : m_selected)
    if (!seen.insert(i).second) return false;
  return true;
}

// Repeats in `selected` are not checked here; `is_consistent` can detect them afterwards.
void SelectionModel::assign(std::vector<std::size_t> selected, std::optional<std::size_t> cursor) {
  m_selected = std::move(selected);
  m_cursor = cursor;
  m_anchor = cursor;
}

}  // namespace vemo_ui
