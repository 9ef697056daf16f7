/*
 * Lays out, draws and drives a modal sheet: a card centred over a scrim, with a title, a summary,
 * bulleted detail lines, optional choice rows of options, an optional alert, an optional action
 * button and a close control. sheet_geometry derives every rectangle from the window size, the
 * content and the text scale. Drawing, hit testing and accessibility each recompute it from the
 * same inputs, so they always agree. Pointer, key and semantic actions all lead into press,
 * dismiss and choose, which move focus and queue reports for the owner. build_layout records the
 * viewport and scale that geometry needs, and most entry points do nothing while no content is
 * open.
 */
#include "views/sheet/sheet_view.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "i18n/catalog.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"

namespace vemo::views {

using vemo_ui::Color;
using vemo_ui::EventResult;
using vemo_ui::Point;
using vemo_ui::Rect;

namespace {
// Horizontal margin between the card edge and its content; unlike the vertical measures it is not
// multiplied by the text scale.
constexpr double kInset = 24;
// Multiplied by the scale wherever it is used, both in the natural height and in the bottom limit
// for detail lines.
constexpr double kButtonBand = 58;  // the height a button adds to the card
// Applied after the clamp to the window, so it wins: a window 150 high still gets a card 180 high.
constexpr double kMinHeight = 180;
constexpr double kChoicePitch = 44;  // one choice row of a form
constexpr double kOptionPitch = 36;  // each further line of a row's options

// Bounding box of the rectangles, seeded from the first one so no sentinel values are needed; an
// empty list gives a default Rect.
Rect union_of(const std::vector<Rect>& rects) {
  if (rects.empty()) return {};
  double x0 = rects.front().x, y0 = rects.front().y, x1 = rects.front().right(), y1 = rects.front().bottom();
  for (const Rect& r : rects) {
    x0 = std::min(x0, r.x), y0 = std::min(y0, r.y), x1 = std::max(x1, r.right()), y1 = std::max(y1, r.bottom());
  }
  return Rect::from_edges(x0, y0, x1, y1);
}
}  // namespace

// The fallback after the switch covers enum values that match no case.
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
    case SheetActionKind::Share: return "files-share-composer-submit";
  }
  return "files-sheet-close";
}

// PermanentDelete and EmptyTrash share one loss text; the trailing return is the fallback for
// unmatched values.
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
    case SheetActionKind::Share: return "files-share-composer-submit-detail";
  }
  return "files-permanent-delete-loss";
}

// These kinds colour the button in the danger tone and make open put the first focus on Close
// rather than on the button.
bool sheet_action_is_danger(SheetActionKind kind) {
  return kind == SheetActionKind::DestructiveEviction || kind == SheetActionKind::PermanentDelete ||
         kind == SheetActionKind::EmptyTrash || kind == SheetActionKind::QuitCancellingOperations;
}

