/*
 * Draws a busy spinner with cairo: a faint full ring with an accent arc of 150 degrees over it,
 * the arc's angle taken from the painter's clock. Both layout and drawing re-read reduced motion
 * into `m_animating`, which decides whether the arc turns and whether the widget asks for
 * animation frames.
 */
#include "platform/ui/widget/spinner.hpp"

#include <cairo.h>

#include <chrono>
#include <cmath>

#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"

namespace vemo_ui::widget::spinner {

LayoutNode Spinner::build_layout(LayoutContext& ctx) {
  // Read here too so a change of reduced motion takes effect on the next frame request, not only
  // at the next draw.
  m_animating = !ctx.theme.reduced_motion;
  return LayoutNode::leaf(this, Length::fixed(m_side), Length::fixed(m_side));
}

void Spinner::draw(Painter& painter) {
  const auto& c = painter.theme().colors;
  m_animating = !painter.theme().reduced_motion;
  const double side = std::min(m_bounds.width, m_bounds.height);
  if (side <= 0) return;
  const Point center = m_bounds.center();
  // The stroke is a ninth of the side, at least 2: a 24 side gives about 2.67 and a radius of
  // about 10.67, keeping the stroke inside the bounds.
  const double width = std::max(2.0, side / 9);
  const double radius = side / 2 - width / 2;
  cairo_t* cr = painter.cairo();
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  const Color track = c.secondary_text.faded(0.25);
  cairo_set_source_rgba(cr, track.r, track.g, track.b, track.a);
  cairo_new_sub_path(cr);
  cairo_arc(cr, center.x, center.y, radius, 0, 2 * M_PI);
  cairo_stroke(cr);
  double turn = 0;
  if (m_animating) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(painter.now().time_since_epoch()).count();
    // The remainder of the milliseconds over 1000 maps one second to one full turn, e.g. 250 ms to
    // a quarter turn.
    turn = static_cast<double>(ms % 1000) / 1000.0 * 2 * M_PI;
  }
  cairo_set_source_rgba(cr, c.accent.r, c.accent.g, c.accent.b, c.accent.a);
  cairo_new_sub_path(cr);
  // At turn 0 the arc runs from the top (minus a quarter turn) to a sixth of a turn past the
  // right, 150 degrees in all.
  cairo_arc(cr, center.x, center.y, radius, turn - M_PI / 2, turn + M_PI / 3);
  cairo_stroke(cr);
}

std::optional<AccessNode> Spinner::accessibility() const {
  return AccessNode({}, AccessRole::ProgressIndicator).with_bounds(m_bounds).with_state(AccessState::Busy);
}

}  // namespace vemo_ui::widget::spinner
