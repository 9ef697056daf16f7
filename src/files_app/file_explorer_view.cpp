// The window's widget side: frame upkeep, layout, drawing, input and accessibility.

#include <algorithm>
#include <charconv>

#include "command/keyboard_map.hpp"
#include "files_app/file_explorer.hpp"
#include "files_app/drag/drag_feature.hpp"
#include "files_app/history/history_feature.hpp"
#include "files_app/menus/menus_feature.hpp"
#include "files_app/operations/operations_feature.hpp"
#include "files_app/places/places_feature.hpp"
#include "files_app/sheets/sheets_feature.hpp"
#include "files_app/thumbnails/thumbnails_feature.hpp"
#include "i18n/catalog.hpp"
#include "i18n/shorten.hpp"
#include "platform/text/lossy_utf8.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"
#include "platform/ui/widget/empty_state.hpp"
#include "platform/ui/widget/tooltip.hpp"
#include "platform/ui/widgets.hpp"

namespace vemo::app {

using vemo_ui::LayoutNode;
using vemo_ui::Length;
using vemo_ui::Point;
using vemo_ui::Rect;

namespace {
constexpr double pill_margin = 14;
}  // namespace

std::string load_error_reason(std::string_view error) {
  const auto colon = error.find(": ");
  const std::string_view reason = colon == std::string_view::npos ? error : error.substr(colon + 2);
  return i18n::shorten_text(reason, 26);
}

double FileExplorerWidget::sidebar_breakpoint(double text_scale) const {
  return 640 + 900 * std::max(text_scale - 1, 0.0);
}

void FileExplorerWidget::refresh_places() {
  std::vector<views::Place> favourites, system;
  for (auto& place : m_places->places()) (place.system ? system : favourites).push_back(std::move(place));
  m_sidebar->set_places(std::move(favourites), std::move(system), m_location);
}

views::ToolbarState FileExplorerWidget::toolbar_state() const {
  views::ToolbarState state;
  state.path = m_location;
  state.home = m_env.home;
  state.roots = m_roots;
  state.can_back = !m_back_stack.empty();
  state.can_forward = !m_forward_stack.empty();
  state.has_parent = m_location.has_relative_path();
  state.grid = settings().mode == ViewMode::Grid;
  state.in_archive = in_archive();
  if (is_trash()) state.place_label = i18n::tr("files-place-trash");
  return state;
}

void FileExplorerWidget::sync(vemo_ui::FrameContext& ctx) {
  m_now = ctx.now;
  m_reduced_motion = ctx.theme.reduced_motion;
  m_body_text_size = ctx.theme.body_size();
  m_text_scale = ctx.theme.text_scale;
  take_desktop_requests();
  poll_background();
  m_operations->update_panel();
  periodic_refresh();
  m_shell->sync(ctx);
  m_scroll->sync(ctx);  // a held scroll bar trough pages on
  autoscroll_band();
  if (m_tip && !m_tip->shown && m_now >= m_tip->since + tooltip_delay) {
    // Shown only while the name it was found for is still there and still cut.
    if (m_tip->index < m_entries.size() && m_view && m_view->cut_name_at(m_tip->at) == m_tip->index) {
      m_tip->shown = true;
      request_redraw();
    } else {
      m_tip.reset();
    }
  }
  m_menus->sync(ctx);
  m_toolbar->set_state(toolbar_state());
}

LayoutNode FileExplorerWidget::build_layout(vemo_ui::LayoutContext& ctx) {
  m_toolbar->set_state(toolbar_state());
  LayoutNode header = m_toolbar->build_layout(ctx);
  refresh_places();
  m_shell->set_breakpoint(sidebar_breakpoint(ctx.theme.text_scale));
  if (m_focus_area == FocusArea::Places && !sidebar_shown()) set_focus_area(FocusArea::Content, false);
  if (loading_shown()) {
    m_pane->show(ContentPane::Mode::Loading, i18n::tr("files-loading-title"),
                 i18n::tr_args("files-loading-detail",
                               {{"path", i18n::shorten_path(text::lossy_utf8(m_location.native()), 36)}}));
  } else if (m_load_error) {
    m_pane->show(ContentPane::Mode::Failed, i18n::tr("files-load-error-title"),
                 i18n::tr_args("files-load-error-detail",
                               {{"error", load_error_reason(*m_load_error)},
                                {"path", i18n::shorten_path(text::lossy_utf8(m_location.native()), 22)}}));
  } else {
    m_pane->show(ContentPane::Mode::Listing);
    // While a folder is read, its being empty is not known yet.
    m_pane->set_empty_message(m_entries.empty() && !m_loading
                                  ? i18n::tr(is_trash() ? "files-empty-trash" : "files-empty-folder")
                                  : std::string());
    views::FileViewState state;
    state.entries = &m_entries;
    state.selection = m_selection;
    if (m_renaming) state.renaming = m_renaming->row;
    state.zoom = settings().zoom();
    state.layout = settings().mode == ViewMode::Grid ? views::FileLayout::Grid : views::FileLayout::List;
    state.sort_key = settings().sort_key;
    state.descending = settings().descending;
    state.focused = m_focus_area == FocusArea::Content;
    state.thumbnails = m_thumbnails->service();
    state.images = m_thumbnails->images();
    state.roots = &m_roots;
    m_view->configure(std::move(state));
    // The last row can be scrolled clear of the pill in the bottom corner.
    m_scroll->set_end_room(vemo_ui::status_bubble::StatusBubble::pill_size(ctx.text, pill_text(), 12).height + pill_margin);
  }
  LayoutNode body = m_shell->build_layout(ctx);
  body.height = Length::flex();
  // The sheet covers the whole window whatever the layout gives the rest.
  (void)m_sheets->view().build_layout(ctx);
  (void)m_history->panel_view().build_layout(ctx);
  return LayoutNode::column(this).push(std::move(header)).push(std::move(body));
}

void FileExplorerWidget::apply_layout(const LayoutNode& node) {
  Widget::apply_layout(node);
  m_content_rect = m_pane->bounds();
  if (m_view) m_view->set_visible_rect(m_content_rect);
  // Only now do the view and its scroller know the size of a listing that just arrived; the
  // layout runs again with the new offset.
  if (m_reveal_after_layout && *m_reveal_after_layout < m_entries.size()) {
    reveal(*m_reveal_after_layout);
    m_view_dirty = true;
  }
  m_reveal_after_layout.reset();
  place_rename_field();
}

bool FileExplorerWidget::sidebar_covers_content() const {
  return m_shell->sidebar_over_content() && m_shell->reveal() > 0;
}

std::vector<vemo_ui::Widget*> FileExplorerWidget::children_mut() {
  std::vector<vemo_ui::Widget*> children{m_toolbar.get(), m_shell.get(), &m_sheets->view(), &m_history->panel_view()};
  for (vemo_ui::Widget* menu : m_menus->widgets()) children.push_back(menu);
  return children;
}

bool FileExplorerWidget::modal_open() const {
  return m_sheets->view().is_open() || m_history->panel_view().is_open() || m_menus->is_open();
}

void FileExplorerWidget::draw(vemo_ui::Painter& painter) {
  // The window's background is already down: both the window and the offscreen renderer
  // clear the canvas to it before every frame.
  if (!modal_open()) {
    m_backdrop.reset();
    draw_scene(painter);
    return;
  }
  const BackdropKey key{m_bounds,          painter.scale(),
                        m_scene_changes,   painter.theme().name,
                        painter.theme().text_scale, m_sheets->view().is_open()};
  // What changes the scene beneath counts in `m_scene_changes` (a new layout, thumbnails that
  // arrived); besides that only what animates there: the places sliding, a spinner, the pill.
  const bool changed_beneath = m_toolbar->needs_animation_frame() || m_shell->needs_animation_frame() || loading_shown() ||
                               (!m_reduced_motion && m_bubble.is_fading(painter.now()));
  if (m_backdrop && key == m_backdrop_key && !changed_beneath) {
    painter.paint_snapshot(*m_backdrop);
    return;
  }
  painter.begin_snapshot();
  draw_scene(painter);
  m_backdrop = painter.end_snapshot();
  m_backdrop_key = key;
}

void FileExplorerWidget::release_scene_cache() {
  m_backdrop.reset();
  Widget::release_scene_cache();
}

void FileExplorerWidget::draw_scene(vemo_ui::Painter& painter) {
  painter.draw_child(*m_toolbar);
  painter.draw_child(*m_shell);
  // The rename field belongs to the content: a sidebar laid over the content covers it.
  if (!sidebar_covers_content()) draw_rename_field(painter);
  painter.draw_child_overlay(*m_toolbar);
  painter.draw_child_overlay(*m_shell);
  draw_pill(painter);
  if (!sidebar_covers_content()) m_operations->draw_panel(painter, m_content_rect, m_pill_rect, m_text_scale);
  if (m_sheets->view().is_open()) m_sheets->view().draw_scrim(painter);
}

DropZones FileExplorerWidget::drop_zones() const {
  DropZones zones;
  zones.content = m_content_rect;
  zones.content_covered = sidebar_covers_content();
  zones.folders = m_view_cells.drop_targets.get();
  zones.up = m_toolbar->up_rect();
  if (sidebar_shown()) zones.places = m_sidebar->bounds();
  return zones;
}

void FileExplorerWidget::track_tip(const vemo_ui::Event& event) {
  const bool was_shown = m_tip && m_tip->shown;
  const auto* pointer = std::get_if<vemo_ui::PointerEvent>(&event);
  std::optional<std::size_t> under;
  // Only a pointer moving over the files with nothing open above them finds a name; a press,
  // a key, the wheel or leaving the window puts the tip away.
  if (pointer && pointer->action == vemo_ui::PointerAction::Move && m_view && !sheet() && open_menu() == nullptr &&
      !m_drag->candidate() && !m_drag->drag() && !m_view->banding() && !sidebar_covers_content() && m_content_rect.contains(pointer->position))
    under = m_view->cut_name_at(pointer->position);
  if (!under) {
    m_tip.reset();
  } else if (!m_tip || m_tip->index != *under) {
    m_tip = Tip{*under, m_entries[*under].name, pointer->position, m_now, false};
  } else if (!m_tip->shown) {
    m_tip->at = pointer->position;  // it rests until it has stayed on the entry
  }
  if (was_shown && !(m_tip && m_tip->shown)) request_redraw();
}

std::optional<std::string> FileExplorerWidget::tooltip() const {
  // A drag of entries puts the tip away.
  if (!m_tip || !m_tip->shown || m_drag->drag() || m_tip->index >= m_entries.size() ||
      m_entries[m_tip->index].name != m_tip->name)
    return std::nullopt;
  return m_tip->name;
}

void FileExplorerWidget::draw_tip(vemo_ui::Painter& painter) {
  const auto name = tooltip();
  if (!name) return;
  const double scale = painter.theme().text_scale, length_scale = painter.theme().text_length_scale();
  const vemo_ui::TextStyle style{painter.theme().text_sizes.caption * scale};
  const double widest = std::min(480 * length_scale, std::max(m_bounds.width - 32 * length_scale, 40.0));
  const auto lines = vemo_ui::widget::tooltip::break_lines(painter.text(), *name, style, widest);
  vemo_ui::widget::tooltip::draw_tip(painter, lines, m_tip->at, m_bounds, scale, length_scale);
}

void FileExplorerWidget::draw_overlay(vemo_ui::Painter& painter) {
  draw_tip(painter);
  painter.draw_child_overlay(m_sheets->view());
  painter.draw_child_overlay(m_history->panel_view());
  m_menus->draw(painter);
  m_drag->draw(painter, drop_zones(), m_pointer);  // over everything, the chip last
}

void FileExplorerWidget::draw_pill(vemo_ui::Painter& painter) {
  // Not over a sidebar that is laid over the content.
  m_pill_rect.reset();
  m_pill_place.reset();
  if (sidebar_covers_content()) return;
  const std::string text = pill_text();
  if (text != m_shown_status) {
    m_shown_status = text;
    m_bubble.poke(painter.now());
  }
  // The pill's text follows the theme's text size; its padding grows with larger text.
  const double font_size = 12 * painter.theme().text_scale, length_scale = painter.theme().text_length_scale();
  const auto size = vemo_ui::status_bubble::StatusBubble::pill_size(painter.text(), text, font_size, length_scale);
  const Point corner{m_content_rect.right() - pill_margin, m_content_rect.bottom() - pill_margin};
  // Hovering counts from 40 units left of the pill and 24 above it down to the corner.
  const Rect hover = Rect::from_edges(std::max(m_content_rect.x, corner.x - size.width - 40),
                                      std::max(m_content_rect.y, corner.y - size.height - 24), m_content_rect.right(),
                                      m_content_rect.bottom());
  m_pill_hover = hover;
  m_pill_place = Rect{corner.x - size.width, corner.y - size.height, size.width, size.height};
  // The read-only notice stays while the location is in an archive.
  const bool hovered = m_status_pinned || in_archive() || (m_pointer && hover.contains(*m_pointer));
  if (hovered != m_bubble.is_hovered()) m_bubble.set_hover(hovered, painter.now());
  const bool visible = m_bubble.is_visible(painter.now());
  double alpha = m_reduced_motion ? (visible ? 1.0 : 0.0) : m_bubble.alpha(painter.now());
  if (alpha <= 0) return;
  m_pill_rect = vemo_ui::status_bubble::StatusBubble::draw_pill(painter, text, corner, alpha, font_size, length_scale);
}

std::optional<Message> FileExplorerWidget::message_for_key(const vemo_ui::KeyEvent& key) const {
  using command::KeyAction;
  const auto binding = command::map_key({key.key, key.mods.shift, key.mods.primary()});
  if (!binding) return std::nullopt;
  switch (binding->action) {
    case KeyAction::SelectAll: return msg::SelectAll{};
    case KeyAction::ToggleHidden: return msg::ToggleHidden{};
    case KeyAction::ZoomReset: return msg::SetItemSizeLevel{0};
    case KeyAction::ZoomIn: return msg::SetItemSizeLevel{settings().item_size_level + 1};
    case KeyAction::ZoomOut: return msg::SetItemSizeLevel{settings().item_size_level - 1};
    case KeyAction::OpenCursor: return msg::OpenCursor{};
    case KeyAction::CursorNext:
    case KeyAction::CursorPrevious:
    case KeyAction::CursorFirst:
    case KeyAction::CursorLast: {
      if (m_entries.empty()) return std::nullopt;
      const CursorMove move = binding->action == KeyAction::CursorNext       ? CursorMove::Next
                              : binding->action == KeyAction::CursorPrevious ? CursorMove::Previous
                              : binding->action == KeyAction::CursorFirst    ? CursorMove::First
                                                                             : CursorMove::Last;
      return msg::MoveCursor{move, binding->extend};
    }
    case KeyAction::Up: return msg::Up{};
    case KeyAction::Refresh: return msg::Refresh{};
    case KeyAction::ClearSelection:
      // With nothing to clear, Escape reaches the running operations (their sheet has Cancel).
      if (m_selection.empty()) return !m_operations->panel_shown() ? std::nullopt : std::optional<Message>(msg::ShowOperations{});
      return msg::ClearSelection{};
    case KeyAction::EditLocation: return msg::EditLocation{};
    case KeyAction::ToggleSidebar:
      if (!m_shell->sidebar_over_content()) return std::nullopt;
      return msg::ToggleSidebar{};
    case KeyAction::Copy: return msg::Copy{};
    case KeyAction::Cut: return msg::Cut{};
    case KeyAction::Paste: return msg::Paste{};
    case KeyAction::UndoTrash: return msg::UndoTrash{};
    case KeyAction::NewFolder: return msg::NewFolder{};
    case KeyAction::MoveToTrash: return msg::MoveToTrash{};
    case KeyAction::BeginRename: return msg::BeginRename{};
    case KeyAction::ShowShortcuts: return msg::ShowShortcuts{};
    case KeyAction::ContextMenu:
      // With nothing selected the key goes on to the focused child (a place's menu); when no
      // child takes it, the folder's menu opens (handle_event).
      if (m_selection.empty()) return std::nullopt;
      return msg::OpenContextMenu{};
  }
  return std::nullopt;
}

vemo_ui::EventResult FileExplorerWidget::handle_event(const vemo_ui::Event& event, vemo_ui::EventContext& ctx) {
  m_now = ctx.now;
  const auto over_pill = [this] { return m_pointer && m_pill_hover.contains(*m_pointer); };
  const bool was_over_pill = over_pill();
  if (const auto* pointer = std::get_if<vemo_ui::PointerEvent>(&event)) m_pointer = pointer->position;
  else if (std::holds_alternative<vemo_ui::PointerLeaveEvent>(event)) m_pointer.reset();
  if (over_pill() != was_over_pill) request_redraw();  // the pill stops or starts fading
  track_tip(event);
  // A drag inside the window takes the pointer until the primary button is released.
  if (const auto dropped = m_drag->route_pointer(event, drop_zones())) {
    if (*dropped) {
      const auto* p = std::get_if<vemo_ui::PointerEvent>(&event);
      apply_reports();
      // What is under the pointer now shows its hover again.
      (void)Widget::handle_event(vemo_ui::PointerEvent{vemo_ui::PointerAction::Move, p->position}, ctx);
      apply_reports();
    }
    request_redraw();
    return vemo_ui::EventResult::Handled;
  }
  // The press a drag could have begun from is over once the button is up.
  if (const auto* p = std::get_if<vemo_ui::PointerEvent>(&event);
      p && p->action == vemo_ui::PointerAction::Release && p->button == vemo_ui::PointerButton::Primary)
    m_drag->forget_candidate();
  if (const auto routed = m_history->route_event(event, ctx)) return *routed;
  if (const auto routed = m_sheets->route_event(event, ctx)) return *routed;
  if (const auto routed = m_menus->route_event(event, ctx)) return *routed;
  if (const auto routed = m_operations->route_panel_event(event)) return *routed;
  // Files from another application: into the folder they were dropped on, else the one shown.
  if (const auto* over = std::get_if<vemo_ui::DragOverEvent>(&event)) {
    // Nothing is dropped into the Trash or an archive.
    if (m_drag->outside_drag_over(over->position, drop_zones(), is_trash() || in_archive())) request_redraw();
    return vemo_ui::EventResult::Handled;
  }
  if (const auto* dropped = std::get_if<vemo_ui::FilesDroppedEvent>(&event)) {
    if (m_drag->outside_hover()) request_redraw();
    m_drag->files_dropped({dropped->paths.begin(), dropped->paths.end()}, dropped->position, dropped->mods.shift,
                          drop_zones());
    return vemo_ui::EventResult::Handled;
  }
  if (const auto routed = route_rename_event(event, ctx)) return *routed;
  // The window's keys come before the scroll area's own (Home and End move the cursor
  // rather than the view); what the map leaves alone goes on to the children.
  // While a path is typed, its field takes the keys before the window's shortcuts.
  // A press anywhere outside the path bar ends its editing, also where another control (the
  // List and Grid buttons) takes the press.
  if (const auto* p = std::get_if<vemo_ui::PointerEvent>(&event);
      p && p->action == vemo_ui::PointerAction::Press && m_toolbar->path_bar().editing() &&
      !m_toolbar->path_bar().edit_area_contains(p->position)) {
    m_toolbar->path_bar().end_edit();
    request_redraw();
  }
  if (m_toolbar->path_bar().editing() && !std::holds_alternative<vemo_ui::WheelEvent>(event)) {
    const auto result = m_toolbar->handle_event(event, ctx);
    apply_reports();
    if (result == vemo_ui::EventResult::Handled || !std::holds_alternative<vemo_ui::PointerEvent>(event)) {
      request_redraw();
      return vemo_ui::EventResult::Handled;
    }
  }
  // A press puts the keyboard focus where it lands: on the places, or on the files.
  if (const auto* p = std::get_if<vemo_ui::PointerEvent>(&event); p && p->action == vemo_ui::PointerAction::Press) {
    const bool on_places = sidebar_shown() && m_sidebar->bounds().contains(p->position);
    if (on_places || m_content_rect.contains(p->position) || m_focus_area == FocusArea::PathBar)
      set_focus_area(on_places ? FocusArea::Places : FocusArea::Content, false);
  }
  if (const auto* key = std::get_if<vemo_ui::KeyEvent>(&event); key && key->state == vemo_ui::KeyState::Pressed) {
    if (key->key == "Tab" && !key->mods.primary() && !key->mods.alt) {
      update(msg::MoveFocus{key->mods.shift});
      return vemo_ui::EventResult::Handled;
    }
    // The places and the crumbs take their own keys first while they have the focus; Escape
    // gives it back to the files.
    if (m_focus_area != FocusArea::Content) {
      if (key->key == "Escape" && key->mods.none()) {
        set_focus_area(FocusArea::Content, true);
        return vemo_ui::EventResult::Handled;
      }
      vemo_ui::Widget& area = m_focus_area == FocusArea::Places ? static_cast<vemo_ui::Widget&>(*m_sidebar)
                                                                : m_toolbar->path_bar();
      if (area.handle_event(event, ctx) == vemo_ui::EventResult::Handled) {
        apply_reports();
        request_redraw();
        return vemo_ui::EventResult::Handled;
      }
    }
  }
  // Ctrl with the wheel steps the item size instead of scrolling.
  if (const auto* wheel = std::get_if<vemo_ui::WheelEvent>(&event); wheel && wheel->mods.primary()) {
    if (wheel->dy != 0) update(msg::SetItemSizeLevel{settings().item_size_level + (wheel->dy < 0 ? 1 : -1)});
    return vemo_ui::EventResult::Handled;
  }
  // In the grid the arrow keys move by tiles and rows, which only the view knows.
  const auto grid_arrow = [this](const vemo_ui::KeyEvent& key) {
    return settings().mode == ViewMode::Grid && !key.mods.primary() && !key.mods.alt &&
           (key.key == "ArrowUp" || key.key == "ArrowDown" || key.key == "ArrowLeft" || key.key == "ArrowRight");
  };
  // Escape under a held rubber band cancels the band rather than clearing the selection.
  if (const auto* key = std::get_if<vemo_ui::KeyEvent>(&event);
      key && key->state == vemo_ui::KeyState::Pressed && key->key == "Escape" && m_view && m_view->banding()) {
    m_view->cancel_band();
    apply_reports();
    return vemo_ui::EventResult::Handled;
  }
  if (const auto* key = std::get_if<vemo_ui::KeyEvent>(&event);
      key && key->state == vemo_ui::KeyState::Pressed && !grid_arrow(*key)) {
    if (const auto message = message_for_key(*key)) {
      update(*message);
      return vemo_ui::EventResult::Handled;
    }
  }
  const double offset_before = m_scroll->offset();
  vemo_ui::EventResult result = Widget::handle_event(event, ctx);
  // The wheel under a held band scrolls the content beneath the pointer: the band reaches
  // what is under the pointer now.
  if (std::holds_alternative<vemo_ui::WheelEvent>(event) && m_view && m_view->banding())
    m_view->scroll_band(m_scroll->offset() - offset_before);
  apply_reports();
  drain_control_invocations();
  if (result == vemo_ui::EventResult::Handled) return result;
  // Letters that nothing else took find a name in the folder.
  if (const auto* text = std::get_if<vemo_ui::TextInputEvent>(&event)) {
    update(msg::FindAhead{text->text});
    return vemo_ui::EventResult::Handled;
  }
  if (const auto* pointer = std::get_if<vemo_ui::PointerEvent>(&event);
      pointer && pointer->action == vemo_ui::PointerAction::Press &&
      pointer->button == vemo_ui::PointerButton::Secondary && m_content_rect.contains(pointer->position)) {
    update(msg::PressOutside{});
    update(msg::OpenContextMenu{pointer->position});
    return vemo_ui::EventResult::Handled;
  }
  if (const auto* key = std::get_if<vemo_ui::KeyEvent>(&event);
      key && key->state == vemo_ui::KeyState::Pressed && key->key == "ContextMenu") {
    update(msg::OpenContextMenu{});
    return vemo_ui::EventResult::Handled;
  }
  return vemo_ui::EventResult::Ignored;
}

void FileExplorerWidget::apply_reports() {
  for (const auto& report : m_sidebar->take_reports()) {
    if (const auto* nav = std::get_if<views::sidebar_report::Navigate>(&report)) {
      // A place chosen from the places laid over the content puts them away.
      if (m_shell->sidebar_over_content() && m_shell->sidebar_open()) m_shell->set_sidebar_open(false, m_now);
      update(msg::Navigate{nav->path});
    } else if (const auto* move = std::get_if<views::sidebar_report::Reorder>(&report)) {
      update(msg::MoveFavorite{move->from, move->to});
    } else if (const auto* menu = std::get_if<views::sidebar_report::PlaceMenu>(&report)) {
      update(msg::OpenPlaceMenu{menu->path, menu->at});
    }
  }
  for (const auto& report : m_toolbar->path_bar().take_reports()) {
    if (const auto* nav = std::get_if<views::path_bar_report::Navigate>(&report)) update(msg::Navigate{nav->path});
    else if (const auto* open = std::get_if<views::path_bar_report::Open>(&report))
      update(msg::OpenTyped{open->path, open->typed});
  }
  if (m_toolbar->path_bar().editing()) m_view_dirty = true;
  namespace ev = views::file_view_event;
  const auto events = std::exchange(*m_view_cells.events, {});
  for (const views::FileViewEvent& event : events) {
    std::visit(
        [this](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, ev::Clicked>) update(msg::PressRow{e.index, e.toggle, e.range});
          else if constexpr (std::is_same_v<E, ev::ItemPressed>) update(msg::PressItem{e.path, e.position, e.is_folder});
          else if constexpr (std::is_same_v<E, ev::DragStarted>)
            update(msg::StartDrag{e.candidate.path, e.candidate.is_folder, e.position});
          else if constexpr (std::is_same_v<E, ev::ContextRequested>) {
            if (e.index) update(msg::ContextOnRow{*e.index});
            else update(msg::PressOutside{});
            update(msg::OpenContextMenu{m_pointer});
          } else if constexpr (std::is_same_v<E, ev::CursorMoved>) update(msg::MoveCursorTo{e.index, e.extend});
          else if constexpr (std::is_same_v<E, ev::BandStarted>) update(msg::BeginBand{});
          else if constexpr (std::is_same_v<E, ev::BandChanged>) update(msg::SelectBand{e.block, e.mode, e.cursor});
          else if constexpr (std::is_same_v<E, ev::BandEnded>) update(msg::EndBand{e.cancelled});
          else if constexpr (std::is_same_v<E, ev::SortColumnClicked>) {
            // The column that already sorts turns the order around.
            if (e.key == settings().sort_key) update(msg::ToggleSortDirection{});
            else update(msg::SetSortKey{e.key});
          }
        },
        event);
  }
}

