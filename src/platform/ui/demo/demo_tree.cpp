/*
 * Builds a toolkit demo: a toolbar (Back, Paint, a swatch, an autocomplete input, a List/Grid
 * toggle) above a navigation shell with a places sidebar and a scrollable list of sample files,
 * plus a context menu and a fading status pill. Events reach an open menu first, then a
 * right-click in the content opens it, then the children. After each event, after_input polls the
 * flags the children leave (dirty text, edit outcome, view change, last press) and turns them into
 * status text through the report callback. sync and handle_event record the current time for
 * callbacks that receive none.
 */
#include "platform/ui/demo/demo_tree.hpp"

#include <algorithm>
#include <array>

#include "platform/ui/icons.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/selection_model.hpp"
#include "platform/ui/theme.hpp"

namespace vemo_ui::demo {
namespace {

// Entry 0, "Projects", is the one drawn and completed as a folder.
constexpr std::array<std::string_view, 14> kSamples = {
    "Projects",   "sunset.png",     "theme.mp3",   "launch-clip.mp4", "Field guide.pdf",
    "release.zip", "Report.docx",   "Budget.xlsx", "Slides.odp",      "Inter.ttf",
    "main.rs",     "README.md",     "The Lantern-Keeper.epub", "dataset.parquet.bin",
};

constexpr std::array<std::pair<icons::PlaceIcon, std::string_view>, 10> kPlaces = {{
    {icons::PlaceIcon::Home, "Home"},         {icons::PlaceIcon::Documents, "Documents"},
    {icons::PlaceIcon::Downloads, "Downloads"}, {icons::PlaceIcon::Pictures, "Pictures"},
    {icons::PlaceIcon::Music, "Music"},       {icons::PlaceIcon::Videos, "Videos"},
    {icons::PlaceIcon::Folder, "Projects"},   {icons::PlaceIcon::Disk, "Root"},
    {icons::PlaceIcon::Trash, "Trash"},       {icons::PlaceIcon::Remote, "Personal cloud"},
}};

// Row height of the sample list; the places list uses the same 34 as a literal.
constexpr double kRowHeight = 34;

}  // namespace

class DemoRoot::Swatch final : public Widget {
 public:
  // Holds a reference to the index it shows, so the Paint button's change appears on the next draw
  // without the swatch being told. The referenced int must outlive the swatch.
  explicit Swatch(const int& index) : m_index(index) {}
  LayoutNode build_layout(LayoutContext&) override { return LayoutNode::leaf(this, Length::fixed(32), Length::fixed(32)); }
  void draw(Painter& p) override {
    const auto& c = p.theme().colors;
    p.fill_rounded(m_bounds, p.theme().radii.control, m_index == 0 ? c.accent : c.danger);
  }
  std::string_view type_name() const override { return "Swatch"; }

 private:
  const int& m_index;
};

class DemoRoot::SampleList final : public Widget {
 public:
  SelectionModel selection;
  std::optional<std::size_t> hover;
  std::optional<std::size_t> last_pressed;

