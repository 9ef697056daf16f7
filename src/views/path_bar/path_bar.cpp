/*
 * Builds breadcrumbs for a folder, fits them into the bar's width, and runs a bar widget that
 * switches between clickable crumbs and an autocomplete text field. set_location turns the path,
 * home folder and roots into crumbs. Each draw measures the labels and calls place_crumbs to
 * refresh m_items; hover hit tests, the focus ring and accessibility bounds then read those items.
 * Events go to the field while editing and otherwise to handle_crumb_event. Both paths queue
 * Navigate or Open reports, which the application collects with take_reports. Editing is requested
 * through m_edit_requested and starts only after crumb handling returns.
 */
#include "views/path_bar/path_bar.hpp"

#include <algorithm>

#include "i18n/catalog.hpp"
#include "model/path_input.hpp"
#include "model/workspace_roots.hpp"
#include "platform/text/lossy_utf8.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"

namespace vemo::views {

namespace fs = std::filesystem;
using vemo_ui::Point;
using vemo_ui::Rect;

namespace {
constexpr std::string_view separator = "\u203A";
constexpr std::string_view ellipsis = "\u2026";

// The crumbs below an anchor: one per normal component of `path` under it.
void append_components(Crumbs& out, const fs::path& anchor, const fs::path& path) {
  fs::path at = anchor;
  // Parts that are empty or "." are skipped. A trailing slash yields an empty last part, and a
  // path equal to the anchor yields ".", which adds no crumb.
  for (const auto& part : path.lexically_relative(anchor)) {
    if (part.empty() || part == "." || part == "/") continue;
    at /= part;
    // Each crumb's path builds up part by part. Example: anchor /srv/ws and path /srv/ws/src/x
    // give "src" → /srv/ws/src, then "x" → /srv/ws/src/x.
    out.crumbs.push_back({text::lossy_utf8(part.native()), at});
  }
}
}  // namespace

Crumbs build_crumbs(const fs::path& path, const std::optional<fs::path>& home, const std::vector<fs::path>& roots) {
  Crumbs out;
  // Roots are tried before home, in list order, so the first root containing the path wins. A
  // workspace inside the home folder is therefore anchored at the workspace.
  for (const auto& root : roots) {
    if (!model::starts_with_components(path, root)) continue;
    out.anchor = AnchorKind::WorkspaceRoot;
    // Trailing slashes are trimmed so that "/srv/ws/" labels as "ws". A bare "/" is kept, has an
    // empty filename and falls back to the translated workspace label.
    std::string text = root.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    std::string label = text::lossy_utf8(fs::path(text).filename().native());
    if (label.empty()) label = i18n::tr("files-place-workspace");
    out.crumbs.push_back({label, root});
    append_components(out, root, path);
    return out;
  }
  // An empty home path is never used as an anchor.
  if (home && !home->empty() && model::starts_with_components(path, *home)) {
    out.anchor = AnchorKind::Folder;
    out.crumbs.push_back({i18n::tr("files-place-home"), *home});
    append_components(out, *home, path);
    return out;
  }
  out.anchor = AnchorKind::FileSystemRoot;
  // The fallback anchor is labelled and located at "/", so any absolute path gets a crumb chain
  // from the root.
  out.crumbs.push_back({"/", "/"});
  append_components(out, "/", path);
  return out;
}

std::vector<CrumbItem> place_crumbs(const std::vector<double>& widths, double sep, double ellipsis_width,
                                    double start, double end, double margin) {
  // gap is the margin on both sides of a separator. pitch is the width a crumb takes when another
  // crumb follows it.
  const double gap = 2 * margin;
  std::vector<CrumbItem> items;
  if (widths.empty()) return items;
  const auto pitch = [&](double w) { return w + sep + gap; };
  double total = 0;
  // The last crumb adds only its own width. Example: widths {40, 50, 60}, separator 8, margin 6
  // give (40+20) + (50+20) + 60 = 190.
  for (std::size_t i = 0; i < widths.size(); ++i) total += i + 1 < widths.size() ? pitch(widths[i]) : widths[i];
  const std::size_t n = widths.size();
  std::vector<std::size_t> shown;
  bool collapsed = false;
  // Collapsing needs at least three crumbs. With one or two, all are placed even past `end`, and
  // draw clips them.
  if (start + total > end && n >= 3) {
    // First crumb, "…", then from the end as many as fit in what is left.
    const double budget = end - (start + pitch(widths[0])) - (ellipsis_width + sep + gap);
    // The last crumb is always kept, even when it alone exceeds the budget. The budget is what
    // remains after the first crumb and the "…" with its separator.
    std::vector<std::size_t> tail = {n - 1};
    double used = widths[n - 1];
    // Walks back from the second-to-last crumb down to crumb 1 and stops at the first that does
    // not fit. The kept tail is therefore one unbroken run ending at the last crumb.
    for (std::size_t i = n - 1; i-- > 1;) {
      if (used + pitch(widths[i]) > budget) break;
      used += pitch(widths[i]);
      tail.push_back(i);
    }
    std::reverse(tail.begin(), tail.end());
    // If the tail reaches crumb 1, nothing was dropped and no "…" is added. Example: with three
    // crumbs where crumb 1 still fits, the tail is {1, 2} and there is no ellipsis.
    collapsed = tail.front() > 1;
    shown.push_back(0);
    // SIZE_MAX marks the ellipsis slot in `shown`.
    if (collapsed) shown.push_back(SIZE_MAX);  // the "…"
    shown.insert(shown.end(), tail.begin(), tail.end());
  } else {
    for (std::size_t i = 0; i < n; ++i) shown.push_back(i);
  }
  double x = start;
  for (std::size_t k = 0; k < shown.size(); ++k) {
    CrumbItem item;
    // The ellipsis keeps an empty crumb index, and its width comes from ellipsis_width.
    if (shown[k] != SIZE_MAX) item.crumb = shown[k];
    item.width = shown[k] == SIZE_MAX ? ellipsis_width : widths[shown[k]];
    item.separator_before = k > 0;
    // Each item after the first is moved right by the separator and both margins. draw paints the
    // separator inside that space.
    if (k > 0) x += sep + gap;
    item.x = x;
    // Only the last crumb is current. The ellipsis's empty index never compares equal.
    item.current = item.crumb == n - 1;
    x += item.width;
    items.push_back(item);
  }
  return items;
}

PathBar::PathBar() {
  m_input.with_id("files.path_input").with_placeholder(i18n::tr("files-path-placeholder"));
}

void PathBar::set_location(const fs::path& path, const std::optional<fs::path>& home, const std::vector<fs::path>& roots,
                           const std::optional<std::string>& place_label) {
  // Identical calls return early so the cursor and hover survive. The empty-crumbs check makes the
  // first call build crumbs even when its arguments match the defaults.
  if (path == m_path && home == m_home && roots == m_roots && place_label == m_place_label && !m_crumbs.crumbs.empty())
    return;
  m_path = path;
  m_home = home;
  m_roots = roots;
  m_place_label = place_label;
  // A place label replaces the whole chain with one Folder-anchored crumb for the path.
  if (place_label) m_crumbs = Crumbs{AnchorKind::Folder, {Crumb{*place_label, path}}};
  else m_crumbs = build_crumbs(path, home, roots);
  // Cursor and hover point into the old crumbs and items, so they are cleared.
  m_cursor.reset();
  m_hover.reset();
  request_redraw();
}

void PathBar::begin_edit() {
  m_editing = true;
  m_edit_requested = false;
  // The field starts with the current path in tilde form, and the completion list is filled at
  // once.
  m_input.begin_edit(model::tilde_form(m_path, m_home));
  refresh_completions();
  request_redraw();
}

void PathBar::end_edit() {
  m_editing = false;
  m_input.close();
  // Clearing the completions keeps an old list from showing when editing starts again.
  m_input.set_completions({});
  request_redraw();
}

void PathBar::refresh_completions() {
  // With no source set, the field keeps whatever completions it already has.
  if (m_completions) m_input.set_completions(m_completions(m_input.text()));
}

double PathBar::height_for(const vemo_ui::Theme& theme) { return 32 * theme.text_length_scale(); }

vemo_ui::LayoutNode PathBar::build_layout(vemo_ui::LayoutContext& ctx) {
  // Kept for crumb_style and relayout, which run at draw time without a layout context.
  m_text_size = ctx.theme.body_size();
  m_length_scale = ctx.theme.text_length_scale();
  vemo_ui::LayoutNode node = vemo_ui::LayoutNode::row(this).with_width(vemo_ui::Length::flex()).with_height(
      vemo_ui::Length::fixed(height_for(ctx.theme)));
  // The field is a child only while editing. children_mut follows the same rule.
  if (m_editing) node.children.push_back(m_input.build_layout(ctx));
  return node;
}

void PathBar::apply_layout(const vemo_ui::LayoutNode& node) { Widget::apply_layout(node); }

std::vector<vemo_ui::Widget*> PathBar::children_mut() {
  if (m_editing) return {&m_input};
  return {};
}

void PathBar::relayout(vemo_ui::TextRenderer& text) {
  const vemo_ui::TextStyle style = crumb_style();
  std::vector<double> widths;
  for (const auto& c : m_crumbs.crumbs) widths.push_back(text.measure(c.label, style).width);
  // Crumbs start after the icon (10 plus its 16-unit side, scaled) and end 4 short of the right
  // edge. The margin scales with text length.
  m_items = place_crumbs(widths, text.measure(separator, style).width, text.measure(ellipsis, style).width,
                         m_bounds.x + 10 + 16 * m_length_scale, m_bounds.right() - 4, 6 * m_length_scale);
}

void PathBar::draw(vemo_ui::Painter& painter) {
  if (m_editing) {
    Widget::draw(painter);
    return;
  }
  const auto& colors = painter.theme().colors;
  painter.fill_rounded(m_bounds, painter.theme().radii.control, vemo_ui::Colors::lift(colors.surface, 0.6).faded(0.6));
  // Relaid out on every draw so m_items matches the current bounds and fonts. Hit testing uses the
  // items from the last draw.
  relayout(painter.text());
  const double icon_side = 16 * m_length_scale;
  // The icon sits 6 in from the left, centred vertically.
  const Rect icon_box{m_bounds.x + 2 + 4, m_bounds.center().y - icon_side / 2, icon_side, icon_side};
  // A workspace anchor gets the remote place icon, the file-system root gets the disk icon, and
  // other anchors get a folder icon.
  const vemo_ui::icons::Icon icon = m_crumbs.anchor == AnchorKind::WorkspaceRoot
                                        ? vemo_ui::icons::Icon::place(vemo_ui::icons::PlaceIcon::Remote)
                                    : m_crumbs.anchor == AnchorKind::FileSystemRoot
                                        ? vemo_ui::icons::Icon::place(vemo_ui::icons::PlaceIcon::Disk)
                                        : vemo_ui::icons::Icon::folder();
  vemo_ui::icons::draw_icon_in(painter, icon, icon_box, colors.secondary_text);
  const vemo_ui::TextStyle style = crumb_style();
  // Text is centred vertically using the measured height of "Ag".
  const double y = m_bounds.y + (m_bounds.height - painter.measure_text("Ag", style).height) / 2;
  painter.push_clip(m_bounds);
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    const CrumbItem& item = m_items[i];
    if (item.separator_before)
      painter.draw_text(separator, {item.x - 6 * m_length_scale - painter.measure_text(separator, style).width, y}, style,
                        colors.secondary_text);
    const std::string_view label = item.crumb ? std::string_view(m_crumbs.crumbs[*item.crumb].label) : ellipsis;
    // The current crumb always uses the text colour. m_hover indexes items, so the accent goes to
    // the hovered item.
    const vemo_ui::Color color = item.current ? colors.text : m_hover == i ? colors.accent : colors.secondary_text;
    painter.draw_text(label, {item.x, y}, style, color);
    // The focus ring marks the cursor crumb, or the last crumb when there is no cursor. It is
    // never drawn around the "…".
    if (m_focused && item.crumb && item.crumb == m_cursor.value_or(m_crumbs.crumbs.size() - 1))
      painter.stroke_rounded(Rect{item.x - 3, m_bounds.y + 4, item.width + 6, m_bounds.height - 8}, 4, colors.focus, 2);
  }
  painter.pop_clip();
}