// A scale below 1 is raised to 1, so small text never shrinks the card. Width example: a 1000 wide
// window at s = 1 gives min(1000, 680) − 32 = 648.
SheetGeometry sheet_geometry(vemo_ui::Size window, const SheetContent& content, double scale) {
  const double s = std::max(scale, 1.0);
  const double width = std::min(std::max(window.width, 320.0), 680.0 * s) - 32;
  // Detail lines beyond max_lines are never laid out, drawn or exposed.
  const std::size_t wanted = std::min(content.details.size(), SheetGeometry::max_lines);
  // A form (choices or an alert) uses the full height formula even when it has no detail lines.
  const bool form = !content.choices.empty() || content.alert;
  // Options go side by side, as many to a line as leave each about 150 wide; a row with more
  // options takes more lines. When that makes the card taller than the window, every row keeps
  // to one line (its options cut short), so that none lies under the button.
  const double label_width = std::min(130 * s, (width - 2 * kInset) * 0.3);
  const double options_width = width - 2 * kInset - label_width - 8;
  bool one_line = false;
  // one_line is captured by reference, so flipping it below changes what this lambda and lines_of
  // return. The lower bound of 1 keeps the later divisions by the per-line count from dividing by
  // zero when a row has no options.
  const auto per_line = [&](std::size_t options) {
    if (one_line) return std::max<std::size_t>(1, options);
    const auto fit = static_cast<std::size_t>(std::max(1.0, std::floor(options_width / (150 * s))));
    return std::max<std::size_t>(1, std::min(options, fit));
  };
  // Ceiling division: 7 options at 3 per line give 3 lines; a row with no options still counts one
  // line.
  const auto lines_of = [&](const SheetChoice& choice) {
    const std::size_t each = per_line(choice.options.size());
    return std::max<std::size_t>(1, (choice.options.size() + each - 1) / each);
  };
  // Each choice row adds 44, plus 36 for every line after its first. The base is 116, plus one
  // line pitch per detail line and per alert, all times s. A sheet with no details and no form
  // gets a fixed 143 × s. The button band adds 58 × s.
  const auto natural_height = [&] {
    double choice_height = 0;
    for (const SheetChoice& choice : content.choices)
      choice_height += kChoicePitch + kOptionPitch * static_cast<double>(lines_of(choice) - 1);
    double h = wanted == 0 && !form ? 143 * s
                                    : (116 + SheetGeometry::line_pitch * static_cast<double>(wanted) + choice_height +
                                       (content.alert ? SheetGeometry::line_pitch : 0)) *
                                          s;
    return content.action ? h + kButtonBand * s : h;
  };
  double height = natural_height();
  // The second pass runs only for sheets with choices, and only when the first pass does not fit
  // the window minus a 16 margin on each side.
  if (!content.choices.empty() && height > window.height - 32) {
    one_line = true;
    height = natural_height();
  }
  height = std::max(std::min(height, window.height - 32), kMinHeight);

  SheetGeometry g;
  // The card is centred both ways in the window.
  g.card = Rect{(window.width - width) / 2, (window.height - height) / 2, width, height};
  const double x0 = g.card.x, y0 = g.card.y, x1 = g.card.right(), y1 = g.card.bottom();
  // The title stops 80 × s short of the right edge and the summary 48 × s short, leaving room for
  // the close control.
  g.title = Rect::from_edges(x0 + kInset, y0 + 23 * s, x1 - 80 * s, y0 + 53 * s);
  g.summary = Rect::from_edges(x0 + kInset, y0 + 53 * s, x1 - 48 * s, y0 + 88 * s);
  // Detail lines whose top falls below this limit are dropped, so g.lines can be shorter than
  // wanted. Drawing and accessibility iterate g.lines and show only the lines kept.
  const double last_top = y1 - (26 + (content.action ? kButtonBand : 0)) * s;
  double top = y0 + 88 * s;
  for (std::size_t i = 0; i < wanted; ++i) {
    if (top > last_top) break;
    g.lines.push_back(Rect{x0 + kInset, top, width - 2 * kInset, SheetGeometry::line_pitch * s});
    top += SheetGeometry::line_pitch * s;
  }
  // Choice rows: the label on the left, the options sharing the rest of the width. A row is
  // always placed, so that every option stays reachable however short the window.
  for (const SheetChoice& choice : content.choices) {
    // The label is 36 × s high and starts at the row's top; its text is centred vertically when
    // drawn.
    g.choice_labels.push_back(Rect{x0 + kInset, top, label_width, 36 * s});
    std::vector<Rect> options;
    const double left = x0 + kInset + label_width + 8;
    const std::size_t each_line = per_line(choice.options.size());
    // Each slot gets an equal share of the options width; the option rectangle is 4 narrower,
    // leaving a gap between neighbours.
    const double each = options_width / static_cast<double>(each_line);
    for (std::size_t i = 0; i < choice.options.size(); ++i) {
      const double line = static_cast<double>(i / each_line);
      options.push_back(Rect{left + each * static_cast<double>(i % each_line), top + (2 + kOptionPitch * line) * s,
                             each - 4, 32 * s});
    }
    g.choice_options.push_back(std::move(options));
    // Advances by the same amount natural_height counted for this row, so the alert lands where
    // the height allowed for it.
    top += (kChoicePitch + kOptionPitch * static_cast<double>(lines_of(choice) - 1)) * s;
  }
  // The alert sits 4 × s below the last choice row.
  if (content.alert) g.alert = Rect{x0 + kInset, top + 4 * s, width - 2 * kInset, SheetGeometry::line_pitch * s};
  // The button spans the inner width in a band from 50 × s to 14 × s above the card's bottom.
  if (content.action) g.button = Rect::from_edges(x0 + kInset, y1 - 50 * s, x1 - kInset, y1 - 14 * s);
  // The close control is 38 × s wide and 40 × s high; its offsets of 8 from the right and 6 from
  // the top are not scaled.
  g.close = Rect::from_edges(x1 - 8 - 38 * s, y0 + 6, x1 - 8, y0 + 6 + 40 * s);
  return g;
}

