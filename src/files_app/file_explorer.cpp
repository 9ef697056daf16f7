/*
 * Implements the file manager window: it holds the current location and its listing, the
 * selection, the back and forward stacks and the focus area, and builds the toolbar, places
 * sidebar and scrolling file view at construction. Messages pass through update, which refuses
 * file-changing ones inside an archive and then routes each, chosen at compile time, to the single
 * feature class declaring apply for it or to the window's own apply overloads; a true result marks
 * the view dirty and asks a redraw. Features reach back through the FeatureHost interface the
 * window implements. resources and invoke serve the control socket, rebuilding the resource list
 * from the file system on each call.
 */
#include "files_app/file_explorer.hpp"

#include <spdlog/spdlog.h>

#include <sys/stat.h>

#include <cerrno>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "command/folder_commands.hpp"
#include "command/item_size.hpp"
#include "command/keyboard_map.hpp"
#include "collab/control_attributes.hpp"
#include "command/resources.hpp"
#include "files_app/drag/drag_feature.hpp"
#include "files_app/history/history_feature.hpp"
#include "files_app/menus/menus_feature.hpp"
#include "files_app/operations/operations_feature.hpp"
#include "files_app/places/places_feature.hpp"
#include "files_app/share/sharing_feature.hpp"
#include "files_app/sheets/sheets_feature.hpp"
#include "files_app/view_settings/view_settings_feature.hpp"
#include "files_app/thumbnails/thumbnails_feature.hpp"
#include "files_app/trash/trash_feature.hpp"
#include "files_app/archives/archives_feature.hpp"
#include "files_app/availability/availability_feature.hpp"
#include "files_app/opener.hpp"
#include "files_app/location_listing.hpp"
#include "files_app/rescan.hpp"
#include "files_app/status.hpp"
#include "i18n/catalog.hpp"
#include "i18n/shorten.hpp"
#include "model/listing.hpp"
#include "model/path_input.hpp"
#include "model/workspace_roots.hpp"
#include "platform/sysdirs/home.hpp"
#include "platform/text/lossy_utf8.hpp"
#include "platform/ui/clipboard.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/services.hpp"
#include "platform/ui/theme.hpp"
#include "platform/ui/widget/empty_state.hpp"
#include "platform/ui/widgets.hpp"