void PathBar::draw_overlay(vemo_ui::Painter& painter) {
  if (m_editing) m_input.draw_overlay(painter);
}

vemo_ui::EventResult PathBar::handle_event(const vemo_ui::Event& event, vemo_ui::EventContext& ctx) {
  using vemo_ui::EventResult;
  EventResult result = EventResult::Ignored;
  if (m_editing) {
    result = m_input.handle_event(event, ctx);
    // Completions are refreshed only when the field reports a change.
    if (m_input.take_dirty()) refresh_completions();
    // Any outcome ends editing. Only Committed sends Open, with the typed text resolved against
    // the current folder and home.
    if (const auto outcome = m_input.take_outcome()) {
      if (*outcome == vemo_ui::EditOutcome::Committed)
        m_reports.push_back(path_bar_report::Open{model::resolve_typed_path(m_input.text(), m_path, m_home)});
      end_edit();
      result = EventResult::Handled;
    }
    // A press outside the field and its list ends editing without a message.
    if (const auto* p = std::get_if<vemo_ui::PointerEvent>(&event);
        m_editing && p && p->action == vemo_ui::PointerAction::Press && !m_bounds.contains(p->position) &&
        !(m_input.list_open() && m_input.list_rect().contains(p->position)))
      end_edit();
    return result;
  }
  // begin_edit runs here, after crumb handling, and clears m_edit_requested.
  result = handle_crumb_event(event);
  if (m_edit_requested) begin_edit();
  return result;
}

