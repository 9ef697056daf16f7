#pragma once

#include "platform/ui/widget.hpp"

namespace vemo_ui::widget::spacer {

// Empty space: a fixed gap, or a flexible one that pushes its neighbours apart.
class Spacer final : public Widget {
 public:
  static Spacer flexible(double weight = 1) { return Spacer(Length::flex(weight), Length::flex(weight)); }
  static Spacer fixed(double width, double height) { return Spacer(Length::fixed(width), Length::fixed(height)); }
  Spacer() : Spacer(Length::flex(), Length::flex()) {}

  LayoutNode build_layout(LayoutContext&) override { return LayoutNode::leaf(this, m_width, m_height); }
  void draw(Painter&) override {}
  std::string_view type_name() const override { return "Spacer"; }

 private:
  Spacer(Length w, Length h) : m_width(w), m_height(h) {}
  Length m_width;
  Length m_height;
};

}  // namespace vemo_ui::widget::spacer