namespace vemo::app {

namespace fs = std::filesystem;
using vemo_ui::LayoutNode;
using vemo_ui::Length;

// XDG variables count only when absolute; a relative or unset one falls back under home, and
// without a home that directory stays unset. With XDG_CONFIG_HOME unset and home /home/u,
// config_dir is /home/u/.config/vemo-files, while data and cache stay the bare bases.
AppEnvironment AppEnvironment::from_process() {
  AppEnvironment env;
  env.home = vemo_ui::sysdirs::home_dir();
  const auto xdg = [&](const char* variable, const char* fallback) -> std::optional<fs::path> {
    if (const char* value = std::getenv(variable); value && *value == '/') return fs::path(value);
    if (env.home) return *env.home / fallback;
    return std::nullopt;
  };
  if (auto config = xdg("XDG_CONFIG_HOME", ".config")) env.config_dir = *config / "vemo-files";
  env.data_dir = xdg("XDG_DATA_HOME", ".local/share");
  env.cache_dir = xdg("XDG_CACHE_HOME", ".cache");
  return env;
}

std::optional<fs::path> AppEnvironment::trash_location() const {
  if (!data_dir) return std::nullopt;
  // With XDG_DATA_HOME unset and home /home/u this is /home/u/.local/share/Trash/files.
  return *data_dir / "Trash" / "files";
}

FileExplorerWidget::FileExplorerWidget(AppEnvironment env, vemo_ui::Instant now)
    : m_env(std::move(env)), m_now(now), m_next_refresh_at(now + refresh_interval(0)) {

  m_roots = model::workspace_roots();
  m_identities = m_identity_loader.load();
  m_toolbar = std::make_unique<views::FileToolbar>();
  m_toolbar->path_bar().set_completion_source([this](std::string_view typed) {
    std::vector<vemo_ui::Completion> out;
    for (auto& c : model::complete_path(typed, m_location, m_env.home))
      if (c.path != m_location)  // the folder already open is no place to go
        out.push_back({c.name, c.replacement, vemo_ui::icons::icon_for_path(c.path, c.is_dir)});
    return out;
  });
  auto view = std::make_unique<views::FileView>(m_view_cells);
  // The raw pointers kept for the view, scroll area, pane and sidebar point into widgets whose
  // ownership passes down into the shell.
  m_view = view.get();
  auto scroll = std::make_unique<vemo_ui::Scrollable>();
  m_scroll = scroll.get();
  m_scroll->with_child(std::move(view)).with_persisted_offset(m_scroll_offset).with_scrollbar_id("files.scrollbar");
  auto pane = std::make_unique<ContentPane>(std::move(scroll));
  m_pane = pane.get();
  auto sidebar = std::make_unique<views::PlacesSidebar>();
  m_sidebar = sidebar.get();
  m_shell = std::make_unique<vemo_ui::widget::nav_shell::NavShell>();
  m_shell->set_sidebar(std::move(sidebar));
  m_shell->set_content(std::move(pane));
  FeatureHost& host = *this;  // what the features may touch of the window
  // The features are built before the first listing because arrange reads the view settings
  // through settings().
  m_view_settings = std::make_unique<ViewSettingsFeature>(host, m_env.config_dir);
  m_operations = std::make_unique<OperationsFeature>(host);
  m_sheets = std::make_unique<SheetsFeature>(host);
  m_menus = std::make_unique<MenusFeature>(host);
  m_thumbnails = std::make_unique<ThumbnailsFeature>(host, m_env.cache_dir);
  m_drag = std::make_unique<DragFeature>(host);
  m_places = std::make_unique<PlacesFeature>(host, PlacesFeature::Folders{m_env.home, m_env.config_dir, m_env.trash_location()});
  m_history = std::make_unique<HistoryFeature>(host);
  m_sharing = std::make_unique<SharingFeature>(host);
  m_availability = std::make_unique<AvailabilityFeature>(host);
  m_archives = std::make_unique<ArchivesFeature>(host);
  m_transfers = std::make_unique<TransfersFeature>(host);
  m_trash = std::make_unique<TrashFeature>(host, m_env.data_dir);
  // Finished operations first: what they made is there for the others.
  m_features = {m_view_settings.get(), m_operations.get(), m_sheets.get(), m_menus.get(), m_thumbnails.get(), m_drag.get(), m_places.get(), m_history.get(), m_sharing.get(), m_availability.get(), m_archives.get(), m_transfers.get(), m_trash.get()};

  // The first listing: a failure leaves the list empty without an error state.
  m_location = model::default_workspace_location();
  if (auto listed = list_for_view(m_location, m_env.data_dir, Recover::No)) {
    arrange(listed->entries);
    m_entries = std::move(listed->entries);
    // A listing that reports leftovers makes the next refresh due at once instead of after the
    // interval.
    if (listed->leftovers) m_next_refresh_at = m_now;
  }
}

FileExplorerWidget::~FileExplorerWidget() {
  // A running operation stops at its next chunk and cleans up after itself; it is given the
  // time before anything else of the window goes.
  m_operations.reset();
  // A re-read still running would go on reading while the program ends around it.
  for (int i = 0; i < 400 && m_reread.is_pending(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// ---- messages -------------------------------------------------------------------------------

namespace {

// The messages that would change files; an archive browsed as a folder refuses them.
bool changes_files(const Message& message) {
  // update checks this before routing; a refused message only sets the read-only status.
  return std::holds_alternative<msg::OpenTerminal>(message) || std::holds_alternative<msg::NewFolder>(message) ||
         std::holds_alternative<msg::BeginRename>(message) || std::holds_alternative<msg::CommitRename>(message) ||
         std::holds_alternative<msg::MoveToTrash>(message) || std::holds_alternative<msg::Copy>(message) ||
         std::holds_alternative<msg::Cut>(message) || std::holds_alternative<msg::Paste>(message) ||
         std::holds_alternative<msg::ExtractHere>(message) || std::holds_alternative<msg::Compress>(message) ||
         std::holds_alternative<msg::NewFromTemplate>(message) || std::holds_alternative<msg::MoveToFolder>(message) ||
         std::holds_alternative<msg::DropFiles>(message) ||
         // no drag begins in an archive: neither its candidate nor its start
         std::holds_alternative<msg::PressItem>(message) || std::holds_alternative<msg::StartDrag>(message);
}

}  // namespace

namespace {

// A feature owns M when apply(const M&) can be called on it.
template <class F, class M>
concept owns = requires(F& feature, const M& m) { feature.apply(m); };

template <class M, class... F>
constexpr int owners() {
  // Counts how many of the given features own M by folding the concept over the pack.
  return (int(owns<F, M>) + ...);
}

}  // namespace

// Each message has one owner: the first feature that takes it, else the window itself.
template <class M>
bool FileExplorerWidget::route(const M& m) {
  // At most one feature may own a message; a message no feature owns goes to the window's own
  // apply overloads.
  static_assert(owners<M, ViewSettingsFeature, OperationsFeature, SheetsFeature, MenusFeature, DragFeature, PlacesFeature, HistoryFeature, SharingFeature, AvailabilityFeature, ArchivesFeature, TransfersFeature, TrashFeature>() <= 1, "a message has one owner");
  // Chosen at compile time, so a message with no apply anywhere fails to build rather than failing
  // when it arrives.
  if constexpr (owns<ViewSettingsFeature, M>) return m_view_settings->apply(m);
  else if constexpr (owns<OperationsFeature, M>) return m_operations->apply(m);
  else if constexpr (owns<SheetsFeature, M>) return m_sheets->apply(m);
  else if constexpr (owns<MenusFeature, M>) return m_menus->apply(m);
  else if constexpr (owns<DragFeature, M>) return m_drag->apply(m);
  else if constexpr (owns<PlacesFeature, M>) return m_places->apply(m);
  else if constexpr (owns<HistoryFeature, M>) return m_history->apply(m);
  else if constexpr (owns<SharingFeature, M>) return m_sharing->apply(m);
  else if constexpr (owns<AvailabilityFeature, M>) return m_availability->apply(m);
  else if constexpr (owns<ArchivesFeature, M>) return m_archives->apply(m);
  else if constexpr (owns<TransfersFeature, M>) return m_transfers->apply(m);
  else if constexpr (owns<TrashFeature, M>) return m_trash->apply(m);
  else return apply(m);
}

bool FileExplorerWidget::update(const Message& message) {
  // A refused message returns true without routing; set_status has already marked the view and
  // asked a redraw.
  if (in_archive() && changes_files(message)) {
    set_status(i18n::tr("files-archive-read-only"));
    return true;
  }
  // The visit instantiates route once for each alternative of Message.
  const bool changed = std::visit([this](const auto& m) { return route(m); }, message);
  if (changed) {
    m_view_dirty = true;
    request_redraw();
  }
  return changed;
}

void FileExplorerWidget::set_status(std::string_view text) {
  m_status_text = clip_status(text);
  changed();
}

// ---- what the features may touch -------------------------------------------------------------

void FileExplorerWidget::changed() {
  m_view_dirty = true;
  request_redraw();
}

void FileExplorerWidget::redraw() {
  // Unlike changed(), this counts a scene change and redraws without marking the view dirty.
  ++m_scene_changes;
  request_redraw();
}

void FileExplorerWidget::select_only(std::size_t row) {
  if (row < m_entries.size()) m_selection.select_only(row);
}

void FileExplorerWidget::select(vemo_ui::SelectionModel selection) {
  m_selection = std::move(selection);
  // Forgetting the last click keeps a click before this selection and one after it from making a
  // double click.
  m_last_click.reset();
}

void FileExplorerWidget::update_entry(const fs::path& path, const std::function<void(model::FileEntry&)>& change) {
  // Every entry with that path is changed, each followed by its own changed() call; no match
  // changes nothing.
  for (auto& entry : m_entries)
    if (entry.path.fs() == path) {
      change(entry);
      changed();
    }
}

void FileExplorerWidget::open_sheet(OpenSheet sheet) {
  // A sheet is modal: nothing beneath it, menus included, stays open or half-done.
  close_menus();
  // A press that could still start a drag is dropped too, so no drag begins beneath the sheet.
  m_drag->forget_candidate();
  m_sheets->open(std::move(sheet));
}

void FileExplorerWidget::close_sheet() { m_sheets->close(); }

OpenSheet* FileExplorerWidget::current_sheet() { return m_sheets->current(); }

const std::optional<OpenSheet>& FileExplorerWidget::sheet() const { return m_sheets->sheet(); }

std::optional<std::size_t> FileExplorerWidget::sheet_focused_choice() const { return m_sheets->focused_choice(); }

void FileExplorerWidget::set_sheet_content(views::SheetContent content) { m_sheets->set_content(std::move(content)); }

void FileExplorerWidget::set_thumbnail_service(std::shared_ptr<thumbnail::ThumbnailService> service) {
  m_thumbnails->set_service(std::move(service));
}

std::size_t FileExplorerWidget::thumbnails_pending() const { return m_thumbnails->pending(); }

const std::vector<fs::path>& FileExplorerWidget::drag_selection() const { return m_drag->drag_selection(); }

const std::optional<views::DragCandidate>& FileExplorerWidget::drag_candidate() const { return m_drag->candidate(); }

const std::optional<fs::path>& FileExplorerWidget::outside_drag_hover() const { return m_drag->outside_hover(); }

const std::optional<FileExplorerWidget::Drag>& FileExplorerWidget::drag() const { return m_drag->drag(); }

const ViewSettings& FileExplorerWidget::settings() const { return m_view_settings->settings(); }

const std::vector<favorites::Favorite>& FileExplorerWidget::favorites() const { return m_places->favorites(); }

const Clipboard& FileExplorerWidget::clipboard() const { return m_transfers->clipboard(); }

const std::optional<std::vector<fs::path>>& FileExplorerWidget::undo_trash() const { return m_trash->undo_record(); }

bool FileExplorerWidget::sharing_busy() const { return m_sharing->request_pending(); }

const std::optional<views::HistoryPanelContent>& FileExplorerWidget::history_panel() const {
  return m_history->panel_content();
}

bool FileExplorerWidget::apply(const msg::Navigate& m) {
  navigate(m.path);
  return true;
}

bool FileExplorerWidget::apply(const msg::OpenTyped& m) {
  // Nothing there (a path inside an archive is looked for by the archive's reading): the text
  // stays in the field to be corrected.
  struct stat st {};
  // lstat does not follow links, so a dangling symlink counts as present; only ENOENT and ENOTDIR
  // mean missing, and other failures such as EACCES go on to open, which reports them.
  if (!fileops::archive_of(m.path) && ::lstat(m.path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    m_toolbar->path_bar().begin_edit(m.typed);
    set_status(i18n::tr_args("files-path-not-found", {{"path", text::lossy_utf8(m.path.native())}}));
    return true;
  }
  (void)open(m.path);
  return true;
}

bool FileExplorerWidget::apply(const msg::Open& m) {
  (void)open(m.path);  // a failure is on the status line
  return true;
}

tl::expected<void, std::string> FileExplorerWidget::open(const fs::path& path) {
  // Inside an archive folders are browsed; files are only read once extracted.
  if (const auto inside = fileops::archive_of(path)) {
    // Inside an archive only a non-folder entry shown in the listing is refused; the archive
    // itself (empty inner) and anything not shown are browsed.
    const auto shown = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.path == path; });
    if (!inside->inner.empty() && shown != m_entries.end() && !shown->is_dir) {
      std::string sentence = i18n::tr("files-archive-open-after-extract");
      set_status(sentence);
      return tl::unexpected(std::move(sentence));
    }
    navigate(path);
    return {};
  }
  std::error_code error;
  // is_directory follows symlinks, so a link to a folder is navigated; an error reads as not a
  // folder and goes to the default application.
  if (fs::is_directory(path, error)) {
    navigate(path);
    return {};
  }
  if (auto opened = open_with_default_application(path); !opened) {
    // The same sentence goes on the status line and back to the caller.
    std::string sentence = i18n::tr_args(
        "files-open-failed", {{"name", text::lossy_utf8(path.filename().native())}, {"error", opened.error()}});
    set_status(sentence);
    return tl::unexpected(std::move(sentence));
  }
  return {};
}

bool FileExplorerWidget::apply(const msg::Up&) {
  // Trailing slashes are stripped first because "/a/b/" has parent_path "/a/b"; the root stays
  // "/", whose parent is itself, so Up there returns false.
  std::string text = m_location.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const fs::path parent = fs::path(text).parent_path();
  if (parent.empty() || parent == fs::path(text)) return false;
  navigate(parent);
  return true;
}

bool FileExplorerWidget::apply(const msg::Back&) {
  // Back and Forward mirror each other: each pops its own stack and pushes the current location
  // onto the other, so Back then Forward returns to the same folder.
  if (m_back_stack.empty()) return false;
  fs::path target = std::move(m_back_stack.back());
  m_back_stack.pop_back();
  m_forward_stack.push_back(m_location);
  load_location(target);
  return true;
}

bool FileExplorerWidget::apply(const msg::Forward&) {
  if (m_forward_stack.empty()) return false;
  fs::path target = std::move(m_forward_stack.back());
  m_forward_stack.pop_back();
  m_back_stack.push_back(m_location);
  load_location(target);
  return true;
}

bool FileExplorerWidget::apply(const msg::Refresh&) {
  load_location(fs::path(m_location));
  return true;
}

bool FileExplorerWidget::apply(const msg::PressRow& m) {
  if (m.row >= m_entries.size()) return false;
  // Toggle and range clicks change the selection directly and never count toward a double click.
  if (m.toggle || m.range) {
    m_selection.apply_click(m.row, {m.toggle, m.range});
    m_last_click.reset();
    return true;
  }
  // A drag begun from this press carries the selection as it was before it.
  m_drag->remember_selection();
  // A second plain press on the same row within the multi-click interval opens it and forgets the
  // click, so a third press starts over.
  if (m_last_click && m_last_click->row == m.row && m_now - m_last_click->at < vemo_ui::gesture::multi_click_interval() &&
      m.row < m_entries.size()) {
    m_last_click.reset();
    return apply(msg::Open{m_entries[m.row].path.fs()});
  }
  if (m.row >= m_entries.size()) return false;
  m_selection.select_only(m.row);
  m_last_click = Click{m.row, m_now};
  return true;
}

bool FileExplorerWidget::apply(const msg::PressOutside&) {
  m_last_click.reset();
  // With nothing selected and no cursor this returns false, so an idle click asks no redraw.
  if (m_selection.empty() && !m_selection.cursor()) return false;
  m_selection.clear();
  return true;
}

bool FileExplorerWidget::apply(const msg::ContextOnRow& m) {
  if (m.row >= m_entries.size()) return false;
  m_last_click.reset();
  // A secondary press on a row already selected keeps the whole selection for the menu; on another
  // row only that row is selected.
  if (m_selection.is_selected(m.row)) return false;
  m_selection.select_only(m.row);
  return true;
}

bool FileExplorerWidget::apply(const msg::MoveCursorTo& m) {
  if (m.index >= m_entries.size()) return false;
  m_selection.move_to(m.index, m.extend ? vemo_ui::SelectionModel::Extend::Yes : vemo_ui::SelectionModel::Extend::No);
  reveal(m.index);
  return true;
}

bool FileExplorerWidget::apply(const msg::FindAhead& m) {
  // A pause of about a second starts a new search.
  constexpr auto pause = std::chrono::milliseconds(1000);
  // m_find_at is refreshed on every key, even a rejected one, so each press restarts the
  // one-second window.
  const bool fresh = !m_find_at || m_now - *m_find_at > pause;
  m_find_at = m_now;
  const std::string typed = model::fold_for_find(m.text);
  if (typed.empty() || m_entries.empty()) return false;
  // A fresh search beginning with a space is refused; inside a running search a space extends the
  // prefix.
  if (fresh && typed.find_first_not_of(' ') != 0) return false;  // a leading space finds nothing
  m_find_typed = fresh ? typed : m_find_typed + typed;
  // The same letter again and again steps through the names that start with it.
  std::string_view wanted = m_find_typed;
  // Typing a, a within a second makes m_find_typed "aa": longer than the chunk, made only of its
  // characters and a multiple of its length, so the search steps to the next name starting with a
  // instead of looking for aa. Typing b then a gives "ba", searched for as a prefix.
  const bool repeated = m_find_typed.size() > typed.size() &&
                        m_find_typed.find_first_not_of(typed) == std::string::npos &&
                        m_find_typed.size() % typed.size() == 0;
  if (repeated) wanted = typed;
  const std::size_t n = m_entries.size();
  const auto cursor = m_selection.cursor();
  // A new search or a step begins after the cursor; a longer prefix may stay where it is.
  std::size_t start = cursor ? (*cursor + ((fresh || repeated) ? 1 : 0)) % n : 0;
  // Example: five entries with the cursor on 4; a fresh search starts at (4 + 1) % 5 = 0, wrapping
  // to the top, while a growing prefix starts at 4 and keeps a name that still matches.
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = (start + k) % n;
    if (model::fold_for_find(m_entries[i].name).starts_with(wanted)) {
      m_selection.move_to(i, vemo_ui::SelectionModel::Extend::No);
      reveal(i);
      return true;
    }
  }
  return false;
}

bool FileExplorerWidget::apply(const msg::SelectAll&) {
  if (m_entries.empty()) return false;
  m_selection.select_all(m_entries.size());
  return true;
}

bool FileExplorerWidget::apply(const msg::ClearSelection&) {
  m_last_click.reset();
  if (m_selection.empty()) return false;
  m_selection.clear();
  return true;
}

bool FileExplorerWidget::apply(const msg::MoveCursor& m) {
  const std::size_t n = m_entries.size();
  if (n == 0) return false;
  const auto cursor = m_selection.cursor();
  std::size_t target = 0;
  switch (m.move) {
    // Moves clamp at the ends without wrapping; with no cursor both Next and Previous go to row 0.
    case CursorMove::Next: target = cursor ? std::min(*cursor + 1, n - 1) : 0; break;
    case CursorMove::Previous: target = cursor && *cursor > 0 ? *cursor - 1 : 0; break;
    case CursorMove::First: target = 0; break;
    case CursorMove::Last: target = n - 1; break;
  }
  m_selection.move_to(target, m.extend ? vemo_ui::SelectionModel::Extend::Yes : vemo_ui::SelectionModel::Extend::No);
  reveal(target);
  return true;
}

bool FileExplorerWidget::apply(const msg::OpenCursor&) {
  const auto cursor = m_selection.cursor();
  if (!cursor || *cursor >= m_entries.size()) return false;
  return apply(msg::Open{m_entries[*cursor].path.fs()});
}

bool FileExplorerWidget::apply(const msg::OpenTerminal&) {
  // Success returns false since nothing in the window changed; on failure set_status has already
  // marked the view and asked a redraw.
  if (auto started = open_terminal(m_location); !started) {
    set_status("could not open terminal: " + started.error());
    return true;
  }
  return false;
}

bool FileExplorerWidget::apply(const msg::ToggleSidebar&) {
  // The sidebar toggles only where it is laid over the content; the focus follows it in or out.
  if (!m_shell->sidebar_over_content()) return false;
  m_shell->set_sidebar_open(!m_shell->sidebar_open(), m_now);
  set_focus_area(m_shell->sidebar_open() ? FocusArea::Places : FocusArea::Content, true);
  return true;
}

bool FileExplorerWidget::apply(const msg::MoveFocus& m) {
  // In the order they are on screen; the places only while they are.
  std::vector<FocusArea> order{FocusArea::PathBar};
  if (sidebar_shown()) order.push_back(FocusArea::Places);
  order.push_back(FocusArea::Content);
  const auto at = std::find(order.begin(), order.end(), m_focus_area);
  // A focus area not in the order, such as Places after the sidebar was hidden, counts as the
  // last, so forward goes to the path bar. With all three shown, Content forward wraps to PathBar
  // and PathBar backward to Content.
  const std::size_t i = at == order.end() ? order.size() - 1 : static_cast<std::size_t>(at - order.begin());
  const std::size_t n = order.size();
  set_focus_area(order[m.backward ? (i + n - 1) % n : (i + 1) % n], true);
  return true;
}

void FileExplorerWidget::set_focus_area(FocusArea area, bool keyboard) {
  // Places falls back to Content while the sidebar is not shown. The widgets' focus flags are set
  // even when the area is unchanged, so a keyboard move can show the sidebar's ring; only a real
  // change marks the view.
  if (area == FocusArea::Places && !sidebar_shown()) area = FocusArea::Content;
  m_sidebar->set_focus(area == FocusArea::Places);
  m_sidebar->show_focus_ring(area == FocusArea::Places && keyboard);
  m_toolbar->path_bar().set_focus(area == FocusArea::PathBar);
  if (area == m_focus_area) return;
  m_focus_area = area;
  m_view_dirty = true;  // the files show their cursor's ring only while they have the focus
  request_redraw();
}

bool FileExplorerWidget::apply(const msg::EditLocation&) {
  if (m_toolbar->path_bar().editing()) return false;
  m_toolbar->path_bar().begin_edit();
  return true;
}

void FileExplorerWidget::show_loading_state() {
  // Clears the listing and selection so nothing of the previous folder stays visible or selectable
  // while the next one loads.
  m_entries.clear();
  m_selection.clear();
  m_load_error.reset();
  m_loading = true;
  m_loading_since = vemo_ui::Instant{};
  m_view_dirty = true;
}

void FileExplorerWidget::show_load_error(std::string error) {
  // Ends loading and shows the error in place of entries; the selection is cleared along with the
  // list it indexed.
  m_entries.clear();
  m_selection.clear();
  m_loading = false;
  m_load_error = std::move(error);
  m_view_dirty = true;
}

void FileExplorerWidget::set_undo_record(std::vector<fs::path> paths) {
  m_trash->set_undo_record(std::move(paths));
  m_view_dirty = true;
}

void FileExplorerWidget::snap_places_open() {
  m_shell->snap(true);
  m_view_dirty = true;
}

vemo_ui::EventResult FileExplorerWidget::deliver(const vemo_ui::Event& event, vemo_ui::Size window) {
  // One memory clipboard and one dark theme are shared by every call, since they are function
  // statics.
  static vemo_ui::MemoryClipboard clipboard;
  static const vemo_ui::Theme theme = vemo_ui::Theme::dark();
  vemo_ui::EventContext ctx{m_now, theme, vemo_ui::TextRenderer::shared(), clipboard, window};
  return handle_event(event, ctx);
}

// ---- listing helpers ------------------------------------------------------------------------

void FileExplorerWidget::arrange(std::vector<model::FileEntry>& entries) const {
  // Hidden entries are removed unless shown, then the rest are sorted by the key and direction
  // from the view settings.
  if (!settings().show_hidden) model::remove_hidden_entries(entries);
  model::sort_entries(settings().sort_key, settings().descending ? model::SortDirection::Descending : model::SortDirection::Ascending,
                      entries);
}

void FileExplorerWidget::resort() {
  // Selected indices and the cursor are remembered against the entries before arranging and
  // restored against the rearranged list, since the same entry can move to another index.
  const auto remembered = remember_selection(m_entries, {m_selection.selected(), m_selection.cursor()});
  arrange(m_entries);
  const auto restored = restore_selection(remembered, m_entries);
  m_selection.assign(restored.selected, restored.cursor);
  m_last_click.reset();
}

bool FileExplorerWidget::is_trash() const {
  return m_env.trash_location() && model::same_components(m_location, *m_env.trash_location());
}

void FileExplorerWidget::reveal(std::size_t index) {
  // Skipped until the view has been laid out; empty bounds have no item geometry to scroll to.
  if (m_view && !m_view->bounds().empty()) m_scroll->reveal(m_view->geometry().item_rect(index));
}

std::string FileExplorerWidget::pill_text() const {
  return app::pill_text(m_status_text, m_entries.size(), m_selection.count());
}

// ---- resources and controls -----------------------------------------------------------------

std::vector<actions::Resource> FileExplorerWidget::resources() const {
  // The facts are read from the file system on each call, so availability follows the folder as it
  // is now.
  command::FolderFacts facts;
  facts.location = m_location.native();
  std::error_code error;
  facts.location_exists = fs::exists(m_location, error);
  facts.location_is_dir = fs::is_directory(m_location, error);
  // Creating an entry needs write and search permission on the folder; a location that is not a
  // folder can hold none.
  facts.can_hold_new_entries = facts.location_is_dir && ::access(m_location.c_str(), W_OK | X_OK) == 0;
  facts.is_trash = is_trash();
  facts.clipboard_empty = clipboard().empty();
  facts.has_undo_record = undo_trash().has_value();
  facts.is_favorite = m_places->is_favourite(m_location);
  std::vector<actions::Resource> out;
  out.push_back(command::folder_resource(facts));
  // Sharing is offered only outside the Trash and archives, and where a share service path is
  // found for the location within the workspace roots.
  const bool sharing_available = !facts.is_trash && !in_archive() && collab::share_service_path(m_location, m_roots);
  auto entries = command::entry_resources(m_entries, facts.is_trash, sharing_available);
  std::move(entries.begin(), entries.end(), std::back_inserter(out));
  auto templates = template_resources(facts.can_hold_new_entries);
  std::move(templates.begin(), templates.end(), std::back_inserter(out));
  for (const auto& place : m_places->places()) out.push_back(command::place_resource(place.path.native(), place.label));
  return out;
}

tl::expected<actions::InvokeOutcome, std::string> FileExplorerWidget::invoke(std::string_view address,
                                                                            std::string_view action_id,
                                                                            actions::ActionKind kind,
                                                                            const nlohmann::json& args) {
  using actions::InvokeOutcome;
  // The resources are rebuilt here, so an action is checked against what is available now. An
  // unknown address is an error, an unknown action id only NotHandled; a differing kind or an
  // unavailable action returns the reason.
  const auto all = resources();
  const auto resource = std::find_if(all.begin(), all.end(), [&](const auto& r) { return r.address == address; });
  if (resource == all.end()) return tl::unexpected(std::string("no such resource: ") + std::string(address));
  const auto chosen = std::find_if(resource->actions.begin(), resource->actions.end(),
                                 [&](const auto& a) { return a.id == action_id; });
  if (chosen == resource->actions.end()) return InvokeOutcome::NotHandled;
  if (chosen->kind != kind) return tl::unexpected(std::string("file command has an invalid operation kind"));
  if (chosen->unavailable) return tl::unexpected(chosen->unavailable->text);

  tl::expected<InvokeOutcome, std::string> outcome = InvokeOutcome::NotHandled;
  const std::string& op = chosen->operation;
  if (op == "files.refresh") {
    update(msg::Refresh{});
    outcome = InvokeOutcome::Handled;
  } else if (op == "files.folder-command") {
    outcome = folder_command(chosen->payload.at(0), kind);
  } else if (op == "files.open") {
    if (auto opened = open(chosen->payload.at(0)); !opened) return tl::unexpected(opened.error());
    outcome = InvokeOutcome::Handled;
  } else {
    // symlink_status does not follow the link, so a dangling link still counts as present.
    std::error_code error;
    // Entries inside an archive are not on disk; they are looked up among those shown.
    if (op == "files.entry-command" && !in_archive() && !fs::exists(fs::symlink_status(chosen->payload.at(1), error)))
      return tl::unexpected(std::string("file location is no longer available"));
    outcome = file_operation(op, chosen->payload, args);  // clipboard, Trash, creation, renaming
  }
  // Only a handled outcome marks the view dirty; errors and NotHandled leave it as it is.
  if (outcome && *outcome == InvokeOutcome::Handled) m_view_dirty = true;
  return outcome;
}

tl::expected<actions::InvokeOutcome, std::string> FileExplorerWidget::folder_command(std::string_view payload,
                                                                                    actions::ActionKind kind) {
  using actions::InvokeOutcome;
  using command::FolderCommand;
  const auto* chosen = command::find_folder_command(payload);
  if (chosen == nullptr) return InvokeOutcome::NotHandled;
  if (chosen->kind != kind) return tl::unexpected(std::string("file command has an invalid operation kind"));
  const auto handled = [&](Message m) {
    update(m);
    return InvokeOutcome::Handled;
  };
  switch (chosen->command) {
    case FolderCommand::Up: return handled(msg::Up{});
    case FolderCommand::Back: return handled(msg::Back{});
    case FolderCommand::Forward: return handled(msg::Forward{});
    case FolderCommand::OpenTerminal:
      // Checked here because this path starts the terminal directly instead of going through
      // update, where the archive refusal is made.
      if (in_archive()) return tl::unexpected(i18n::tr("files-archive-read-only"));
      if (auto started = open_terminal(m_location); !started)
        return tl::unexpected("could not open terminal: " + started.error());
      return InvokeOutcome::Handled;
    case FolderCommand::ToggleHidden: return handled(msg::ToggleHidden{});
    case FolderCommand::ListView: return handled(msg::SetViewMode{ViewMode::List});
    case FolderCommand::GridView: return handled(msg::SetViewMode{ViewMode::Grid});
    case FolderCommand::SortName: return handled(msg::SetSortKey{model::SortKey::Name});
    case FolderCommand::SortSize: return handled(msg::SetSortKey{model::SortKey::Size});
    case FolderCommand::SortType: return handled(msg::SetSortKey{model::SortKey::Type});
    case FolderCommand::SortModified: return handled(msg::SetSortKey{model::SortKey::Modified});
    case FolderCommand::SortAscending: return handled(msg::SetSortDirection{model::SortDirection::Ascending});
    case FolderCommand::SortDescending: return handled(msg::SetSortDirection{model::SortDirection::Descending});
    case FolderCommand::ZoomIn: return handled(msg::SetItemSizeLevel{settings().item_size_level + 1});
    case FolderCommand::ZoomOut: return handled(msg::SetItemSizeLevel{settings().item_size_level - 1});
    case FolderCommand::AddFavorite: {
      std::error_code error;
      // Only an existing folder can become a favourite; an error reads as not a folder.
      if (!fs::is_directory(m_location, error))
        return tl::unexpected(std::string("the current location cannot be a favourite"));
      return handled(msg::AddFavorite{m_location});
    }
    case FolderCommand::RemoveFavorite: return handled(msg::RemoveFavorite{m_location});
    case FolderCommand::EmptyTrash:
      // Outside the Trash, emptying is not handled rather than an error.
      if (!is_trash()) return InvokeOutcome::NotHandled;
      return handled(msg::RequestEmptyTrash{});
    case FolderCommand::UndoTrash: return handled(msg::UndoTrash{});
    case FolderCommand::KeyboardShortcuts: return handled(msg::ShowShortcuts{});
  }
  return InvokeOutcome::NotHandled;
}

tl::expected<actions::InvokeOutcome, std::string> FileExplorerWidget::invoke_control(
    std::string_view control_id, const std::optional<std::string>& argument) {
  using actions::InvokeOutcome;
  const auto handled = [&](Message m) {
    update(m);
    return InvokeOutcome::Handled;
  };
  if (control_id == "files.back") return handled(msg::Back{});
  if (control_id == "files.forward") return handled(msg::Forward{});
  if (control_id == "files.up") return handled(msg::Up{});
  if (control_id == "files.retry") return handled(msg::Refresh{});
  if (control_id == "files.sort_menu") return handled(msg::OpenSortMenu{});
  if (control_id == "files.view_menu") return handled(msg::OpenViewMenu{});
  // Extract answers only inside an archive, and the sidebar button only while the sidebar overlays
  // the content; elsewhere these ids fall through to NotHandled.
  if (control_id == "files.archive.extract" && in_archive()) return handled(msg::ExtractArchive{});
  if (control_id == "files.sidebar" && m_shell->sidebar_over_content()) return handled(msg::ToggleSidebar{});
  // The buttons of the open sheet: its action, and closing it.
  if (control_id == "files.sheet.confirm" && sheet() && sheet()->content.action) return handled(msg::ConfirmSheet{});
  // Close and cancel need only an open sheet, while confirm above also needs the sheet to have an
  // action; without a sheet these ids fall through to NotHandled.
  if ((control_id == "files.sheet.close" || control_id == "files.sheet.cancel") && sheet())
    return handled(msg::CloseSheet{});
  // A running or waiting operation's Cancel, by its index (the first when none is given).
  if (control_id == "files.operation.cancel") {
    std::size_t index = 0;
    if (argument) {
      // The whole argument must parse as an unsigned number: "1" gives index 1, while "1x", "-1"
      // or an empty string are refused.
      const auto [end, error] = std::from_chars(argument->data(), argument->data() + argument->size(), index);
      if (error != std::errc() || end != argument->data() + argument->size())
        return tl::unexpected(std::string("the operation index must be a number"));
    }
    // Checked before update so that a missing index gets its own error rather than a refused
    // cancel.
    if (index >= operations().size()) return tl::unexpected(std::string("there is no such operation"));
    // A false result from update is reported as an operation that cannot be cancelled.
    if (!update(msg::CancelOperation{index})) return tl::unexpected(std::string("this operation cannot be cancelled"));
    return InvokeOutcome::Handled;
  }
  if (control_id == "files.operations" && !operations().empty()) return handled(msg::ShowOperations{});
  if (control_id == "files.view-mode" && argument) {
    // Names or the digits 0 and 1 are accepted; any other argument falls through to NotHandled.
    if (*argument == "list" || *argument == "0") return handled(msg::SetViewMode{ViewMode::List});
    if (*argument == "grid" || *argument == "1") return handled(msg::SetViewMode{ViewMode::Grid});
  }
  return InvokeOutcome::NotHandled;
}

}  // namespace vemo::app
