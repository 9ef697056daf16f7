#pragma once

#include <string>

#include "platform/ui/widget.hpp"

namespace vemo_ui::widget::empty_state {

// A title with a line of detail, centred in an area: what a view shows instead of content
// (loading, failed, empty).
class EmptyState final : public Widget {
 public:
  EmptyState(std::string title, std::string detail) : m_title(std::move(title)), m_detail(std::move(detail)) {}

  // Draws the title centred horizontally just above the area's centre and the detail below.
  static void paint(Painter& painter, Rect area, std::string_view title, std::string_view detail);

  void draw(Painter& painter) override { paint(painter, m_bounds, m_title, m_detail); }
  std::string_view type_name() const override { return "EmptyState"; }
  std::optional<AccessNode> accessibility() const override;

 private:
  std::string m_title;
  std::string m_detail;
};

}  // namespace vemo_ui::widget::empty_state