vemo_ui::EventResult PathBar::handle_crumb_event(const vemo_ui::Event& event) {
  using vemo_ui::EventResult;
  if (const auto* p = std::get_if<vemo_ui::PointerEvent>(&event)) {
    if (p->action == vemo_ui::PointerAction::Move) {
      std::optional<std::size_t> hover;
      // Hover needs the pointer inside the bar vertically. The x range reaches 3 beyond each
      // label. The "…" and the current crumb never take hover.
      const bool inside_y = p->position.y >= m_bounds.y && p->position.y < m_bounds.bottom();
      for (std::size_t i = 0; i < m_items.size() && inside_y; ++i) {
        const auto& item = m_items[i];
        if (!item.crumb || item.current) continue;
        if (p->position.x >= item.x - 3 && p->position.x < item.x + item.width + 3) {
          hover = i;
          break;
        }
      }
      if (hover != m_hover) {
        m_hover = hover;
        request_redraw();
      }
      // Moves stay Ignored even when hover changed, so other widgets still see them.
      return EventResult::Ignored;
    }
    if (p->action != vemo_ui::PointerAction::Press || p->button != vemo_ui::PointerButton::Primary ||
        !m_bounds.contains(p->position))
      return EventResult::Ignored;
    // A click uses the hover from the last move and re-checks the press position against that
    // item's range.
    if (m_hover && *m_hover < m_items.size()) {
      const auto& item = m_items[*m_hover];
      if (item.x - 3 <= p->position.x && p->position.x < item.x + item.width + 3) {
        m_reports.push_back(path_bar_report::Navigate{m_crumbs.crumbs[*item.crumb].path});
        return EventResult::Handled;
      }
    }
    // A primary press anywhere else in the bar, including on the current crumb or the "…", asks to
    // start editing.
    m_edit_requested = true;
    return EventResult::Handled;
  }
  if (std::holds_alternative<vemo_ui::PointerLeaveEvent>(event)) {
    if (m_hover) request_redraw();
    m_hover.reset();
    return EventResult::Ignored;
  }
  const auto* key = std::get_if<vemo_ui::KeyEvent>(&event);
  // Keys act only with focus, at least one crumb and no modifiers.
  if (!key || key->state != vemo_ui::KeyState::Pressed || !m_focused || m_crumbs.crumbs.empty() || !key->mods.none())
    return EventResult::Ignored;
  const std::size_t last = m_crumbs.crumbs.size() - 1;
  // Without a cursor, keys start from the last crumb. The value is clamped to the last index.
  const std::size_t c = std::min(m_cursor.value_or(last), last);
  // Left stops at the first crumb and does not wrap.
  if (key->key == "ArrowLeft") m_cursor = c == 0 ? 0 : c - 1;
  else if (key->key == "ArrowRight") m_cursor = std::min(c + 1, last);
  else if (key->key == "Home") m_cursor = 0;
  else if (key->key == "End") m_cursor = last;
  else if (key->key == "Enter") {
    // Enter on the last crumb starts editing. On any other crumb it navigates to that crumb's
    // folder.
    if (c == last) m_edit_requested = true;
    else m_reports.push_back(path_bar_report::Navigate{m_crumbs.crumbs[c].path});
  } else {
    return EventResult::Ignored;
  }
  request_redraw();
  return EventResult::Handled;
}