// Focus starts on the first choice row of a form. Otherwise it starts on Close when there is no
// action or the action is a danger kind, so an immediate Enter dismisses instead of confirming.
// Hover tracking from any earlier sheet is cleared.
void SheetView::open(SheetContent content) {
  const bool safe_first = !content.action || sheet_action_is_danger(*content.action);
  m_focus = !content.choices.empty() ? Control::Choice : safe_first ? Control::Close : Control::Button;
  m_focus_row = 0;
  m_content = std::move(content);
  m_pointer.reset();
  request_redraw();
}

// Does nothing while no sheet is open or when the content is unchanged. Otherwise it keeps the
// focus valid for the new content: Button focus without an action moves to Close, and a focused
// row past the new end moves to the last row, or to Button or Close when no rows remain. Hover
// tracking is kept.
void SheetView::update_content(SheetContent content) {
  if (!m_content || *m_content == content) return;
  if (!content.action && m_focus == Control::Button) m_focus = Control::Close;
  if (m_focus == Control::Choice && m_focus_row >= content.choices.size()) {
    if (content.choices.empty()) m_focus = content.action ? Control::Button : Control::Close;
    else m_focus_row = content.choices.size() - 1;
  }
  m_content = std::move(content);
  request_redraw();
}

// Closes without queuing a report; dismiss is the variant that also reports Closed.
void SheetView::close() {
  if (!m_content) return;
  m_content.reset();
  m_pointer.reset();
  request_redraw();
}

std::optional<SheetView::Control> SheetView::focused_control() const {
  if (!m_content) return std::nullopt;
  return m_focus;
}

std::optional<std::size_t> SheetView::focused_choice() const {
  if (!m_content || m_focus != Control::Choice) return std::nullopt;
  return m_focus_row;
}

std::optional<SheetGeometry> SheetView::geometry() const {
  if (!m_content) return std::nullopt;
  return sheet_geometry(m_window, *m_content, m_scale);
}

// The Closed report is queued after the content is cleared, so the owner sees a closed sheet when
// it reads it.
void SheetView::dismiss() {
  if (!m_content) return;
  close();
  m_reports.push_back(sheet_report::Closed{});
}

// A focused choice row acts as the button, so Enter on a row confirms the form. Close, or any
// control when there is no action, dismisses with a Closed report.
void SheetView::press(Control control) {
  if (!m_content) return;
  if (control == Control::Choice) control = Control::Button;
  if (control == Control::Close || !m_content->action) {
    dismiss();
    return;
  }
  const SheetActionKind kind = *m_content->action;
  // A form stays open: its owner closes it once what was chosen has been accepted.
  if (m_content->choices.empty()) close();
  m_reports.push_back(sheet_report::Confirm{kind});
}

