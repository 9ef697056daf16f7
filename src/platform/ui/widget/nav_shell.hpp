#pragma once

#include <memory>
#include <optional>

#include "platform/ui/widget.hpp"

namespace vemo_ui::widget::nav_shell {

// A sidebar beside the content. Narrower than the breakpoint, the sidebar is laid over the
// content instead, closed until opened, sliding in and out (instantly with reduced motion);
// while it is open over the content a scrim covers the content, and a press on the scrim or
// Escape closes it.
//
// The owner calls `sync` from its own `sync` each frame: that is where the slide advances.
class NavShell final : public Widget {
 public:
  static constexpr double kSidebarWidth = 240;  // for text of the default size
  // The sidebar's width: kSidebarWidth times the text length scale, at most three quarters of
  // the viewport (never below kSidebarWidth).
  static double sidebar_width(double length_scale, double viewport_width);
  static constexpr Duration kSlide = std::chrono::milliseconds(200);

  void set_sidebar(std::unique_ptr<Widget> sidebar);
  void set_content(std::unique_ptr<Widget> content);
  Widget* sidebar() { return m_sidebar.get(); }
  Widget* content() { return m_content.get(); }

  void set_breakpoint(double width) { m_breakpoint = width; }
  double breakpoint() const { return m_breakpoint; }
  // True when the last layout put the sidebar over the content.
  bool sidebar_over_content() const { return m_over; }
  bool sidebar_open() const { return m_open; }
  // Opens or closes the overlaid sidebar with its slide.
  void set_sidebar_open(bool open, Instant now);
  // Opens or closes it at once, without the slide.
  void snap(bool open = true);
  // How far the overlaid sidebar is in (0 … 1).
  double reveal() const { return m_reveal; }

  void sync(FrameContext& ctx) override;
  LayoutNode build_layout(LayoutContext& ctx) override;
  void apply_layout(const LayoutNode& node) override;
  void draw(Painter& painter) override;
  EventResult handle_event(const Event& event, EventContext& ctx) override;
  std::vector<Widget*> children_mut() override;
  std::string_view type_name() const override { return "NavShell"; }
  bool needs_animation_frame() const override;
  bool take_structure_dirty() override;
  std::optional<AccessNode> accessibility() const override;

 private:
  void advance(Instant now, bool reduced_motion);

  std::unique_ptr<Widget> m_sidebar;
  std::unique_ptr<Widget> m_content;
  double m_breakpoint = 640;
  bool m_over = false;
  bool m_open = false;
  double m_reveal = 0;  // 0 closed … 1 open
  std::optional<Instant> m_slide_start;
  double m_slide_from = 0;
  bool m_dirty = false;
};

}  // namespace vemo_ui::widget::nav_shell