std::optional<vemo_ui::AccessNode> PathBar::accessibility() const {
  // While editing, the field's node replaces the whole bar.
  if (m_editing) return m_input.accessibility();
  vemo_ui::AccessNode bar("path_bar", vemo_ui::AccessRole::Navigation, i18n::tr("files-a11y-breadcrumbs"));
  bar.bounds = m_bounds;
  bar.set_state(vemo_ui::AccessState::Focused, m_focused);
  // The value is the cursor crumb's label, and only when a cursor is set.
  if (m_cursor && *m_cursor < m_crumbs.crumbs.size()) bar.value = m_crumbs.crumbs[*m_cursor].label;
  for (std::size_t i = 0; i < m_crumbs.crumbs.size(); ++i) {
    const Crumb& c = m_crumbs.crumbs[i];
    vemo_ui::AccessNode crumb("crumb:" + std::to_string(i), vemo_ui::AccessRole::Button, c.label);
    const std::string folder = text::lossy_utf8(c.path.native());
    // The last crumb is described as the current folder, and the others as folders to open.
    crumb.description = i + 1 == m_crumbs.crumbs.size()
                            ? i18n::tr_args("files-a11y-current-breadcrumb", {{"path", folder}})
                            : i18n::tr_args("files-a11y-open-folder", {{"path", folder}});
    // Bounds come from the laid-out item showing this crumb. Crumbs hidden behind "…" keep default
    // bounds.
    for (const auto& item : m_items)
      if (item.crumb == i) crumb.bounds = Rect{item.x, m_bounds.y, item.width, m_bounds.height};
    bar.children.push_back(std::move(crumb));
  }
  return bar;
}

}  // namespace vemo::views
