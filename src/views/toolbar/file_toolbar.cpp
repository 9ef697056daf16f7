/*
 * Builds the file window's top bar and chooses its buttons from the `ToolbarState` the application
 * sets and from the compact flag. `left()` and `right()` decide which controls are present, and
 * children, layout and the accessible tree all walk them in the same order around the path bar.
 * Compactness is judged in `apply_layout` from the laid-out width. A change marks the structure
 * dirty and takes effect only in the next `build_layout`, which also swaps Extract between its
 * icon-only and text forms.
 */
#include "views/toolbar/file_toolbar.hpp"

#include "i18n/catalog.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"

namespace vemo::views {

using vemo_ui::LayoutNode;
using vemo_ui::Length;
namespace icons = vemo_ui::icons;

namespace {
// Every icon button gets the same 36 by 32 size; the label is translated from its catalog id and
// passed along with the icon.
std::unique_ptr<vemo_ui::Button> icon_button(icons::ToolbarIcon icon, const char* label, const char* id) {
  auto b = vemo_ui::Button::with_icon(icons::Icon::toolbar(icon), i18n::tr(label));
  b->with_id(id).with_size(36, 32);
  return b;
}

// Compact gives a 36-wide icon button, otherwise a 104-wide text button; both carry the same id,
// so the application receives the same invocation in either form.
std::unique_ptr<vemo_ui::Button> extract_button(bool compact) {
  std::unique_ptr<vemo_ui::Button> b;
  if (compact) {
    b = vemo_ui::Button::with_icon(icons::Icon::toolbar(icons::ToolbarIcon::Extract), i18n::tr("files-archive-extract"));
    b->with_size(36, 32);
  } else {
    b = std::make_unique<vemo_ui::Button>(i18n::tr("files-archive-extract"));
    b->with_accessible_name(i18n::tr("files-archive-extract")).with_size(104, 32);
  }
  b->with_id("files.archive.extract");
  return b;
}
}  // namespace

FileToolbar::FileToolbar()
    : m_back(icon_button(icons::ToolbarIcon::Back, "files-back", "files.back")),
      m_forward(icon_button(icons::ToolbarIcon::Forward, "files-forward", "files.forward")),
      m_up(icon_button(icons::ToolbarIcon::Up, "files-up", "files.up")),
      m_path_bar(std::make_unique<PathBar>()),
      m_view_mode(std::make_unique<vemo_ui::ToggleGroup>(
          std::vector<std::string>{i18n::tr("files-view-list"), i18n::tr("files-view-grid")}, 0)),
      m_sort(std::make_unique<vemo_ui::Button>(i18n::tr("files-sort-by"))),
      m_view_options(icon_button(icons::ToolbarIcon::ViewOptions, "files-view-options", "files.view_menu")),
      m_extract(extract_button(false)) {
  m_view_mode->with_id("files.view-mode");
  m_sort->with_id("files.sort_menu").with_size(104, 32);
}

void FileToolbar::set_state(const ToolbarState& state) {
  m_state = state;
  m_path_bar->set_location(state.path, state.home, state.roots, state.place_label);
  m_back->set_enabled(state.can_back);
  m_forward->set_enabled(state.can_forward);
  m_up->set_enabled(state.has_parent);
  // Index 1 is grid and 0 is list, the order of the toggle's labels in the constructor; the toggle
  // is set only when it disagrees with the state.
  if (m_view_mode->selected() != (state.grid ? 1u : 0u)) m_view_mode->set_selected(state.grid ? 1 : 0);
}

std::vector<vemo_ui::Widget*> FileToolbar::left() const {
  std::vector<vemo_ui::Widget*> out = {m_back.get()};
  if (!m_compact) out.push_back(m_forward.get());
  out.push_back(m_up.get());
  return out;
}

std::vector<vemo_ui::Widget*> FileToolbar::right() const {
  std::vector<vemo_ui::Widget*> out;
  if (!m_compact) out.push_back(m_view_mode.get());
  // Sort by shows only in the wide grid toolbar, which is why sort_menu_anchor falls back to View
  // options otherwise.
  if (!m_compact && m_state.grid) out.push_back(m_sort.get());
  out.push_back(m_state.in_archive ? m_extract.get() : m_view_options.get());
  return out;
}

std::vector<vemo_ui::Widget*> FileToolbar::children_mut() {
  std::vector<vemo_ui::Widget*> out = left();
  out.push_back(m_path_bar.get());
  for (auto* w : right()) out.push_back(w);
  return out;
}

LayoutNode FileToolbar::build_layout(vemo_ui::LayoutContext& ctx) {
  // The Extract button is rebuilt only when its form no longer matches m_compact, which
  // apply_layout changed in the previous pass.
  if (m_extract_compact != m_compact) {
    m_extract = extract_button(m_compact);
    m_extract_compact = m_compact;
  }
  // Kept for apply_layout, which gets no context but must scale the compact threshold the same
  // way.
  m_length_scale = ctx.theme.text_length_scale();
  LayoutNode bar = LayoutNode::row(this)
                       .with_height(Length::fixed(height * m_length_scale))
                       .with_padding(vemo_ui::Insets::symmetric(8, 8))
                       .with_gap(ctx.theme.spacing.small)
                       .with_align(vemo_ui::Align::Center);
  for (auto* w : left()) bar.children.push_back(w->build_layout(ctx));
  LayoutNode middle = m_path_bar->build_layout(ctx);
  // The path bar's own padding is dropped; the flexible row around it supplies the medium side
  // insets and a fixed height of 32 × scale.
  middle.padding = {};
  bar.children.push_back(LayoutNode::row().with_width(Length::flex()).with_height(Length::fixed(32 * m_length_scale)).with_padding(
      vemo_ui::Insets{ctx.theme.spacing.medium, 0, ctx.theme.spacing.medium, 0}).push(std::move(middle)));
  for (auto* w : right()) bar.children.push_back(w->build_layout(ctx));
  return bar;
}

void FileToolbar::apply_layout(const LayoutNode& node) {
  Widget::apply_layout(node);
  // For example, at scale 1.5 the bar is compact below 760 × 1.5 = 1140 wide.
  const bool compact = m_bounds.width < compact_below * m_length_scale;
  if (compact != m_compact) {
    m_compact = compact;
    m_structure_dirty = true;
    ++m_rebuilds;
  }
}

bool FileToolbar::take_structure_dirty() {
  // The base call comes first so the children's flag is always taken, even when this widget's own
  // flag is set and `||` would otherwise skip it.
  const bool children = Widget::take_structure_dirty();
  return std::exchange(m_structure_dirty, false) || children;
}

void FileToolbar::draw(vemo_ui::Painter& painter) {
  const auto& colors = painter.theme().colors;
  painter.fill_rect(m_bounds, colors.surface);
  painter.hairline_h(m_bounds.x, m_bounds.right(), m_bounds.bottom() - 1, vemo_ui::Colors::hairline_on(colors.surface));
  Widget::draw(painter);
}

std::optional<vemo_ui::AccessNode> FileToolbar::accessibility() const {
  vemo_ui::AccessNode toolbar("files_toolbar", vemo_ui::AccessRole::Toolbar);
  toolbar.bounds = m_bounds;
  std::vector<const vemo_ui::Widget*> kids;
  for (auto* w : left()) kids.push_back(w);
  kids.push_back(m_path_bar.get());
  for (auto* w : right()) kids.push_back(w);
  // Controls that give no accessible node are left out; the rest keep the bar's visual order.
  for (const auto* w : kids)
    if (auto node = w->accessibility()) toolbar.children.push_back(std::move(*node));
  return toolbar;
}

}  // namespace vemo::views
