// The window's pop-up menus: which one opens where, input while one is open, and the rows'
// actions handed to `update`.

#include <algorithm>

#include "files_app/file_explorer.hpp"
#include "files_app/menus/menus_feature.hpp"
#include "files_app/places/places_feature.hpp"
#include "app_host/listed_entries.hpp"
#include "app_host/sharing_contents.hpp"
#include "collab/control_attributes.hpp"
#include "model/classification.hpp"
#include "fileops/creation.hpp"
#include "platform/ui/painter.hpp"

namespace vemo::app {

namespace fs = std::filesystem;
using vemo_ui::Point;
using vemo_ui::widget::context_menu::AnchorEdge;
using vemo_ui::widget::context_menu::ContextMenu;

namespace {

// From the Menu key: this far right of and below the selected entry's corner, or, without
// one selected entry, below the window's corner (clear of the toolbar).
constexpr double key_menu_inset = 24;
// Together with key_menu_inset this sets the window fallback anchor. For bounds at (100, 50), the
// menu opens at (124, 122).
constexpr double key_menu_window_drop = 72;
// A menu hanging from a toolbar button leaves this gap below it.
constexpr double button_menu_gap = 4;

}  // namespace

const Menu* FileExplorerWidget::open_menu() const { return m_menus->open_menu(); }

const ContextMenu* FileExplorerWidget::open_menu_widget() const { return m_menus->open_widget(); }

// The templates folder is read again on each call, so the context, view and template menus each
// see the folder as it is when they open.
std::vector<fs::path> FileExplorerWidget::templates() const {
  return fileops::template_list(fileops::templates_folder(m_env.home));
}

// Every index taken from the selection is checked against m_entries.size() before use, so a
// selection that outlives a shorter listing contributes nothing. The four can_* availability flags
// hold when eligible_selection finds at least one entry for that action.
ContextMenuFacts FileExplorerWidget::context_facts() const {
  ContextMenuFacts facts;
  facts.selected = m_selection.count();
  if (const auto cursor = m_selection.cursor(); cursor && *cursor < m_entries.size())
    facts.cursor_path = m_entries[*cursor].path.fs();
  if (facts.selected == 1) {
    const std::size_t only = m_selection.selected().front();
    if (only < m_entries.size() && m_entries[only].is_dir) facts.single_selected_folder = m_entries[only].path.fs();
  }
  facts.location = m_location;
  facts.in_archive = in_archive();
  facts.in_trash = is_trash();
  for (const std::size_t i : m_selection.selected())
    if (i < m_entries.size() && !m_entries[i].is_dir && model::is_archive(m_entries[i].path.fs()))
      facts.selection_has_archive = true;
  using collab::AvailabilityAction;
  facts.can_keep_offline = !eligible_selection(m_entries, m_selection, AvailabilityAction::KeepOffline).empty();
  facts.can_use_automatic = !eligible_selection(m_entries, m_selection, AvailabilityAction::UseAutomatic).empty();
  facts.can_free_local_space = !eligible_selection(m_entries, m_selection, AvailabilityAction::FreeLocalSpace).empty();
  facts.can_retry_download = !eligible_selection(m_entries, m_selection, AvailabilityAction::RetryDownload).empty();
  for (const std::size_t i : m_selection.selected())
    if (i < m_entries.size() && collab::pinned_by_parent(m_entries[i])) facts.pinned_by_parent_only = true;
  // A selection that can return to automatic storage is never also reported as pinned only by its
  // parent, so context_menu shows the automatic row, not the pinned note.
  if (facts.can_use_automatic) facts.pinned_by_parent_only = false;
  if (facts.selected == 1) {
    const std::size_t only = m_selection.selected().front();
    if (only < m_entries.size() && m_entries[only].availability) facts.single_with_availability = m_entries[only].path.fs();
    // History is offered only for a real folder entry, never in the trash or inside an archive.
    if (only < m_entries.size() && !is_trash() && !in_archive()) {
      facts.history = model::history_offer(m_entries[only]);
      facts.history_path = m_entries[only].path.fs();
    }
    if (only < m_entries.size()) {
      const model::FileEntry& entry = m_entries[only];
      // The share service's address is read now, when the menu opens, so that a service that
      // went away offers no sharing.
      const bool service_known = collab::share_service_path(entry.path.fs(), m_roots).has_value();
      // Sharing rows need a file rather than a folder, a record id and a share service found now.
      // The recipients are whoever share_recipients returns from the known identities.
      if (!entry.is_dir && entry.record_id && service_known) {
        facts.share_to = entry.path.fs();
        for (const auto* human : share_recipients(m_identities))
          facts.recipients.push_back({human->display_name, human->root_key});
      }
      if (entry.share) facts.sharing_sheet = entry.path.fs();
      // Revoking needs the share service as well, while the sharing sheet row needs only
      // entry.share.
      if (entry.share && service_known)
        for (auto& grant : revocable_grants(entry, m_identities))
          facts.revocable.push_back({std::move(grant.subject), grant.grant_id});
    }
  }
  facts.clipboard_has_paths = !clipboard().empty();
  facts.has_templates = !templates().empty();
  facts.location_is_favourite = m_places->is_favourite(m_location);
  facts.show_hidden = settings().show_hidden;
  return facts;
}

void FileExplorerWidget::show_menu(Menu items, Point anchor, AnchorEdge edge) {
  m_menus->show(std::move(items), anchor, edge, vemo_ui::Size{m_bounds.width, m_bounds.height}, m_body_text_size);
}

void FileExplorerWidget::close_menus() { m_menus->close(); }

// A sheet being open returns false and opens nothing. The anchor is chosen in this order: the
// point carried by the message; then the single selected entry's row, when the view is loaded
// without error; then the window fallback.
bool FileExplorerWidget::apply(const msg::OpenContextMenu& m) {
  if (sheet()) return false;  // the open sheet is answered first
  Point anchor{m_bounds.x + key_menu_inset, m_bounds.y + key_menu_window_drop};
  if (m.at) {
    anchor = *m.at;
  } else if (m_selection.count() == 1 && m_view && !m_loading && !m_load_error) {
    const std::size_t only = m_selection.selected().front();
    if (only < m_entries.size()) {
      // reveal runs before item_rect is read, so the anchor comes from the row's geometry after
      // the entry has been revealed.
      reveal(only);
      const vemo_ui::Rect row = m_view->geometry().item_rect(only);
      // Example: a row whose corner is at (10, 200) anchors the menu at (34, 224).
      anchor = {row.x + key_menu_inset, row.y + key_menu_inset};
    }
  }
  show_menu(context_menu(context_facts()), anchor, AnchorEdge::Left);
  return true;
}

bool FileExplorerWidget::apply(const msg::OpenViewMenu&) {
  if (sheet()) return false;
  ViewMenuFacts facts;
  facts.compact = m_toolbar->compact();
  facts.can_forward = !m_forward_stack.empty();
  facts.mode = settings().mode;
  facts.in_archive = in_archive();
  facts.in_trash = is_trash();
  facts.has_templates = !templates().empty();
  facts.has_undo_record = undo_trash().has_value();
  facts.show_hidden = settings().show_hidden;
  const vemo_ui::Rect button = m_toolbar->view_menu_anchor();
  // Toolbar menus hang by their right edge from the button's bottom-right corner, 4 below it.
  show_menu(view_menu(facts), {button.right(), button.bottom() + button_menu_gap}, AnchorEdge::Right);
  return true;
}

bool FileExplorerWidget::apply(const msg::OpenSortMenu&) {
  if (sheet()) return false;
  const vemo_ui::Rect button = m_toolbar->sort_menu_anchor();
  show_menu(sort_menu(settings().sort_key, settings().descending), {button.right(), button.bottom() + button_menu_gap},
            AnchorEdge::Right);
  return true;
}

bool FileExplorerWidget::apply(const msg::OpenTemplateMenu&) {
  if (sheet()) return false;
  // Asked for without a menu row (by a request): where a context menu would open.
  const Point fallback = m_pointer.value_or(Point{m_bounds.x + key_menu_inset, m_bounds.y + key_menu_window_drop});
  return m_menus->show_templates(template_menu(templates()), fallback, vemo_ui::Size{m_bounds.width, m_bounds.height},
                                 m_body_text_size);
}

bool FileExplorerWidget::apply(const msg::OpenPlaceMenu& m) {
  if (sheet()) return false;
  show_menu(place_menu(m.place, m_places->is_favourite(m.place)), m.at, AnchorEdge::Left);
  return true;
}

}  // namespace vemo::app
