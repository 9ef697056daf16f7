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
//
// A menu still taller than the viewport scrolls: its frame takes the viewport's height less
// kScreenMargin above and below, and the rows move inside it, clipped to it. Where rows are
// hidden above or below, a strip with a chevron lies over that edge of the frame; the pointer
// resting on a strip (or pressing it) scrolls that way continuously, and a row under a strip
// cannot be clicked there. The wheel over the menu scrolls it by rows; the keys scroll so that
// the highlighted row shows whole. A menu that fits never scrolls and shows no strips.
class ContextMenu final : public Widget {
 public:
  static constexpr double kRowHeight = 30;
  static constexpr double kSeparatorHeight = 9;
  static constexpr double kPadY = 6;
  static constexpr double kMinWidth = 200;
  static constexpr double kScreenMargin = 8;
  // Continuous scrolling from a strip, in rows per second.
  static constexpr double kStripRowsPerSecond = 8;

  enum class Edge { Top, Bottom };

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

  // A row's rectangle in the open menu, where it is now (scrolled rows may lie outside the
  // frame).
  Rect row_bounds(std::size_t index) const { return row_rect(index); }
  // How far the rows are scrolled (0 when the menu fits), and how far they can be.
  double scroll_offset() const { return m_offset; }
  double max_scroll_offset() const;
  // The strip over an edge of the frame, present while rows are hidden beyond that edge.
  std::optional<Rect> scroll_strip(Edge edge) const;
  // The part of the frame where rows can be seen and clicked: the frame less the strips shown.
  Rect visible_rows() const;
  // Scrolls by `delta` pixels, clamped at both ends.
  void scroll_by(double delta);
  // The selectable row under a point of the open menu.
  std::optional<std::size_t> item_at(Point p) const;
  std::optional<std::size_t> highlighted() const { return m_highlight; }
  // The row chosen since the last call (the menu closed when it was chosen).
  std::optional<std::size_t> take_chosen() { return std::exchange(m_chosen, std::nullopt); }

  // Moves the rows on while the pointer rests on a strip.
  void sync(FrameContext& ctx) override;
  LayoutNode build_layout(LayoutContext& ctx) override;
  void draw(Painter&) override {}
  void draw_overlay(Painter& painter) override;
  EventResult handle_event(const Event& event, EventContext& ctx) override;
  std::string_view type_name() const override { return "ContextMenu"; }
  bool wants_pointer_capture() const override { return m_open; }
  // Only while a strip scrolls the rows.
  bool needs_animation_frame() const override;
  std::optional<AccessNode> accessibility() const override;
  bool perform_semantic_action(std::string_view node_id, std::string_view action) override;

 private:
  Rect row_rect(std::size_t index) const;
  double fitted_row_height(double text_size) const;
  Size measure_rows(double text_size, double row_height) const;
  double strip_height() const;
  void open_frame(Rect frame, double text_size, double row_height);
  // The frame for a menu of `size` placed at `at`: inside the viewport, shortened to scroll
  // when the menu is taller than the viewport.
  Rect fit_frame(Point at, Size size) const;
  void move_highlight(int direction);
  // Scrolls as little as needed for the row to show whole between the strips.
  void reveal(std::size_t index);
  // Starts, keeps or stops the strip scrolling for a pointer at `p`.
  void track_strip(Point p, Instant now);
  // After the rows moved under a resting pointer, the row now under it is the highlighted one.
  void rehover();
  void choose(std::size_t index);

  std::vector<MenuRow> m_rows;
  Size m_viewport{1280, 800};
  Rect m_frame;
  double m_text_size = 13;
  double m_row_height = kRowHeight;
  bool m_open = false;
  bool m_press_inside = false;
  double m_content_height = 0;
  double m_offset = 0;
  std::optional<Point> m_pointer;
  struct StripScroll {
    int direction = 0;  // -1 up, +1 down
    Instant last;       // the instant the offset was last advanced to
  };
  std::optional<StripScroll> m_strip_scroll;
  std::optional<std::size_t> m_highlight;
  std::optional<std::size_t> m_chosen;
};

// The menu's top-left corner for a menu of `size` anchored at `anchor` (the placement rule
// above).
Point place_menu(Point anchor, Size size, Size viewport, AnchorEdge edge);

}  // namespace vemo_ui::widget::context_menu
