#pragma once

#include <algorithm>

#include "platform/ui/widget.hpp"

namespace vemo_ui::widget::spinner {

// A busy indicator: an arc turning once a second. With reduced motion it stands still, and
// then asks for no frames.
class Spinner final : public Widget {
 public:
  Spinner& with_size(double side) { m_side = side; return *this; }
  Spinner& with_size(double width, double height) { m_side = std::min(width, height); return *this; }

  LayoutNode build_layout(LayoutContext& ctx) override;
  void draw(Painter& painter) override;
  bool needs_animation_frame() const override { return m_animating && !m_bounds.empty(); }
  std::string_view type_name() const override { return "Spinner"; }
  std::optional<AccessNode> accessibility() const override;

 private:
  double m_side = 24;
  bool m_animating = true;
};

}  // namespace vemo_ui::widget::spinner