void FileExplorerWidget::drain_control_invocations() {
  for (Widget* child : children_mut())
    while (auto invocation = child->take_control_invocation()) invoke_control(invocation->control_id, invocation->argument);
}

std::optional<vemo_ui::ControlInvocation> FileExplorerWidget::take_control_invocation() {
  // The window routes its own controls as they are used (see handle_event).
  drain_control_invocations();
  return std::nullopt;
}

bool FileExplorerWidget::take_structure_dirty() {
  const bool children_dirty = Widget::take_structure_dirty();
  const bool dirty = std::exchange(m_view_dirty, false) || children_dirty;
  if (dirty) ++m_scene_changes;
  return dirty;
}

std::optional<std::string> FileExplorerWidget::window_title() const {
  std::string folder = is_trash() ? i18n::tr("files-place-trash") : text::lossy_utf8(m_location.filename().native());
  if (folder.empty()) folder = text::lossy_utf8(m_location.native());  // "/"
  return i18n::tr_args("files-window-title", {{"folder", folder}});
}

double FileExplorerWidget::band_autoscroll() const {
  if (!m_view || !m_view->banding()) return 0;
  const double speed = m_view->band_autoscroll();
  // Only while there is still somewhere to scroll to: at rest the window draws nothing.
  if ((speed < 0 && m_scroll->offset() <= 0) || (speed > 0 && m_scroll->offset() >= m_scroll->max_offset())) return 0;
  return speed;
}

