#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/widget.hpp"

namespace vemo_ui::widget::scrollable {

// A vertical scroll area around one child. The offset may live in a cell the owner keeps
// (so it survives rebuilding the widget every frame); the layout clamps it to the scrollable
// range and writes the clamped value back.
//
// Input: pointer events reach the child only inside the visible area; what the child does
// not handle scrolls the area: the wheel (48 pixels a step), PageUp and PageDown (the
// visible height less one step), Home and End.
//
// The scroll bar lies along the right edge while the content is taller than the area; it
// takes pointer input across kBarHitWidth pixels however thin it is drawn, and presses there
// never reach the child:
//
//   pointer                         | bar
//   --------------------------------+---------------------------------------------------------
//   over the bar                    | hover: the thumb is drawn wider and brighter
//   primary press on the thumb      | drag begins; the point of the thumb that was grabbed
//                                   | stays under the pointer, the content follows in
//                                   | proportion, clamped at both ends
//   move while dragging             | as above, wherever the pointer is (beside the bar too)
//   primary press in the trough     | one page (the visible height) towards the press; held,
//                                   | it repeats after kRepeatDelay every kRepeatInterval
//                                   | while the thumb has not reached the pointer
//   primary release, anywhere       | ends the drag or the paging
//   other presses on the bar        | taken, nothing happens
//   focus lost                      | ends the drag or the paging
//
// Paging repeats from `sync`, which the owner calls each frame; `next_wake_up` asks for it.
class Scrollable final : public Widget {
 public:
  static constexpr double kWheelStep = 48;
  static constexpr double kBarHitWidth = 12;
  static constexpr Duration kRepeatDelay = std::chrono::milliseconds(400);
  static constexpr Duration kRepeatInterval = std::chrono::milliseconds(60);

  // The bar's geometry in window coordinates: `bounds` is its whole hit area, `thumb` the
  // part of it that the thumb takes (as wide as the bar).
  struct ScrollBar {
    Rect bounds;
    Rect thumb;
  };

  Scrollable();
  Scrollable& with_child(std::unique_ptr<Widget> child);
  Scrollable& with_persisted_offset(std::shared_ptr<double> cell);
  // Empty room below the child, so that its end can be scrolled clear of something the owner
  // lays over the area's bottom edge.
  Scrollable& with_end_room(double height);
  // The id of the bar's node in the accessible tree.
  Scrollable& with_scrollbar_id(std::string id);

  double offset() const { return *m_offset; }
  void set_offset(double offset);
  void set_end_room(double height);
  double end_room() const { return m_end_room; }
  double content_height() const { return m_content_height; }
  double max_offset() const;
  // Scrolls as little as needed to show the rectangle (window coordinates of the current
  // layout) entirely, its top winning when it is taller than the area. A rectangle whose
  // bottom reaches into the end room's height above the child's end is shown with the end
  // room below it.
  void reveal(Rect r);
  Widget* child() { return m_child.get(); }
  // Absent while the content fits.
  std::optional<ScrollBar> scrollbar() const;
  bool dragging_thumb() const { return m_thumb_grab.has_value(); }
  // The bar's accessible node (role scrollbar, value the position in percent); absent while
  // the content fits.
  std::optional<AccessNode> scrollbar_accessibility() const;

  void sync(FrameContext& ctx) override;
  LayoutNode build_layout(LayoutContext& ctx) override;
  void apply_layout(const LayoutNode& node) override;
  void draw(Painter& painter) override;
  EventResult handle_event(const Event& event, EventContext& ctx) override;
  std::vector<Widget*> children_mut() override;
  std::string_view type_name() const override { return "Scrollable"; }
  std::optional<AccessNode> accessibility() const override;
  CursorShape cursor_shape(Point position) const override;
  bool wants_pointer_capture() const override;
  std::optional<Instant> next_wake_up() const override;

 private:
  struct Paging {
    int direction = 0;  // -1 up, +1 down
    Instant due;        // the next repeat
  };

  std::optional<EventResult> bar_pointer_event(const PointerEvent& p, EventContext& ctx);
  void drag_thumb_to(double pointer_y);
  void page(int direction);
  void end_bar_gesture();
  void set_bar_hover(bool hover);
  void leave_child(EventContext& ctx);

  std::unique_ptr<Widget> m_child;
  std::shared_ptr<double> m_offset;
  double m_content_height = 0;
  double m_end_room = 0;
  std::string m_scrollbar_id = "scrollbar";
  bool m_pointer_inside = false;
  bool m_bar_hover = false;
  double m_pointer_y = 0;
  std::optional<double> m_thumb_grab;  // pointer y less the thumb's top at the press
  std::optional<Paging> m_paging;
};

}  // namespace vemo_ui::widget::scrollable