// Out-of-range rows or options are ignored. The stored selection is not changed here; the owner
// sees a Choose report only when the option differs from the selected one, and the drawn selection
// follows once new content arrives.
void SheetView::choose(std::size_t row, std::size_t option) {
  if (!m_content || row >= m_content->choices.size() || option >= m_content->choices[row].options.size()) return;
  m_focus = Control::Choice;
  m_focus_row = row;
  request_redraw();
  if (m_content->choices[row].selected != option) m_reports.push_back(sheet_report::Choose{row, option});
}

// One stop per choice row, one for the button when there is an action, and one for Close. For
// example, two rows plus an action give stops 0 and 1 for the rows, 2 for the button and 3 for
// Close.
std::size_t SheetView::focus_stops() const {
  return (m_content ? m_content->choices.size() : 0) + (m_content && m_content->action ? 1 : 0) + 1;
}

// Must only be called while content is open, since it dereferences it. Button focus without an
// action counts as the Close stop.
std::size_t SheetView::focus_stop() const {
  const std::size_t rows = m_content->choices.size();
  if (m_focus == Control::Choice) return m_focus_row;
  if (m_focus == Control::Button && m_content->action) return rows;
  return focus_stops() - 1;
}

void SheetView::set_focus_stop(std::size_t stop) {
  const std::size_t rows = m_content->choices.size();
  if (stop < rows) {
    m_focus = Control::Choice;
    m_focus_row = stop;
  } else if (stop == rows && m_content->action) {
    m_focus = Control::Button;
  } else {
    m_focus = Control::Close;
  }
}

// Stepping backward adds stops − 1 modulo stops, which avoids unsigned underflow: from stop 0 of
// 4, backward gives 3, the Close stop.
void SheetView::move_focus(bool backward) {
  if (!m_content) return;
  const std::size_t stops = focus_stops();
  set_focus_stop((focus_stop() + (backward ? stops - 1 : 1)) % stops);
  request_redraw();
}

// Must only be called while content is open. The button is tested first, then the card bounds,
// then Close before the options; any other point inside the card is Card.
SheetView::Hit SheetView::hit_at(Point p) const {
  const SheetGeometry g = sheet_geometry(m_window, *m_content, m_scale);
  if (g.button && g.button->contains(p)) return {Zone::Button};
  if (!g.card.contains(p)) return {Zone::Outside};
  if (g.close.contains(p)) return {Zone::Close};
  for (std::size_t row = 0; row < g.choice_options.size(); ++row)
    for (std::size_t option = 0; option < g.choice_options[row].size(); ++option)
      if (g.choice_options[row][option].contains(p)) return {Zone::Option, row, option};
  return {Zone::Card};
}

// A change of viewport or text scale changes the whole geometry, so it forces a redraw. The node
// takes no layout space, and the sheet paints itself through draw_overlay.
vemo_ui::LayoutNode SheetView::build_layout(vemo_ui::LayoutContext& ctx) {
  if (m_window != ctx.viewport || m_scale != ctx.theme.text_length_scale()) request_redraw();
  m_window = ctx.viewport;
  m_scale = ctx.theme.text_length_scale();
  return vemo_ui::LayoutNode::leaf(this, vemo_ui::Length::fixed(0), vemo_ui::Length::fixed(0));
}

