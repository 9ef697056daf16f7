/*
 * Implements the push button's sizing, drawing, input handling and accessibility. Pointer events
 * keep the hover and pressed flags; a primary release that follows an armed press and lands inside
 * calls activate, which Enter or Space while focused and the accessible actions also reach.
 * activate first records a pending invocation carrying the button's id, which the application
 * drains with take_control_invocation, and then runs the callback. All lengths are multiplied by
 * the theme's text length scale. Layout either fixes the preferred size up front, when with_size
 * was used, or leaves the button content-sized and asks measure.
 */
#include "platform/ui/widget/button.hpp"

#include <algorithm>
#include <cmath>

#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"

namespace vemo_ui::widget::button {
namespace {
// Horizontal padding on each side of the content, before scaling by the text length scale.
constexpr double kPadX = 14;
// Height of a button without a fixed size, before scaling.
constexpr double kHeight = 32;
// Width of an icon-only button, before scaling.
constexpr double kIconWidth = 36;
}  // namespace

// The label stays empty, so the button sizes to kIconWidth and centres the icon. The accessible
// name is then the only name accessibility can report.
std::unique_ptr<Button> Button::with_icon(icons::Icon icon, std::string accessible_name) {
  auto b = std::make_unique<Button>(std::string());
  b->m_icon = icon;
  b->m_accessible_name = std::move(accessible_name);
  return b;
}

void Button::set_enabled(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  // Dropping the pressed flag means a later release cannot activate a button that was disabled
  // mid-press. It also ends the pointer capture that wants_pointer_capture asks for.
  if (!enabled) m_pressed = false;
  request_redraw();
}

void Button::set_label(std::string label) {
  if (label == m_label) return;
  m_label = std::move(label);
  request_redraw();
}

void Button::activate() {
  if (!m_enabled) return;
  // Only a button with an id queues an invocation. An earlier one that was never taken is
  // replaced, not queued behind it.
  if (!m_id.empty()) m_pending = ControlInvocation{m_id, std::nullopt};
  // The callback runs after the invocation is recorded, so code inside it already sees it pending.
  if (m_action) m_action();
}

Size Button::preferred_size(const Theme& theme, TextRenderer& text) const {
  const double f = theme.text_length_scale();
  const double label =
      m_label.empty() ? 0 : text.measure(m_label, TextStyle{.size = theme.body_size(), .weight = FontWeight::Medium}).width;
  // Example with f = 1: a label measuring 60 gives ceil(60 + 28) = 88, or 110 with an icon. Any
  // button with an empty label takes 36 × f, whether or not it has an icon.
  const double natural = m_label.empty() ? kIconWidth * f : std::ceil(label + 2 * kPadX * f + (m_icon ? 22 * f : 0));
  // A labelled button never shrinks below its natural width. Example: with_size(80, 28) at f =
  // 1.25 and a natural width of 120 gives 120 × 35. An icon-only button takes exactly 100 × 35.
  if (m_fixed) return {std::max(m_fixed->width * f, m_label.empty() ? 0 : natural), m_fixed->height * f};
  return {natural, kHeight * f};
}

LayoutNode Button::build_layout(LayoutContext& ctx) {
  // A fixed size is resolved now into fixed lengths. Otherwise the layout sizes the button by
  // content and calls measure, which returns the same preferred size.
  if (m_fixed) {
    const Size size = preferred_size(ctx.theme, ctx.text);
    return LayoutNode::leaf(this, Length::fixed(size.width), Length::fixed(size.height));
  }
  return LayoutNode::leaf(this, Length::content(), Length::content());
}

Size Button::measure(Size, LayoutContext& ctx) { return preferred_size(ctx.theme, ctx.text); }

void Button::draw(Painter& painter) {
  const auto& theme = painter.theme();
  const auto& c = theme.colors;
  // Capping the radius at half the height turns a short button into a pill instead of
  // over-rounding its corners.
  const double radius = std::min(m_bounds.height / 2, theme.radii.control);
  Color fg = c.text;
  switch (m_style) {
    case ButtonStyle::Plain:
      // A plain button paints nothing at rest or while disabled.
      if (m_enabled && (m_hovered || m_pressed))
        painter.fill_rounded(m_bounds, radius, Colors::lift(c.surface, m_pressed ? 1.0 : 0.72));
      break;
    case ButtonStyle::Filled:
      // Pressed wins over hovered: the lift is 1.0 pressed, 0.72 hovered and 0.35 at rest,
      // disabled or not.
      painter.fill_rounded(m_bounds, radius, Colors::lift(c.surface, m_pressed ? 1.0 : m_hovered ? 0.72 : 0.35));
      break;
    case ButtonStyle::Accent:
    case ButtonStyle::Danger: {
      const Color tint = m_style == ButtonStyle::Accent ? c.accent : c.danger;
      // The stroke is inset by half its 1.5 width so the outline lies inside the bounds. The icon
      // and label take the tint.
      painter.fill_rounded(m_bounds, radius, tint.faded(m_hovered ? 0.22 : 0.14));
      painter.stroke_rounded(m_bounds.inset(0.75, 0.75), radius, tint, 1.5);
      fg = tint;
      break;
    }
  }
  // Disabled greying is applied after the style is chosen, so it overrides the tint.
  if (!m_enabled) fg = c.secondary_text.faded(0.55);
  const double f = theme.text_length_scale();
  double x = m_bounds.x + kPadX * f;
  if (m_icon) {
    const double side = 16 * f;
    // An icon-only button centres the icon. Otherwise the icon sits at the left padding and the
    // label moves 22 × f to its right.
    const double ix = m_label.empty() ? m_bounds.x + (m_bounds.width - side) / 2 : x;
    icons::draw_icon(painter, *m_icon, {ix, m_bounds.y + (m_bounds.height - side) / 2}, side / icons::kGlyphUnits, fg);
    x += 22 * f;
  }
  if (!m_label.empty()) {
    const TextStyle s{.size = theme.body_size(), .weight = FontWeight::Medium};
    const TextMetrics m = painter.measure_text(m_label, s);
    // Beside an icon the label starts after it. Alone it is centred, and it is clipped at the
    // button's right edge when too wide.
    const double tx = m_icon ? x : m_bounds.x + (m_bounds.width - m.width) / 2;
    painter.draw_text_clipped(m_label, {tx, m_bounds.y + (m_bounds.height - m.height) / 2}, s, fg,
                              m_bounds.right() - tx);
  }
  // The focus ring is drawn last so it lies over the fill and outline.
  if (m_focused && m_enabled) painter.stroke_rounded(m_bounds.inset(1, 1), radius, c.focus, 2);
}

EventResult Button::handle_event(const Event& event, EventContext&) {
  if (const auto* p = std::get_if<PointerEvent>(&event)) {
    const bool inside = m_bounds.contains(p->position);
    // Hover follows every pointer event, whatever the button or action.
    if (inside != m_hovered) {
      m_hovered = inside;
      request_redraw();
    }
    // Presses and releases of other buttons inside are consumed, so they do not reach widgets
    // behind, but they never arm the button.
    if (p->button != PointerButton::Primary) return inside && p->action != PointerAction::Move ? EventResult::Handled : EventResult::Ignored;
    // A press on a disabled button is still consumed but does not arm it.
    if (p->action == PointerAction::Press && inside) {
      if (m_enabled) {
        m_pressed = true;
        request_redraw();
      }
      return EventResult::Handled;
    }
    // While armed, pointer capture keeps delivering events. A release outside only disarms, so
    // dragging off the button cancels the click.
    if (p->action == PointerAction::Release && m_pressed) {
      m_pressed = false;
      request_redraw();
      if (inside) activate();
      return EventResult::Handled;
    }
    return EventResult::Ignored;
  }
  // Leaving clears hover but returns Ignored, so other widgets still see the leave.
  if (std::holds_alternative<PointerLeaveEvent>(event) && m_hovered) {
    m_hovered = false;
    request_redraw();
    return EventResult::Ignored;
  }
  // Keys work only while the button is focused and enabled. Both Enter and Space activate on any
  // key event the helper matches.
  if (m_focused && m_enabled && (is_key(event, "Enter") || is_key(event, " "))) {
    activate();
    return EventResult::Handled;
  }
  return EventResult::Ignored;
}

std::optional<AccessNode> Button::accessibility() const {
  // The accessible name falls back to the label, so icon buttons rely on with_icon's name.
  return AccessNode(m_id, AccessRole::Button, m_accessible_name.empty() ? m_label : m_accessible_name)
      .with_bounds(m_bounds)
      .with_state(AccessState::Focusable, m_enabled)
      .with_state(AccessState::Focused, m_focused)
      .with_state(AccessState::Disabled, !m_enabled)
      .with_action("default");
}

bool Button::perform_action(std::string_view action) {
  // Both "default" and "activate" are accepted. False means nothing ran, either because the button
  // is disabled or the action is unknown.
  if (!m_enabled || (action != "default" && action != "activate")) return false;
  activate();
  return true;
}

// The exchange returns the pending invocation and clears it, so each activation is handed over
// once.
std::optional<ControlInvocation> Button::take_control_invocation() { return std::exchange(m_pending, std::nullopt); }

}  // namespace vemo_ui::widget::button