void FileExplorerWidget::autoscroll_band() {
  const double step = m_drag->band_scroll_step(band_autoscroll(), m_now);
  if (step == 0) return;
  const double before = m_scroll->offset();
  m_scroll->set_offset(before + step);
  const double moved = m_scroll->offset() - before;
  if (moved == 0) return;
  m_view->scroll_band(moved);
  apply_reports();
  request_redraw();
}

bool FileExplorerWidget::needs_animation_frame() const {
  // While thumbnails are being made the frames poll for them.
  return loading_shown() || band_autoscroll() != 0 || (!m_reduced_motion && m_bubble.is_fading(m_now)) || m_thumbnails->needs_animation_frame() ||
         Widget::needs_animation_frame();
}

std::optional<vemo_ui::Instant> FileExplorerWidget::next_wake_up() const {
  std::optional<vemo_ui::Instant> wake = m_next_refresh_at;
  // A re-read on its way is looked for a few times a second.
  if (m_reread.is_busy()) wake = std::min(*wake, m_now + std::chrono::milliseconds(40));
  // So are the results the features' workers leave; shown operations redraw their progress a
  // few times a second, and their panel appears on time.
  for (const Feature* feature : m_features)
    if (const auto at = feature->next_wake_up(m_now)) wake = std::min(*wake, *at);
  // Results wake the window themselves when it has a waker; without one they are looked for.
  if (busy() && !m_waker->set()) wake = std::min(*wake, m_now + std::chrono::milliseconds(40));
  if (m_loading && !loading_shown()) wake = std::min(*wake, m_loading_since + loading_show_delay);
  if (auto change = m_bubble.next_change(m_now); change && *change < *wake) wake = change;
  if (m_tip && !m_tip->shown) wake = std::min(*wake, m_tip->since + tooltip_delay);
  if (auto child = Widget::next_wake_up(); child && *child < *wake) wake = child;
  return wake;
}