// While a sheet is open, pointer, key, wheel and text events are all reported as handled, even
// when nothing reacts.
EventResult SheetView::handle_event(const vemo_ui::Event& event, vemo_ui::EventContext& ctx) {
  using vemo_ui::PointerAction;
  if (!m_content) return EventResult::Ignored;
  // Before the first layout the window is known only from the event.
  if (m_window.width <= 0 || m_window.height <= 0) m_window = ctx.viewport;

  if (const auto* p = std::get_if<vemo_ui::PointerEvent>(&event)) {
    // The hit, and whether its zone is Button, Close or Option, go to the pointer tracker. A
    // completed click outside the card dismisses the sheet, just as Close does.
    const Hit hit = hit_at(p->position);
    const auto outcome =
        m_pointer.handle(*p, hit, hit.zone == Zone::Button || hit.zone == Zone::Close || hit.zone == Zone::Option);
    if (outcome.hover_changed) request_redraw();
    if (const auto& clicked = outcome.clicked) {
      if (clicked->zone == Zone::Button) press(Control::Button);
      else if (clicked->zone == Zone::Outside || clicked->zone == Zone::Close) dismiss();
      else if (clicked->zone == Zone::Option) choose(clicked->row, clicked->option);
    }
    return EventResult::Handled;
  }
  if (const auto* k = std::get_if<vemo_ui::KeyEvent>(&event)) {
    // Releases are consumed but never act; only presses do.
    if (k->state != vemo_ui::KeyState::Pressed) return EventResult::Handled;
    const std::optional<std::size_t> row = focused_choice();
    const auto options = row ? m_content->choices[*row].options.size() : 0;
    const auto selected = row ? m_content->choices[*row].selected : 0;
    // Keys on a focused row with options move the selection: arrows stop at the ends, Home and End
    // jump to them, and Space wraps (with 3 options and 2 selected it chooses 0). On a row with
    // options Space never presses; elsewhere Space and Enter press the focused control, but not on
    // key repeat.
    if (vemo_ui::is_key(event, "Escape")) dismiss();
    else if (vemo_ui::is_key(event, "Tab")) move_focus(false);
    else if (vemo_ui::is_key(event, "Tab", vemo_ui::Modifiers{.shift = true})) move_focus(true);
    else if (row && options > 0 && vemo_ui::is_key(event, "ArrowLeft")) choose(*row, selected == 0 ? 0 : selected - 1);
    else if (row && options > 0 && vemo_ui::is_key(event, "ArrowRight")) choose(*row, std::min(selected + 1, options - 1));
    else if (row && options > 0 && vemo_ui::is_key(event, "Home")) choose(*row, 0);
    else if (row && options > 0 && vemo_ui::is_key(event, "End")) choose(*row, options - 1);
    else if (row && options > 0 && vemo_ui::is_key(event, " ")) choose(*row, (selected + 1) % options);
    else if ((vemo_ui::is_key(event, "Enter") || vemo_ui::is_key(event, " ")) && !k->repeat) press(m_focus);
    return EventResult::Handled;
  }
  // Swallowed while the sheet is open.
  if (std::holds_alternative<vemo_ui::WheelEvent>(event) || std::holds_alternative<vemo_ui::TextInputEvent>(event) ||
      std::holds_alternative<vemo_ui::TextEditingEvent>(event))
    return EventResult::Handled;
  // Leaving the window only clears hover; the event still returns Ignored.
  if (std::holds_alternative<vemo_ui::PointerLeaveEvent>(event) && m_pointer.leave()) request_redraw();
  return EventResult::Ignored;
}

// The pointer shape is shown over exactly the zones that react to clicks.
vemo_ui::CursorShape SheetView::cursor_shape(Point position) const {
  if (!m_content) return vemo_ui::CursorShape::Default;
  const Zone zone = hit_at(position).zone;
  return zone == Zone::Button || zone == Zone::Close || zone == Zone::Option ? vemo_ui::CursorShape::Pointer
                                                                             : vemo_ui::CursorShape::Default;
}

void SheetView::collect_damage(std::vector<Rect>& damage) const {
  // The scrim covers the whole window, so any change repaints all of it.
  if (m_needs_redraw) damage.push_back(Rect{0, 0, m_window.width, m_window.height});
}

