#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/widget.hpp"

namespace vemo_ui::widget::toggle_group {

// A row of mutually exclusive segments ("List" | "Grid"). A click on a segment, or
// ArrowLeft / ArrowRight while focused, selects it; a change is reported once through
// `take_changed` and as a control invocation whose argument is the new index.
class ToggleGroup final : public Widget {
 public:
  ToggleGroup(std::vector<std::string> labels, std::size_t selected);

  ToggleGroup& with_id(std::string id) { m_id = std::move(id); return *this; }
  std::size_t selected() const { return m_selected; }
  void set_selected(std::size_t index);
  std::optional<std::size_t> take_changed() { return std::exchange(m_changed, std::nullopt); }
  // The highlight of each segment as laid out: what is drawn behind its label.
  std::vector<Rect> segment_rects() const;
  // The segment under a point.
  std::optional<std::size_t> segment_at(Point p) const;

  LayoutNode build_layout(LayoutContext& ctx) override;
  Size measure(Size available, LayoutContext& ctx) override;
  void draw(Painter& painter) override;
  EventResult handle_event(const Event& event, EventContext& ctx) override;
  std::string_view type_name() const override { return "ToggleGroup"; }
  std::string_view key() const override { return m_id; }
  bool is_focusable() const override { return true; }
  CursorShape cursor_shape(Point) const override { return CursorShape::Pointer; }
  std::optional<AccessNode> accessibility() const override;
  bool perform_semantic_action(std::string_view node_id, std::string_view action) override;
  std::optional<ControlInvocation> take_control_invocation() override;

 private:
  void choose(std::size_t index);
  std::vector<double> segment_edges() const;

  std::vector<std::string> m_labels;
  std::vector<double> m_widths;  // measured at the last layout
  std::size_t m_selected;
  std::string m_id;
  std::optional<std::size_t> m_hover;
  std::optional<std::size_t> m_changed;
  std::optional<ControlInvocation> m_pending;
};

}  // namespace vemo_ui::widget::toggle_group