std::optional<vemo_ui::AccessNode> FileExplorerWidget::accessibility() const {
  const std::string location = text::lossy_utf8(m_location.native());
  vemo_ui::AccessNode window("files", vemo_ui::AccessRole::Window, i18n::tr("files-a11y-activity"));
  window.bounds = m_bounds;
  window.description = i18n::tr_args("files-a11y-current-folder", {{"path", location}});
  if (m_loading) window.value = i18n::tr_args("files-loading-folder", {{"path", location}});
  else if (m_load_error) window.value = i18n::tr_args("files-a11y-load-error", {{"error", *m_load_error}});
  else if (m_entries.empty()) window.value = i18n::tr(is_trash() ? "files-empty-trash" : "files-empty-folder");
  else window.value = pill_text();
  if (auto toolbar = m_toolbar->accessibility()) window.children.push_back(std::move(*toolbar));
  if (sidebar_shown())
    if (auto side = m_sidebar->accessibility()) window.children.push_back(std::move(*side));
  if (m_load_error) {
    vemo_ui::AccessNode retry("files-retry-folder", vemo_ui::AccessRole::Button, i18n::tr("files-try-again"));
    retry.bounds = m_pane->retry().bounds();
    retry.actions.push_back("default");
    window.children.push_back(std::move(retry));
  } else if (!m_loading && m_view) {
    if (auto list = m_view->accessibility()) window.children.push_back(std::move(*list));
    if (auto bar = m_scroll->scrollbar_accessibility()) window.children.push_back(std::move(*bar));
    if (m_pill_place)
      window.children.push_back(
          vemo_ui::AccessNode("files.pill", vemo_ui::AccessRole::Status, pill_text()).with_bounds(*m_pill_place));
    if (const auto tip = tooltip())
      window.children.push_back(vemo_ui::AccessNode("files.tooltip", vemo_ui::AccessRole::Text, *tip));
  }
  // The running operations: each a progress indicator with its Cancel button.
  if (auto panel = m_operations->panel_accessibility()) window.children.push_back(std::move(*panel));
  if (sheet())
    if (auto node = m_sheets->view().accessibility()) {
      window.children.push_back(std::move(*node));
      window.description = i18n::tr_args("files-a11y-dialog-close", {{"summary", sheet()->content.summary}});
    }
  if (m_history->panel_open())
    if (auto panel = m_history->panel_view().accessibility()) window.children.push_back(std::move(*panel));
  if (const auto* menu = open_menu_widget())
    if (auto node = menu->accessibility()) window.children.push_back(std::move(*node));
  return window;
}

bool FileExplorerWidget::perform_semantic_action(std::string_view node_id, std::string_view action) {
  if (node_id == "files-retry-folder" && action == "default") {
    update(msg::Refresh{});
    return true;
  }
  if (node_id.starts_with("files.operation.cancel:") && action == "default") {
    std::size_t index = 0;
    const auto text = node_id.substr(std::string_view("files.operation.cancel:").size());
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    return error == std::errc() && end == text.data() + text.size() && update(msg::CancelOperation{index});
  }
  if (const auto done = m_history->perform_semantic_action(node_id, action)) return *done;
  if (const auto done = m_sheets->perform_semantic_action(node_id, action)) return *done;
  if (const auto done = m_menus->perform_semantic_action(node_id, action)) return *done;
  if (node_id.starts_with("file_row:") && (action == "activate" || action == "default")) {
    const auto row = std::stoul(std::string(node_id.substr(9)));
    if (row < m_entries.size()) return update(msg::Open{m_entries[row].path.fs()});
    return false;
  }
  const bool done = Widget::perform_semantic_action(node_id, action);
  drain_control_invocations();
  return done;
}

}  // namespace vemo::app