// The scrim covers the whole window with the backdrop colour faded to 0.72.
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

  // The scrim is drawn here only when the owner does not paint it itself.
  if (!m_scrim_by_owner) draw_scrim(painter);
  painter.fill_rounded(g.card, theme.radii.sheet, c.surface);
  painter.stroke_rounded(g.card.inset(0.5, 0.5), theme.radii.sheet, c.border, 1);

  const vemo_ui::TextStyle title{theme.title_size(), vemo_ui::FontWeight::Medium};
  const vemo_ui::TextStyle body{theme.body_size()};
  painter.draw_text_clipped(content.title, {g.title.x, g.title.y}, title, c.text, g.title.width);
  painter.draw_text_clipped(content.summary, {g.summary.x, g.summary.y}, body, c.secondary_text, g.summary.width);
  // Each kept detail line gets a square accent bullet 5 × scale wide; its text starts 9 × scale +
  // 5 to the right and is clipped at the line's right edge.
  for (std::size_t i = 0; i < g.lines.size(); ++i) {
    const Rect& line = g.lines[i];
    const double dot = 5 * m_scale;
    painter.fill_rect(Rect{line.x, line.y + dot, dot, dot}, c.accent);
    painter.draw_text_clipped(content.details[i], {line.x + 9 * m_scale + 5, line.y}, body, c.text,
                              line.right() - (line.x + 9 * m_scale + 5));
  }

  for (std::size_t row = 0; row < g.choice_options.size(); ++row) {
    const SheetChoice& choice = content.choices[row];
    const Rect label = g.choice_labels[row];
    const double label_height = painter.measure_text(choice.label, body).height;
    painter.draw_text_clipped(choice.label, {label.x, label.y + (label.height - label_height) / 2}, body,
                              c.secondary_text, label.width);
    const auto& options = g.choice_options[row];
    for (std::size_t i = 0; i < options.size(); ++i) {
      const Rect o = options[i];
      // The chosen fill wins over the hover fill, so a hovered chosen option looks the same as an
      // unhovered one.
      const bool chosen = i == choice.selected;
      const bool hovered = m_pointer.hover() && m_pointer.hover()->zone == Zone::Option && m_pointer.hover()->row == row && m_pointer.hover()->option == i;
      const double radius = std::min(o.height / 2, 6.0);
      if (chosen) painter.fill_rounded(o, radius, c.accent.faded(0.22));
      else if (hovered) painter.fill_rounded(o, radius, vemo_ui::Colors::lift(c.surface, 0.5));
      painter.stroke_rounded(o.inset(0.5, 0.5), radius, chosen ? c.accent : c.border, chosen ? 1.5 : 1);
      const vemo_ui::TextStyle style{theme.body_size(), chosen ? vemo_ui::FontWeight::Medium : vemo_ui::FontWeight::Normal};
      const auto size = painter.measure_text(choice.options[i], style);
      // Text is centred and clipped, with at least 5 free on each side of the option.
      const double w = std::min(size.width, o.width - 10);
      painter.draw_text_clipped(choice.options[i], {o.x + (o.width - w) / 2, o.y + (o.height - size.height) / 2}, style,
                                chosen ? c.text : c.secondary_text, o.width - 10);
    }
    // The ring surrounds the union of the row's options, grown by 3.5 on every side; a row without
    // options gets no ring.
    if (m_focus == Control::Choice && m_focus_row == row && !options.empty()) {
      const Rect band = union_of(options);
      painter.stroke_rounded(band.inset(-3.5, -3.5), 9.5, c.focus, 2);
    }
  }
  if (g.alert && content.alert)
    painter.draw_text_clipped(*content.alert, {g.alert->x, g.alert->y}, body, c.danger, g.alert->width);

  if (g.button && content.action) {
    const Rect b = *g.button;
    const double radius = std::min(b.height / 2, 8.0);
    // Danger actions use the danger tone; the fill strengthens from 0.14 to 0.22 while the pointer
    // is over the button.
    const Color tone = sheet_action_is_danger(*content.action) ? c.danger : c.accent;
    painter.fill_rounded(b, radius, tone.faded(m_pointer.hover() && m_pointer.hover()->zone == Zone::Button ? 0.22 : 0.14));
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

  // The close glyph is an X with arms 5 × scale long drawn inside the inset close rectangle; the
  // hover fill and the focus ring use the same rectangle.
  const Rect glyph = g.close.inset(3, 4);
  if (m_pointer.hover() && m_pointer.hover()->zone == Zone::Close) painter.fill_rounded(glyph, theme.radii.control, vemo_ui::Colors::lift(c.surface, 0.5));
  const Point mid = glyph.center();
  const double arm = 5 * m_scale;
  painter.stroke_line({mid.x - arm, mid.y - arm}, {mid.x + arm, mid.y + arm}, c.secondary_text, 1.5);
  painter.stroke_line({mid.x - arm, mid.y + arm}, {mid.x + arm, mid.y - arm}, c.secondary_text, 1.5);
  if (m_focus == Control::Close) painter.stroke_rounded(glyph, theme.radii.control, c.focus, 2);
}

