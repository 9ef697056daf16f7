/*
 * Lays a sidebar beside the content, or over it when the shell is narrower than the breakpoint,
 * and animates the overlaid sidebar's slide. `apply_layout` decides the mode from the frame just
 * laid out, `build_layout` turns `m_reveal` into the overlay's offset, and `sync` advances
 * `m_reveal` each frame while a slide runs. Every state change sets `m_dirty`, which
 * `take_structure_dirty` reports so the owner lays the tree out again. While the overlay is open,
 * `handle_event` routes all input to the sidebar or to closing it.
 */
#include "platform/ui/widget/nav_shell.hpp"

#include <algorithm>
#include <utility>

#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"

namespace vemo_ui::widget::nav_shell {

void NavShell::set_sidebar(std::unique_ptr<Widget> sidebar) {
  m_sidebar = std::move(sidebar);
  m_dirty = true;
}

void NavShell::set_content(std::unique_ptr<Widget> content) {
  m_content = std::move(content);
  m_dirty = true;
}

// Starting from the current `m_reveal` rather than 0 or 1 lets a slide reversed midway continue
// from where the sidebar is. The call changes `m_open` in wide mode too; `draw` then shows the
// sidebar whatever the reveal.
void NavShell::set_sidebar_open(bool open, Instant now) {
  if (open == m_open) return;
  m_open = open;
  m_slide_from = m_reveal;
  m_slide_start = now;
  m_dirty = true;
  request_redraw();
}

// Clearing the slide start stops `advance` and ends the requests for animation frames.
void NavShell::snap(bool open) {
  m_open = open;
  m_reveal = open ? 1 : 0;
  m_slide_start.reset();
  m_dirty = true;
  request_redraw();
}

void NavShell::advance(Instant now, bool reduced_motion) {
  if (!m_slide_start) return;
  const double target = m_open ? 1 : 0;
  // t is the fraction of kSlide elapsed; reduced motion jumps straight to the target in one frame.
  const double t = reduced_motion ? 1.0
                                  : std::chrono::duration<double>(now - *m_slide_start).count() /
                                        std::chrono::duration<double>(kSlide).count();
  if (t >= 1) {
    m_reveal = target;
    m_slide_start.reset();
  } else {
    // Ease out: fast start, gentle stop.
    const double eased = 1 - (1 - t) * (1 - t);
    // Example: opening from 0 at t = 0.5 gives eased 0.75 and reveal 0.75. The clamp keeps a `now`
    // earlier than the start from moving the sidebar backwards.
    m_reveal = m_slide_from + (target - m_slide_from) * std::max(0.0, eased);
  }
  request_redraw();
}

void NavShell::sync(FrameContext& ctx) { advance(ctx.now, ctx.theme.reduced_motion); }

bool NavShell::needs_animation_frame() const { return m_slide_start.has_value() || Widget::needs_animation_frame(); }

double NavShell::sidebar_width(double length_scale, double viewport_width) {
  // Scales below 1 never narrow the sidebar. Example: scale 1.5 wants 360; a 400-wide viewport
  // caps it at 300, a 200-wide one at 150, which the floor raises back to 240.
  const double wanted = kSidebarWidth * std::max(length_scale, 1.0);
  if (wanted <= kSidebarWidth) return kSidebarWidth;
  // Larger text widens the sidebar, but it leaves a quarter of the window beside it.
  return std::max(kSidebarWidth, std::min(wanted, 0.75 * viewport_width));
}

LayoutNode NavShell::build_layout(LayoutContext& ctx) {
  LayoutNode node = LayoutNode::row(this);
  // The mode follows the width the shell had at the last layout; a change of mode asks for a
  // second pass through `take_structure_dirty`.
  if (m_sidebar) {
    LayoutNode side = m_sidebar->build_layout(ctx);
    const double width = sidebar_width(ctx.theme.text_length_scale(), ctx.viewport.width);
    side.width = Length::fixed(width);
    side.height = Length::flex();
    if (m_over) {
      side.overlay = true;
      // Shifts the sidebar left by its hidden part: width 240 at reveal 0.25 gives an offset of
      // -180, and reveal 0 puts it entirely off the left edge.
      side.overlay_offset = {-width * (1 - m_reveal), 0};
    }
    node.children.push_back(std::move(side));
  }
  if (m_content) {
    LayoutNode content = m_content->build_layout(ctx);
    content.width = Length::flex();
    content.height = Length::flex();
    node.children.push_back(std::move(content));
  }
  return node;
}

void NavShell::apply_layout(const LayoutNode& node) {
  Widget::apply_layout(node);
  // With the default breakpoint of 640, a 639-wide frame overlays the sidebar and a 640-wide one
  // places it beside the content.
  const bool over = node.frame.width < m_breakpoint;
  if (over != m_over) {
    m_over = over;
    // Going wide always shows the sidebar; going narrow starts with it closed.
    m_open = false;
    m_reveal = 0;
    m_slide_start.reset();
    m_dirty = true;
  }
}

void NavShell::draw(Painter& painter) {
  const auto& c = painter.theme().colors;
  // Content first, then the scrim, then the sidebar, so the scrim dims only the content.
  if (m_content) painter.draw_child(*m_content);
  if (!m_sidebar) return;
  if (!m_over) {
    painter.draw_child(*m_sidebar);
    return;
  }
  if (m_reveal <= 0) return;
  // The scrim fades in with the slide, up to 0.6 of the backdrop colour when fully open.
  painter.fill_rect(m_bounds, c.backdrop.faded(0.6 * m_reveal));
  // The offset sidebar can reach past the shell's left edge, so the clip keeps it inside the
  // shell's bounds.
  painter.push_clip(m_bounds);
  painter.draw_child(*m_sidebar);
  painter.pop_clip();
}

EventResult NavShell::handle_event(const Event& event, EventContext& ctx) {
  if (!m_over || !m_open || !m_sidebar) return Widget::handle_event(event, ctx);
  // The overlaid sidebar is modal over the content.
  if (const auto* p = std::get_if<PointerEvent>(&event)) {
    if (m_sidebar->bounds().contains(p->position) || m_sidebar->wants_pointer_capture())
      return m_sidebar->handle_event(event, ctx);
    // Every other pointer event outside the sidebar is swallowed, so the content sees no hover or
    // clicks under the scrim.
    if (p->action == PointerAction::Press) set_sidebar_open(false, ctx.now);
    return EventResult::Handled;
  }
  if (std::holds_alternative<WheelEvent>(event)) return m_sidebar->handle_event(event, ctx);
  // The sidebar sees keys first, so Escape closes the shell only when the sidebar leaves it
  // unhandled.
  if (m_sidebar->handle_event(event, ctx) == EventResult::Handled) return EventResult::Handled;
  if (is_key(event, "Escape")) {
    set_sidebar_open(false, ctx.now);
    return EventResult::Handled;
  }
  return EventResult::Ignored;
}

std::vector<Widget*> NavShell::children_mut() {
  std::vector<Widget*> out;
  if (m_sidebar) out.push_back(m_sidebar.get());
  if (m_content) out.push_back(m_content.get());
  return out;
}

bool NavShell::take_structure_dirty() {
  // The flag is taken before the `||`, so it is cleared even when the base reports dirty.
  const bool own = std::exchange(m_dirty, false);
  return Widget::take_structure_dirty() || own;
}

std::optional<AccessNode> NavShell::accessibility() const {
  std::vector<AccessNode> kids;
  // A fully hidden overlay is left out of the accessible tree; in wide mode the sidebar always
  // counts as expanded.
  if (m_sidebar && (!m_over || m_reveal > 0))
    if (auto n = m_sidebar->accessibility())
      kids.push_back(AccessNode("sidebar", AccessRole::Navigation)
                         .with_bounds(m_sidebar->bounds())
                         .with_state(AccessState::Expanded, !m_over || m_open)
                         .with_children({std::move(*n)}));
  if (m_content)
    if (auto n = m_content->accessibility()) kids.push_back(std::move(*n));
  return AccessNode("nav_shell", AccessRole::Group).with_bounds(m_bounds).with_children(std::move(kids));
}

}  // namespace vemo_ui::widget::nav_shell
