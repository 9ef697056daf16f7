#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/widget.hpp"

namespace vemo_ui::widget::context_menu {

struct MenuRow {
  enum class Kind { Plain, Check, Separator };
  std::string label;
  Kind kind = Kind::Plain;
  bool checked = false;
  bool enabled = true;

  static MenuRow plain(std::string label, bool enabled = true) { return {std::move(label), Kind::Plain, false, enabled}; }
  static MenuRow check(std::string label, bool checked, bool enabled = true) {
    return {std::move(label), Kind::Check, checked, enabled};
  }
  static MenuRow separator() { return {{}, Kind::Separator, false, false}; }
  bool selectable() const { return kind != Kind::Separator && enabled; }
};

// Which edge of the menu the anchor point fixes horizontally.
enum class AnchorEdge { Left, Right };

// A pop-up menu drawn as an overlay. While open it takes all input: a press outside closes it
// (and is consumed), a click on a row chooses it, and the keys move the highlight (ArrowDown
// and ArrowUp wrap around and skip separators and disabled rows; Home and End go to the first
// and last row), choose (Enter, Space) or close (Escape).
//
// Placement (`open_at`): the menu stays inside the viewport. Its left edge is clamped between
// the viewport's left edge and its right edge less the menu's width (a menu wider than the
// viewport starts at 0); when it would reach below the bottom it opens upwards from the
// anchor instead, never above the top.
//
// Rows grow with the text size. When the rows at that height would not fit in the viewport's
// height (large text, a short window), they close up, but never below their text's line
// plus a margin.
class ContextMenu final : public Widget {
 public:
  static constexpr double kRowHeight = 30;
  static constexpr double kSeparatorHeight = 9;
  static constexpr double kPadY = 6;
  static constexpr double kMinWidth = 200;

  // Adds a row; returns its index.
  std::size_t push(MenuRow row);
  std::size_t push_separator() { return push(MenuRow::separator()); }
  const std::vector<MenuRow>& rows() const { return m_rows; }
  void clear();

  void set_viewport(Size viewport) { m_viewport = viewport; }
  // Measures the rows with the interface thread's text renderer at `text_size` and opens.
  void open_at(Point anchor, AnchorEdge edge = AnchorEdge::Left, double text_size = 13);
  // Opens as a submenu of `origin` (a row of another menu): its top at the row's top, to the
  // row's right, or to its left when there is no room on the right.
  void open_beside(Rect origin, double text_size = 13);
  void close();
  bool is_open() const { return m_open; }
  Rect frame() const { return m_frame; }

  // A row's rectangle in the open menu.
  Rect row_bounds(std::size_t index) const { return row_rect(index); }
  // The selectable row under a point of the open menu.
  std::optional<std::size_t> item_at(Point p) const;
  std::optional<std::size_t> highlighted() const { return m_highlight; }
  // The row chosen since the last call (the menu closed when it was chosen).
  std::optional<std::size_t> take_chosen() { return std::exchange(m_chosen, std::nullopt); }

  LayoutNode build_layout(LayoutContext& ctx) override;
  void draw(Painter&) override {}
  void draw_overlay(Painter& painter) override;
  EventResult handle_event(const Event& event, EventContext& ctx) override;
  std::string_view type_name() const override { return "ContextMenu"; }
  bool wants_pointer_capture() const override { return m_open; }
  std::optional<AccessNode> accessibility() const override;
  bool perform_semantic_action(std::string_view node_id, std::string_view action) override;

 private:
  Rect row_rect(std::size_t index) const;
  double fitted_row_height(double text_size) const;
  Size measure_rows(double text_size, double row_height) const;
  void open_frame(Rect frame, double text_size, double row_height);
  void move_highlight(int direction);
  void choose(std::size_t index);

  std::vector<MenuRow> m_rows;
  Size m_viewport{1280, 800};
  Rect m_frame;
  double m_text_size = 13;
  double m_row_height = kRowHeight;
  bool m_open = false;
  bool m_press_inside = false;
  std::optional<std::size_t> m_highlight;
  std::optional<std::size_t> m_chosen;
};

// The menu's top-left corner for a menu of `size` anchored at `anchor` (the placement rule
// above).
Point place_menu(Point anchor, Size size, Size viewport, AnchorEdge edge);

}  // namespace vemo_ui::widget::context_menu
