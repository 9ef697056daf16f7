#include "views/sheet/sheet_view.hpp"

#include <algorithm>

#include "i18n/catalog.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"

namespace vemo::views {

using vemo_ui::Color;
using vemo_ui::EventResult;
using vemo_ui::Point;
using vemo_ui::Rect;

namespace {
constexpr double kInset = 24;
constexpr double kButtonBand = 58;  // the height a button adds to the card
constexpr double kMinHeight = 180;
}  // namespace

std::string_view sheet_action_label_id(SheetActionKind kind) {
  switch (kind) {
    case SheetActionKind::DestructiveEviction: return "files-destructive-eviction-confirm";
    case SheetActionKind::PermanentDelete: return "files-permanent-delete-confirm";
    case SheetActionKind::EmptyTrash: return "files-empty-trash-confirm";
    case SheetActionKind::MergeApplySafe: return "files-merge-apply-safe";
    case SheetActionKind::NearbyChooseDestination: return "files-nearby-choose-destination";
    case SheetActionKind::NearbyRetry: return "files-nearby-retry";
    case SheetActionKind::CancelOperations: return "files-operation-cancel-all";
    case SheetActionKind::QuitCancellingOperations: return "files-quit-cancel-and-quit";
  }
  return "files-sheet-close";
}

std::string_view sheet_action_description_id(SheetActionKind kind) {
  switch (kind) {
    case SheetActionKind::DestructiveEviction: return "files-destructive-eviction-loss";
    case SheetActionKind::PermanentDelete:
    case SheetActionKind::EmptyTrash: return "files-permanent-delete-loss";
    case SheetActionKind::MergeApplySafe: return "files-merge-apply-safe-detail";
    case SheetActionKind::NearbyChooseDestination: return "files-nearby-consent-detail";
    case SheetActionKind::NearbyRetry: return "files-nearby-retry-detail";
    case SheetActionKind::CancelOperations: return "files-operation-cancel-all-description";
    case SheetActionKind::QuitCancellingOperations: return "files-quit-running-loss";
  }
  return "files-permanent-delete-loss";
}

bool sheet_action_is_danger(SheetActionKind kind) {
  return kind == SheetActionKind::DestructiveEviction || kind == SheetActionKind::PermanentDelete ||
         kind == SheetActionKind::EmptyTrash || kind == SheetActionKind::QuitCancellingOperations;
}

SheetGeometry sheet_geometry(vemo_ui::Size window, const SheetContent& content, double scale) {
  const double s = std::max(scale, 1.0);
  const double width = std::min(std::max(window.width, 320.0), 680.0 * s) - 32;
  const std::size_t wanted = std::min(content.details.size(), SheetGeometry::max_lines);
  double height = wanted == 0 ? 143 * s : (116 + SheetGeometry::line_pitch * static_cast<double>(wanted)) * s;
  if (content.action) height += kButtonBand * s;
  height = std::max(std::min(height, window.height - 32), kMinHeight);

  SheetGeometry g;
  g.card = Rect{(window.width - width) / 2, (window.height - height) / 2, width, height};
  const double x0 = g.card.x, y0 = g.card.y, x1 = g.card.right(), y1 = g.card.bottom();
  g.title = Rect::from_edges(x0 + kInset, y0 + 23 * s, x1 - 80 * s, y0 + 53 * s);
  g.summary = Rect::from_edges(x0 + kInset, y0 + 53 * s, x1 - 48 * s, y0 + 88 * s);
  const double last_top = y1 - (26 + (content.action ? kButtonBand : 0)) * s;
  for (std::size_t i = 0; i < wanted; ++i) {
    const double top = y0 + (88 + SheetGeometry::line_pitch * static_cast<double>(i)) * s;
    if (top > last_top) break;
    g.lines.push_back(Rect{x0 + kInset, top, width - 2 * kInset, SheetGeometry::line_pitch * s});
  }
  if (content.action) g.button = Rect::from_edges(x0 + kInset, y1 - 50 * s, x1 - kInset, y1 - 14 * s);
  g.close = Rect::from_edges(x1 - 8 - 38 * s, y0 + 6, x1 - 8, y0 + 6 + 40 * s);
  return g;
}

void SheetView::open(SheetContent content) {
  const bool safe_first = !content.action || sheet_action_is_danger(*content.action);
  m_focus = safe_first ? Control::Close : Control::Button;
  m_content = std::move(content);
  m_pressed.reset();
  m_hover.reset();
  request_redraw();
}

void SheetView::update_content(SheetContent content) {
  if (!m_content || *m_content == content) return;
  if (!content.action) m_focus = Control::Close;
  m_content = std::move(content);
  request_redraw();
}

void SheetView::close() {
  if (!m_content) return;
  m_content.reset();
  m_pressed.reset();
  m_hover.reset();
  request_redraw();
}

std::optional<SheetView::Control> SheetView::focused_control() const {
  if (!m_content) return std::nullopt;
  return m_focus;
}

std::optional<SheetGeometry> SheetView::geometry() const {
  if (!m_content) return std::nullopt;
  return sheet_geometry(m_window, *m_content, m_scale);
}

void SheetView::dismiss() {
  if (!m_content) return;
  close();
  m_reports.push_back(sheet_report::Closed{});
}

void SheetView::press(Control control) {
  if (!m_content) return;
  if (control == Control::Close || !m_content->action) {
    dismiss();
    return;
  }
  const SheetActionKind kind = *m_content->action;
  close();
  m_reports.push_back(sheet_report::Confirm{kind});
}

// With at most two controls, Tab and Shift+Tab both land on the other one.
void SheetView::move_focus() {
  if (m_content && m_content->action) m_focus = m_focus == Control::Button ? Control::Close : Control::Button;
  else m_focus = Control::Close;
  request_redraw();
}

SheetView::Zone SheetView::zone_at(Point p) const {
  const SheetGeometry g = sheet_geometry(m_window, *m_content, m_scale);
  if (g.button && g.button->contains(p)) return Zone::Button;
  if (!g.card.contains(p)) return Zone::Outside;
  if (g.close.contains(p)) return Zone::Close;
  return Zone::Card;
}

vemo_ui::LayoutNode SheetView::build_layout(vemo_ui::LayoutContext& ctx) {
  if (m_window != ctx.viewport || m_scale != ctx.theme.text_length_scale()) request_redraw();
  m_window = ctx.viewport;
  m_scale = ctx.theme.text_length_scale();
  return vemo_ui::LayoutNode::leaf(this, vemo_ui::Length::fixed(0), vemo_ui::Length::fixed(0));
}

EventResult SheetView::handle_event(const vemo_ui::Event& event, vemo_ui::EventContext& ctx) {
  using vemo_ui::PointerAction;
  if (!m_content) return EventResult::Ignored;
  // Before the first layout the window is known only from the event.
  if (m_window.width <= 0 || m_window.height <= 0) m_window = ctx.viewport;

  if (const auto* p = std::get_if<vemo_ui::PointerEvent>(&event)) {
    const Zone zone = zone_at(p->position);
    if (p->action == PointerAction::Move) {
      const std::optional<Zone> hover = zone == Zone::Button || zone == Zone::Close ? std::optional(zone) : std::nullopt;
      if (hover != m_hover) request_redraw();
      m_hover = hover;
    } else if (p->button == vemo_ui::PointerButton::Primary) {
      if (p->action == PointerAction::Press) {
        m_pressed = zone;
      } else {
        // A press that began elsewhere (before the sheet opened, or dragged in from another
        // zone) must not confirm or dismiss on its release.
        const bool same = m_pressed == zone;
        m_pressed.reset();
        if (same && zone == Zone::Button) press(Control::Button);
        else if (same && (zone == Zone::Outside || zone == Zone::Close)) dismiss();
      }
    }
    return EventResult::Handled;
  }
  if (const auto* k = std::get_if<vemo_ui::KeyEvent>(&event)) {
    if (k->state != vemo_ui::KeyState::Pressed) return EventResult::Handled;
    if (vemo_ui::is_key(event, "Escape")) dismiss();
    else if (vemo_ui::is_key(event, "Tab") || vemo_ui::is_key(event, "Tab", vemo_ui::Modifiers{.shift = true}))
      move_focus();
    else if ((vemo_ui::is_key(event, "Enter") || vemo_ui::is_key(event, " ")) && !k->repeat) press(m_focus);
    return EventResult::Handled;
  }
  if (std::holds_alternative<vemo_ui::WheelEvent>(event) || std::holds_alternative<vemo_ui::TextInputEvent>(event) ||
      std::holds_alternative<vemo_ui::TextEditingEvent>(event))
    return EventResult::Handled;
  if (std::holds_alternative<vemo_ui::PointerLeaveEvent>(event) && m_hover) {
    m_hover.reset();
    request_redraw();
  }
  return EventResult::Ignored;
}

vemo_ui::CursorShape SheetView::cursor_shape(Point position) const {
  if (!m_content) return vemo_ui::CursorShape::Default;
  const Zone zone = zone_at(position);
  return zone == Zone::Button || zone == Zone::Close ? vemo_ui::CursorShape::Pointer : vemo_ui::CursorShape::Default;
}

void SheetView::collect_damage(std::vector<Rect>& damage) const {
  // The scrim covers the whole window, so any change repaints all of it.
  if (m_needs_redraw) damage.push_back(Rect{0, 0, m_window.width, m_window.height});
}

void SheetView::draw_scrim(vemo_ui::Painter& painter) const {
  if (!m_content) return;
  painter.fill_rect(Rect{0, 0, m_window.width, m_window.height}, painter.theme().colors.backdrop.faded(0.72));
}

void SheetView::draw_overlay(vemo_ui::Painter& painter) {
  if (!m_content) return;
  const auto& theme = painter.theme();
  const auto& c = theme.colors;
  const SheetGeometry g = sheet_geometry(m_window, *m_content, m_scale);
  const SheetContent& content = *m_content;

  if (!m_scrim_by_owner) draw_scrim(painter);
  painter.fill_rounded(g.card, theme.radii.sheet, c.surface);
  painter.stroke_rounded(g.card.inset(0.5, 0.5), theme.radii.sheet, c.border, 1);

  const vemo_ui::TextStyle title{theme.title_size(), vemo_ui::FontWeight::Medium};
  const vemo_ui::TextStyle body{theme.body_size()};
  painter.draw_text_clipped(content.title, {g.title.x, g.title.y}, title, c.text, g.title.width);
  painter.draw_text_clipped(content.summary, {g.summary.x, g.summary.y}, body, c.secondary_text, g.summary.width);
  for (std::size_t i = 0; i < g.lines.size(); ++i) {
    const Rect& line = g.lines[i];
    const double dot = 5 * m_scale;
    painter.fill_rect(Rect{line.x, line.y + dot, dot, dot}, c.accent);
    painter.draw_text_clipped(content.details[i], {line.x + 9 * m_scale + 5, line.y}, body, c.text,
                              line.right() - (line.x + 9 * m_scale + 5));
  }

  if (g.button && content.action) {
    const Rect b = *g.button;
    const double radius = std::min(b.height / 2, 8.0);
    const Color tone = sheet_action_is_danger(*content.action) ? c.danger : c.accent;
    painter.fill_rounded(b, radius, tone.faded(m_hover == Zone::Button ? 0.22 : 0.14));
    painter.stroke_rounded(b, radius, tone, 1.5);
    const std::string label = i18n::tr(sheet_action_label_id(*content.action));
    const vemo_ui::TextStyle label_style{theme.body_size(), vemo_ui::FontWeight::Medium};
    const double w = std::min(painter.measure_text(label, label_style).width, b.width - 16);
    const double label_height = painter.measure_text(label, label_style).height;
    painter.draw_text_clipped(label, {b.x + (b.width - w) / 2, b.y + (b.height - label_height) / 2}, label_style, tone,
                              b.width - 16);
    if (m_focus == Control::Button)
      painter.stroke_rounded(b.inset(-3.5, -3.5), radius + 3.5, c.focus, 2);
  }

  const Rect glyph = g.close.inset(3, 4);
  if (m_hover == Zone::Close) painter.fill_rounded(glyph, theme.radii.control, vemo_ui::Colors::lift(c.surface, 0.5));
  const Point mid = glyph.center();
  const double arm = 5 * m_scale;
  painter.stroke_line({mid.x - arm, mid.y - arm}, {mid.x + arm, mid.y + arm}, c.secondary_text, 1.5);
  painter.stroke_line({mid.x - arm, mid.y + arm}, {mid.x + arm, mid.y - arm}, c.secondary_text, 1.5);
  if (m_focus == Control::Close) painter.stroke_rounded(glyph, theme.radii.control, c.focus, 2);
}

std::optional<vemo_ui::AccessNode> SheetView::accessibility() const {
  using vemo_ui::AccessNode;
  using vemo_ui::AccessRole;
  using vemo_ui::AccessState;
  if (!m_content) return std::nullopt;
  const SheetContent& content = *m_content;
  const SheetGeometry g = sheet_geometry(m_window, content, m_scale);

  std::string details;
  for (std::size_t i = 0; i < g.lines.size(); ++i) details += (i == 0 ? "" : ". ") + content.details[i];
  std::string description =
      details.empty()
          ? i18n::tr_args("files-a11y-dialog-close", {{"summary", content.summary}})
          : i18n::tr_args("files-a11y-panel-details",
                          {{"title", content.title}, {"summary", content.summary}, {"details", details}});

  std::vector<AccessNode> children;
  children.push_back(AccessNode("files.sheet.title", AccessRole::Text, content.title).with_bounds(g.title));
  children.push_back(AccessNode("files.sheet.summary", AccessRole::Text, content.summary).with_bounds(g.summary));
  for (std::size_t i = 0; i < g.lines.size(); ++i)
    children.push_back(
        AccessNode("files.sheet.detail:" + std::to_string(i), AccessRole::Text, content.details[i]).with_bounds(g.lines[i]));
  if (g.button && content.action)
    children.push_back(AccessNode("files.sheet.confirm", AccessRole::Button, i18n::tr(sheet_action_label_id(*content.action)))
                           .with_description(i18n::tr(sheet_action_description_id(*content.action)))
                           .with_bounds(*g.button)
                           .with_state(AccessState::Focusable)
                           .with_state(AccessState::Focused, m_focus == Control::Button)
                           .with_action("default"));
  children.push_back(AccessNode("files.sheet.close", AccessRole::Button, i18n::tr("files-sheet-close"))
                         .with_bounds(g.close)
                         .with_state(AccessState::Focusable)
                         .with_state(AccessState::Focused, m_focus == Control::Close)
                         .with_action("default"));
  return AccessNode("files.sheet", AccessRole::Dialog, content.title)
      .with_description(std::move(description))
      .with_bounds(g.card)
      .with_children(std::move(children));
}

bool SheetView::perform_semantic_action(std::string_view node_id, std::string_view action) {
  if (!m_content || (action != "default" && action != "activate")) return false;
  if (node_id == "files.sheet.close") {
    dismiss();
    return true;
  }
  if (node_id == "files.sheet.confirm" && m_content->action) {
    press(Control::Button);
    return true;
  }
  return false;
}

}  // namespace vemo::views