// The tree mirrors the geometry, so only detail lines that fit in the card are exposed.
std::optional<vemo_ui::AccessNode> SheetView::accessibility() const {
  using vemo_ui::AccessNode;
  using vemo_ui::AccessRole;
  using vemo_ui::AccessState;
  if (!m_content) return std::nullopt;
  const SheetContent& content = *m_content;
  const SheetGeometry g = sheet_geometry(m_window, content, m_scale);

  // Kept detail lines are joined with ". ". When none fit, the dialog's description uses the
  // summary-only text.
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
  // Each choice row is a tab list and each option a tab with the id
  // "files.sheet.choice:<row>:<option>". perform_semantic_action parses that form back.
  for (std::size_t row = 0; row < g.choice_options.size(); ++row) {
    const SheetChoice& choice = content.choices[row];
    const std::string id = "files.sheet.choice:" + std::to_string(row);
    std::vector<AccessNode> options;
    for (std::size_t i = 0; i < g.choice_options[row].size(); ++i)
      options.push_back(AccessNode(id + ":" + std::to_string(i), AccessRole::Tab, choice.options[i])
                            .with_bounds(g.choice_options[row][i])
                            .with_state(AccessState::Selected, i == choice.selected)
                            .with_action("default"));
    // The row's bounds include its label as well as its options.
    std::vector<Rect> parts = g.choice_options[row];
    parts.push_back(g.choice_labels[row]);
    const Rect band = union_of(parts);
    // The value is the selected option's text, or empty when selected is outside the option list.
    children.push_back(AccessNode(id, AccessRole::TabList, choice.label)
                           .with_optional_value(choice.selected < choice.options.size()
                                                    ? std::optional(choice.options[choice.selected])
                                                    : std::nullopt)
                           .with_bounds(band)
                           .with_state(AccessState::Focusable)
                           .with_state(AccessState::Focused, m_focus == Control::Choice && m_focus_row == row)
                           .with_children(std::move(options)));
  }
  if (g.alert && content.alert)
    children.push_back(AccessNode("files.sheet.alert", AccessRole::Status, *content.alert).with_bounds(*g.alert));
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

// Only the "default" and "activate" actions are accepted, and Confirm requires an action. For
// example, "files.sheet.choice:1:2" chooses option 2 of row 1.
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
  // An option of a choice row: "files.sheet.choice:<row>:<option>".
  constexpr std::string_view choice_prefix = "files.sheet.choice:";
  // The id of the tab list itself, "files.sheet.choice:1", has no second colon and returns false.
  if (node_id.starts_with(choice_prefix)) {
    const std::string_view rest = node_id.substr(choice_prefix.size());
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) return false;
    std::size_t row = 0, option = 0;
    // Each number must be non-empty and fully consumed by from_chars, so "1:2x" and "1:" are
    // rejected; values past the range of size_t fail too.
    const auto parse = [](std::string_view text, std::size_t& out) {
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
      return error == std::errc() && end == text.data() + text.size() && !text.empty();
    };
    if (!parse(rest.substr(0, colon), row) || !parse(rest.substr(colon + 1), option)) return false;
    if (row >= m_content->choices.size() || option >= m_content->choices[row].options.size()) return false;
    choose(row, option);
    return true;
  }
  return false;
}

}  // namespace vemo::views
