#pragma once

#include <memory>

#include "platform/ui/widget.hpp"

namespace vemo_ui::widget::scrollable {

// A vertical scroll area around one child. The offset may live in a cell the owner keeps
// (so it survives rebuilding the widget every frame); the layout clamps it to the scrollable
// range and writes the clamped value back.
//
// Input: pointer events reach the child only inside the visible area; what the child does
// not handle scrolls the area: the wheel (48 pixels a step), PageUp and PageDown (the
// visible height less one step), Home and End.
class Scrollable final : public Widget {
 public:
  static constexpr double kWheelStep = 48;

  Scrollable();
  Scrollable& with_child(std::unique_ptr<Widget> child);
  Scrollable& with_persisted_offset(std::shared_ptr<double> cell);

  double offset() const { return *m_offset; }
  void set_offset(double offset);
  double content_height() const { return m_content_height; }
  double max_offset() const;
  // Scrolls as little as needed to show the rectangle (window coordinates of the current
  // layout) entirely, its top winning when it is taller than the area.
  void reveal(Rect r);
  Widget* child() { return m_child.get(); }

  LayoutNode build_layout(LayoutContext& ctx) override;
  void apply_layout(const LayoutNode& node) override;
  void draw(Painter& painter) override;
  EventResult handle_event(const Event& event, EventContext& ctx) override;
  std::vector<Widget*> children_mut() override;
  std::string_view type_name() const override { return "Scrollable"; }
  std::optional<AccessNode> accessibility() const override;

 private:
  std::unique_ptr<Widget> m_child;
  std::shared_ptr<double> m_offset;
  double m_content_height = 0;
  bool m_pointer_inside = false;
};

}  // namespace vemo_ui::widget::scrollable