  LayoutNode build_layout(LayoutContext&) override { return LayoutNode::leaf(this, Length::flex(), Length::content()); }
  // 14 rows of 34 plus 6 of padding above and below: 476 + 12 = 488.
  Size measure(Size available, LayoutContext&) override {
    return {available.width, kRowHeight * static_cast<double>(kSamples.size()) + 12};
  }
  // Example: a point 40 below the top gives (40 − 6) / 34 = 1, which is row 1. A point 480 below
  // gives 14, past the last row, so nullopt.
  std::optional<std::size_t> row_at(Point p) const {
    if (!m_bounds.contains(p)) return std::nullopt;
    const auto row = static_cast<std::size_t>((p.y - m_bounds.y - 6) / kRowHeight);
    return p.y >= m_bounds.y + 6 && row < kSamples.size() ? std::optional(row) : std::nullopt;
  }
  void draw(Painter& p) override {
    const auto& theme = p.theme();
    const auto& c = theme.colors;
    for (std::size_t i = 0; i < kSamples.size(); ++i) {
      const Rect row{m_bounds.x, m_bounds.y + 6 + static_cast<double>(i) * kRowHeight, m_bounds.width, kRowHeight};
      // Rows are inset 6 sideways and 2 vertically. The radius min(30 / 2, 8) = 8, and a selection
      // fill takes precedence over hover.
      const Rect bg = row.inset(6, 2);
      const bool selected = selection.is_selected(i);
      if (selected) p.fill_rounded(bg, std::min(bg.height / 2, 8.0), c.selection);
      else if (hover == i) p.fill_rounded(bg, std::min(bg.height / 2, 8.0), Colors::lift(c.surface, 0.72));
      const bool folder = i == 0;
      const auto icon = icons::icon_for_path(std::string(kSamples[i]), folder);
      const Color icon_color = selected ? c.selection_foreground : folder ? c.accent : c.secondary_text;
      // An 18-pixel icon centred vertically: (34 − 18) / 2 = 8 below the row top.
      icons::draw_icon(p, icon, {row.x + 14, row.y + (row.height - 18) / 2}, 18 / icons::kGlyphUnits, icon_color);
      const TextStyle style{.size = theme.body_size()};
      const TextMetrics m = p.measure_text(kSamples[i], style);
      p.draw_text(kSamples[i], {row.x + 42, row.y + (row.height - m.height) / 2}, style,
                  selected ? c.selection_foreground : c.text);
      // The focus ring marks only the cursor row, and only while the list has focus.
      if (m_focused && selection.cursor() == i) p.stroke_rounded(bg, std::min(bg.height / 2, 8.0), c.focus, 2);
    }
  }
  EventResult handle_event(const Event& event, EventContext&) override {
    // Leaving clears hover but is reported as Ignored, so the event is not consumed.
    if (std::holds_alternative<PointerLeaveEvent>(event) && hover) {
      hover.reset();
      request_redraw();
      return EventResult::Ignored;
    }
    if (const auto* pe = std::get_if<PointerEvent>(&event)) {
      const auto row = row_at(pe->position);
      // Hover follows every pointer event; a redraw is requested only when the row under the
      // pointer changes.
      if (row != hover) {
        hover = row;
        request_redraw();
      }
      if (pe->action == PointerAction::Press && pe->button == PointerButton::Primary) {
        // A press outside the rows gives up focus without consuming the press.
        if (!row) {
          set_focus(false);
          return EventResult::Ignored;
        }
        set_focus(true);
        selection.apply_click(*row, ClickModifiers{.toggle = pe->mods.primary(), .range = pe->mods.shift});
        // Picked up and cleared by DemoRoot::after_input, which reports the new selection count.
        last_pressed = row;
        request_redraw();
        return EventResult::Handled;
      }
      return EventResult::Ignored;
    }
    // Keys are handled only while focused. With no cursor, both arrows land on row 0, and
    // ArrowDown on row 13 stays at 13.
    if (!m_focused) return EventResult::Ignored;
    const auto* k = std::get_if<KeyEvent>(&event);
    if (k == nullptr || k->state != KeyState::Pressed) return EventResult::Ignored;
    const std::size_t n = kSamples.size();
    const std::size_t cur = selection.cursor().value_or(0);
    const auto extend = k->mods.shift ? SelectionModel::Extend::Yes : SelectionModel::Extend::No;
    if (k->key == "ArrowDown") selection.move_to(selection.cursor() ? std::min(cur + 1, n - 1) : 0, extend);
    else if (k->key == "ArrowUp") selection.move_to(cur == 0 ? 0 : cur - 1, extend);
    else if (is_primary_key(event, "a")) selection.select_all(n);
    else if (k->key == "Escape") selection.clear();
    else return EventResult::Ignored;
    request_redraw();
    return EventResult::Handled;
  }
  std::string_view type_name() const override { return "SampleList"; }
  std::string_view key() const override { return "sample_list"; }
  bool is_focusable() const override { return true; }
  // Each row is exposed as "sample_row:<i>" with its Selected state, so assistive technology sees
  // the same selection the list draws.
  std::optional<AccessNode> accessibility() const override {
    std::vector<AccessNode> rows;
    for (std::size_t i = 0; i < kSamples.size(); ++i)
      rows.push_back(AccessNode("sample_row:" + std::to_string(i), AccessRole::ListItem, std::string(kSamples[i]))
                         .with_state(AccessState::Selected, selection.is_selected(i)));
    return AccessNode("sample_list", AccessRole::List, "Samples").with_bounds(m_bounds).with_children(std::move(rows));
  }
};

class DemoRoot::PlaceList final : public Widget {
 public:
  std::size_t current = 0;
  void draw(Painter& p) override {
    const auto& theme = p.theme();
    const auto& c = theme.colors;
    // A lifted surface with a separator half a pixel inside the right edge. Rows start 32 below
    // the top, under the "PLACES" caption.
    p.fill_rect(m_bounds, Colors::lift(c.surface, 0.35));
    p.hairline_v(m_bounds.right() - 0.5, m_bounds.y, m_bounds.bottom(), Colors::hairline_on(c.surface));
    const TextStyle caption{.size = theme.caption_size(), .weight = FontWeight::Bold};
    p.draw_text("PLACES", {m_bounds.x + 14, m_bounds.y + 10}, caption, c.secondary_text);
    for (std::size_t i = 0; i < kPlaces.size(); ++i) {
      const Rect row{m_bounds.x + 6, m_bounds.y + 32 + static_cast<double>(i) * 34, m_bounds.width - 12, 34};
      const bool on = i == current;
      if (on) p.fill_rounded(row, theme.radii.control, c.accent.faded(0.88));
      const Color fg = on ? c.selection_foreground : c.text;
      icons::draw_icon(p, icons::Icon::place(kPlaces[i].first), {row.x + 10, row.y + 8.5}, 1.5,
                       on ? c.selection_foreground : c.secondary_text);
      const TextStyle style{.size = theme.body_size()};
      const TextMetrics m = p.measure_text(kPlaces[i].second, style);
      p.draw_text(kPlaces[i].second, {row.x + 37, row.y + (34 - m.height) / 2}, style, fg);
    }
  }
  // Any press inside the sidebar is consumed, but only one on a row changes `current`. For
  // example, 100 below the top gives y = 68, then 68 / 34 = 2, which is Downloads.
  EventResult handle_event(const Event& event, EventContext&) override {
    const auto* pe = std::get_if<PointerEvent>(&event);
    if (pe == nullptr || pe->action != PointerAction::Press || !m_bounds.contains(pe->position)) return EventResult::Ignored;
    const double y = pe->position.y - m_bounds.y - 32;
    if (y >= 0 && y < 34.0 * kPlaces.size()) {
      current = static_cast<std::size_t>(y / 34);
      request_redraw();
    }
    return EventResult::Handled;
  }
  std::string_view type_name() const override { return "PlaceList"; }
  std::optional<AccessNode> accessibility() const override {
    std::vector<AccessNode> rows;
    for (std::size_t i = 0; i < kPlaces.size(); ++i)
      rows.push_back(AccessNode("place:" + std::to_string(i), AccessRole::ListItem, std::string(kPlaces[i].second))
                         .with_state(AccessState::Selected, i == current));
    return AccessNode("places", AccessRole::List, "Places").with_bounds(m_bounds).with_children(std::move(rows));
  }
};

DemoRoot::DemoRoot(Report report) : m_report(std::move(report)) {
  m_back = Button::with_icon(icons::Icon::toolbar(icons::ToolbarIcon::Back), "Back");
  // Button callbacks take no time argument, so they use m_now, which sync and handle_event keep
  // current.
  m_back->with_id("demo.back").on_action([this] { set_status("Back", m_now); });
  m_paint = std::make_unique<Button>("Paint");
  m_paint->with_id("demo.paint").with_style(ButtonStyle::Filled).on_action([this] {
    // Flips between 0 and 1; the swatch reads this value through its reference.
    m_swatch = 1 - m_swatch;
    set_status(m_swatch == 0 ? "Swatch: accent" : "Swatch: danger", m_now);
  });
  m_swatch_widget = std::make_unique<Swatch>(m_swatch);
  m_path = std::make_unique<Autocomplete>();
  m_path->with_id("demo.input").with_placeholder("Type a name, e.g. Report");
  m_path->input().with_kind(InputKind::Plain);
  m_view = std::make_unique<ToggleGroup>(std::vector<std::string>{"List", "Grid"}, 0);
  m_view->with_id("demo.view");
  auto list = std::make_unique<SampleList>();
  // The raw pointer is taken before ownership moves into the Scrollable and then the shell, so
  // after_input can still read the list's selection.
  m_list = list.get();
  auto scroll = std::make_unique<Scrollable>();
  scroll->with_child(std::move(list));
  m_shell = std::make_unique<NavShell>();
  m_shell->set_sidebar(std::make_unique<PlaceList>());
  m_shell->set_content(std::move(scroll));
  m_menu.push(MenuRow::plain("Open"));
  m_menu.push(MenuRow::plain("Rename…"));
  m_menu.push_separator();
  m_menu.push(MenuRow::check("Show Hidden Files", false));
  m_menu.push(MenuRow::plain("Delete Permanently", false));
}

DemoRoot::~DemoRoot() = default;

// The report callback sees the text before it is stored as the status; `now` is not used.
void DemoRoot::set_status(std::string text, Instant now) {
  m_report(text);
  m_status = std::move(text);
  (void)now;
  request_redraw();
}

void DemoRoot::sync(FrameContext& ctx) {
  m_now = ctx.now;
  m_shell->sync(ctx);
  m_menu.sync(ctx);
}

LayoutNode DemoRoot::build_layout(LayoutContext& ctx) {
  // The menu's viewport is refreshed on every layout pass. The 48-high toolbar matches the
  // separator that draw places at y = 48.
  m_menu.set_viewport(ctx.viewport);
  LayoutNode toolbar = LayoutNode::row()
                           .with_height(Length::fixed(48))
                           .with_padding(Insets::symmetric(8, 8))
                           .with_gap(8)
                           .with_align(Align::Center);
  toolbar.children.push_back(m_back->build_layout(ctx));
  toolbar.children.push_back(m_paint->build_layout(ctx));
  toolbar.children.push_back(m_swatch_widget->build_layout(ctx));
  toolbar.children.push_back(m_path->build_layout(ctx));
  toolbar.children.push_back(m_view->build_layout(ctx));
  LayoutNode root = LayoutNode::column(this);
  root.children.push_back(std::move(toolbar));
  root.children.push_back(m_shell->build_layout(ctx));
  return root;
}

void DemoRoot::draw(Painter& painter) {
  const auto& c = painter.theme().colors;
  painter.hairline_h(0, m_bounds.width, 48, Colors::hairline_on(c.window_background));
  Widget::draw(painter);
}

// Drawing order puts the input's popup first, the status pill next and the menu last, on top of
// both.
void DemoRoot::draw_overlay(Painter& painter) {
  painter.draw_child_overlay(*m_path);
  // The status pill, at the content's lower right.
  const std::string text = m_status.empty() ? std::to_string(kSamples.size()) + " items" : m_status;
  if (text != m_shown_status) {
    m_shown_status = text;
    m_bubble.poke(painter.now());
  }
  const Rect content = m_shell->content() != nullptr ? m_shell->content()->bounds() : m_bounds;
  // With reduced motion, the pill is fully shown or hidden instead of fading. It is also skipped
  // while the sidebar covers the content.
  const double alpha = painter.theme().reduced_motion ? (m_bubble.is_visible(painter.now()) ? 1.0 : 0.0)
                                                      : m_bubble.alpha(painter.now());
  if (alpha > 0 && !m_shell->sidebar_over_content())
    status_bubble::StatusBubble::draw_pill(painter, text, {content.right() - 14, content.bottom() - 14}, alpha);
  painter.draw_child_overlay(m_menu);
}

bool DemoRoot::needs_animation_frame() const {
  // Frames keep coming while the bubble fades; this is checked against the clock, not a frame
  // time.
  return Widget::needs_animation_frame() || m_menu.needs_animation_frame() || m_bubble.is_fading(Clock::now());
}

std::optional<Instant> DemoRoot::next_wake_up() const {
  auto wake = Widget::next_wake_up();
  // Wakes at whichever comes first: the children's wake-up or the bubble's next change.
  if (auto fade = m_bubble.next_change(Clock::now()); fade && (!wake || *fade < *wake)) wake = fade;
  return wake;
}

EventResult DemoRoot::handle_event(const Event& event, EventContext& ctx) {
  m_now = ctx.now;
  // An open menu sees events first. A chosen row is reported even when the menu lets the event
  // pass on, and a handled event stops here.
  if (m_menu.is_open()) {
    const EventResult r = m_menu.handle_event(event, ctx);
    if (auto chosen = m_menu.take_chosen()) set_status("Menu: " + m_menu.rows()[*chosen].label, ctx.now);
    if (r == EventResult::Handled) return r;
  }
  // A secondary press inside the content opens the menu at the pointer and is consumed.
  if (const auto* p = std::get_if<PointerEvent>(&event);
      p && p->action == PointerAction::Press && p->button == PointerButton::Secondary && m_shell->content() &&
      m_shell->content()->bounds().contains(p->position)) {
    m_menu.open_at(p->position, AnchorEdge::Left, ctx.theme.body_size());
    return EventResult::Handled;
  }
  const EventResult r = Widget::handle_event(event, ctx);
  // Runs only for events dispatched to the children, after they have set their flags.
  after_input(ctx.now);
  return r;
}

void DemoRoot::after_input(Instant now) {
  if (m_path->take_dirty()) {
    std::vector<Completion> completions;
    const std::string& typed = m_path->text();
    // Completions use a case-sensitive prefix match: "Re" matches only "Report.docx", not
    // "README.md" or "release.zip". An empty input clears the list.
    if (!typed.empty())
      for (auto name : kSamples)
        if (name.substr(0, typed.size()) == typed)
          completions.push_back(Completion{std::string(name), std::string(name),
                                           icons::icon_for_path(std::string(name), name == kSamples[0])});
    m_path->set_completions(std::move(completions));
  }
  if (auto outcome = m_path->take_outcome()) {
    if (*outcome == EditOutcome::Committed) set_status("commit demo.input: " + m_path->text(), now);
    else set_status("cancel demo.input", now);
    // A commit or cancel is reported once, and the input is then closed.
    m_path->close();
  }
  if (auto changed = m_view->take_changed()) set_status(*changed == 0 ? "View: list" : "View: grid", now);
  if (m_list->last_pressed) {
    set_status("Selected " + std::to_string(m_list->selection.count()), now);
    m_list->last_pressed.reset();
  }
}

std::vector<Widget*> DemoRoot::children_mut() {
  // The menu is left out; it receives sync, events and overlay drawing directly from DemoRoot. The
  // sample list is reached through the shell.
  return {m_back.get(), m_paint.get(), m_swatch_widget.get(), m_path.get(), m_view.get(), m_shell.get()};
}

std::optional<AccessNode> DemoRoot::accessibility() const {
  // The children's tree is reused but renamed as the "demo" window, and the menu's node is
  // appended only when it provides one.
  auto node = Widget::accessibility();
  if (!node) node = AccessNode("demo", AccessRole::Window);
  node->id = "demo";
  node->role = AccessRole::Window;
  node->name = "Toolkit demo";
  if (auto menu = m_menu.accessibility()) node->children.push_back(std::move(*menu));
  return node;
}

}  // namespace vemo_ui::demo
