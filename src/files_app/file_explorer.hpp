#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "files_app/content_pane.hpp"
#include "files_app/file_operations.hpp"
#include "files_app/menus/menus.hpp"
#include "files_app/drag/drag_feature.hpp"
#include "app_host/feature_host.hpp"
#include "files_app/view_settings/view_settings_feature.hpp"
#include "app_host/message.hpp"
#include "app_host/operations.hpp"
#include "files_app/transfers/transfers_feature.hpp"
#include "fileops/archive.hpp"
#include "fileops/operation_queue.hpp"
#include "collab/availability.hpp"
#include "collab/control_attributes.hpp"
#include "model/file_entry.hpp"
#include "model/sorting.hpp"
#include "platform/background/slot.hpp"
#include "platform/dbus/file_manager1.hpp"
#include "platform/identity/identity_directory.hpp"
#include "platform/actions/resource.hpp"
#include "platform/ui/selection_model.hpp"
#include "platform/ui/status_bubble.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widget/context_menu.hpp"
#include "platform/ui/widget/nav_shell.hpp"
#include "views/history/history_panel.hpp"
#include "views/file_view/file_view.hpp"
#include "views/operations/operation_panel.hpp"
#include "views/places_sidebar/places_sidebar.hpp"
#include "views/toolbar/file_toolbar.hpp"
#include "favorites/favorites.hpp"

namespace vemo_ui { class Snapshot; }
namespace vemo_ui::widget::button { class Button; }
namespace vemo_ui::widget::scrollable { class Scrollable; }
namespace vemo_ui::widget::spinner { class Spinner; }
namespace vemo_ui::widget::text_input { class TextInput; }

namespace vemo::app {

// The reason of a load error as the error panel shows it: the part after the first ": ",
// cut to 25 characters and "…" when it has 27 or more.
std::string load_error_reason(std::string_view error);

// Where the window keeps things, fixed at start.
struct AppEnvironment {
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> config_dir;  // the "vemo-files" configuration folder
  std::optional<std::filesystem::path> data_dir;    // the user data folder (holds the Trash)
  std::optional<std::filesystem::path> cache_dir;   // the user cache folder (holds thumbnails)

  static AppEnvironment from_process();
  // The Trash's files folder, when there is a data folder.
  std::optional<std::filesystem::path> trash_location() const;
};

class HistoryFeature;
class SharingFeature;
class AvailabilityFeature;
class ArchivesFeature;
class TrashFeature;
class OperationsFeature;
class SheetsFeature;
class ViewSettingsFeature;
class MenusFeature;
class ThumbnailsFeature;
class PlacesFeature;

// The window: it composes the features, routes each message to its owner (`update`), lays
// out its children and is the widget the toolkit drives. Views and input only build messages.
class FileExplorerWidget final : public vemo_ui::Widget, private FeatureHost {
 public:
  // Starts at the default workspace location (or home), listed with the default settings.
  FileExplorerWidget(AppEnvironment env, vemo_ui::Instant now);
  ~FileExplorerWidget() override;

  // Applies one message; true when anything changed.
  bool update(const Message& message);
  // Replaces the status with the first 512 characters of `text` and rebuilds the view.
  void set_status(std::string_view text) override;

  // Navigation (also reachable as messages).
  void navigate(const std::filesystem::path& path);
  // Activates a path: a folder is navigated to, a file handed to its default application. When
  // the file cannot be opened, the status line says why and the same sentence is returned.
  tl::expected<void, std::string> open(const std::filesystem::path& path);
  void load_location(const std::filesystem::path& path);
  // Reads the current folder again in place, keeping the selection; true when the list changed.
  bool rescan();
  // True while the periodic re-read of the folder runs in the background.
  bool rereading() const { return m_reread.is_busy(); }
  // True while a share request runs or its result waits for the next frame.
  bool sharing_busy() const;
  // The focused choice row of the open sheet's form, when the focus is on one.
  std::optional<std::size_t> sheet_focused_choice() const;

  // The action resources of the window and their invocation.
  std::vector<actions::Resource> resources() const;
  tl::expected<actions::InvokeOutcome, std::string> invoke(std::string_view address, std::string_view action,
                                                           actions::ActionKind kind, const nlohmann::json& args);
  // A control of the window, by its id, as if it had been clicked.
  tl::expected<actions::InvokeOutcome, std::string> invoke_control(std::string_view control_id,
                                                                   const std::optional<std::string>& argument = {});

  // Read access for the views, the control socket and tests.
  const std::filesystem::path& location() const override { return m_location; }
  const std::vector<model::FileEntry>& entries() const override { return m_entries; }
  const vemo_ui::SelectionModel& selection() const override { return m_selection; }
  const std::optional<std::string>& status_text() const { return m_status_text; }
  const std::optional<std::string>& load_error() const { return m_load_error; }
  bool loading() const { return m_loading; }
  // The area of the window that takes the keys: the files, the places or the path bar's crumbs.
  // Tab and Shift+Tab go round them; a press puts the focus where it lands.
  enum class FocusArea { Content, Places, PathBar };
  FocusArea focus_area() const { return m_focus_area; }
  // How the folder is shown.
  const ViewSettings& settings() const;
  ViewMode view_mode() const { return settings().mode; }
  model::SortKey sort_key() const { return settings().sort_key; }
  bool sort_descending() const { return settings().descending; }
  bool show_hidden() const { return settings().show_hidden; }
  int item_size_level() const { return settings().item_size_level; }
  // The item size factor of the file view for the current level.
  double zoom() const { return settings().zoom(); }
  bool is_trash() const override;
  // Where the location lies in an archive browsed as a folder; none outside archives.
  const std::optional<fileops::ArchiveLocation>& archive() const override { return m_archive; }
  bool in_archive() const { return m_archive.has_value(); }
  // The selection as it was when the last plain press began (what a drag from it carries).
  const std::vector<std::filesystem::path>& drag_selection() const;
  const std::optional<views::DragCandidate>& drag_candidate() const;
  // A drag of entries inside the window, while one runs.
  using Drag = DragFeature::Drag;
  const std::optional<Drag>& drag() const;
  const std::optional<std::filesystem::path>& outside_drag_hover() const;
  const views::FileView* file_view() const { return m_view; }
  const views::PlacesSidebar& sidebar() const { return *m_sidebar; }
  views::FileToolbar& toolbar() { return *m_toolbar; }
  const std::vector<favorites::Favorite>& favorites() const;
  // The people this user trusts, as last loaded (at start and on every periodic refresh).
  const identity::IdentityDirectory& identities() const override { return m_identities; }
  const std::vector<std::filesystem::path>& back_stack() const { return m_back_stack; }
  const std::vector<std::filesystem::path>& forward_stack() const { return m_forward_stack; }
  std::uint64_t load_generation() const { return m_load_generation; }
  vemo_ui::Instant next_refresh_at() const { return m_next_refresh_at; }
  std::string pill_text() const;
  // The shown folder's name, then the application's.
  std::optional<std::string> window_title() const override;
  const Clipboard& clipboard() const;
  const std::optional<std::vector<std::filesystem::path>>& undo_trash() const;
  const std::optional<RenameState>& renaming() const { return m_renaming; }
  const std::optional<OpenSheet>& sheet() const;
  // The version history panel's content while it is open.
  const std::optional<views::HistoryPanelContent>& history_panel() const;
  // The rows of the open menu (the template menu when it is open), or none.
  const Menu* open_menu() const;
  // The whole name of an entry whose name is cut short, once the pointer has rested on it.
  std::optional<std::string> tooltip() const;
  const vemo_ui::widget::context_menu::ContextMenu* open_menu_widget() const;
  // Thumbnails come from this service; without one every file shows its type.
  void set_thumbnail_service(std::shared_ptr<thumbnail::ThumbnailService> service);
  std::size_t thumbnails_pending() const;
  // Keeps the pill visible whatever the time (prepared pictures).
  void set_status_pinned(bool pinned) { m_status_pinned = pinned; }
  // Prepared pictures show states that a user reaches over time; these put the window into
  // them directly: an empty listing that is loading or that failed with `error`, an undo
  // record for `paths`, the places laid open over a narrow window.
  void show_loading_state();
  void show_load_error(std::string error);
  void set_undo_record(std::vector<std::filesystem::path> paths);
  void snap_places_open();
  // The window's input as the toolkit delivers it, for prepared pictures and tests.
  vemo_ui::EventResult deliver(const vemo_ui::Event& event, vemo_ui::Size window);

  // Folder loads and long file operations run on workers (background.cpp). Operations
  // run one after another; their results are applied on this thread by poll_background, which
  // each frame calls.
  // The running operation first, then those waiting, in order.
  std::vector<OperationFigures> operations() const;
  // Asks the operation at `index` of operations() to stop; false when there is none.
  bool cancel_operation(std::size_t index);
  // Called from worker threads whenever a result waits for this thread, to wake it.
  void set_waker(std::function<void()> waker);
  // Wakes this thread from any other (through the waker once there is one; nothing before).
  std::function<void()> waker() const override;
  // Requests of other programs to show folders and items (the FileManager1 interface), taken
  // at the start of every frame; whoever fills the queue wakes the window with waker().
  void set_desktop_requests(std::shared_ptr<dbus::FileManagerQueue> requests) { m_desktop_requests = std::move(requests); }
  // Applies what finished loads and operations left.
  void poll_background();
  // True while a load or an operation runs or its result waits to be applied.
  bool busy() const;
  // True while a folder is being read.
  bool load_pending() const { return m_load.has_value(); }
  // Prepared pictures and tests: every load and operation is waited for before the call that
  // started it returns (it still runs on its worker).
  void set_wait_for_background(bool wait);
  // Waits at most `limit` for every load and operation to end and applies them; true when
  // nothing is left running.
  bool settle(std::chrono::milliseconds limit);
  // Automation: the operations started since the last call, and the outcome of one it waits
  // for (taken once; none while it runs).
  std::vector<std::uint64_t> take_started_operations();
  // Counts the loads and operations started so far.
  std::uint64_t background_starts() const { return m_background_starts; }
  std::optional<tl::expected<actions::InvokeOutcome, std::string>> take_operation_reply(std::uint64_t id);

  // Widget
  void sync(vemo_ui::FrameContext& ctx) override;
  vemo_ui::LayoutNode build_layout(vemo_ui::LayoutContext& ctx) override;
  void apply_layout(const vemo_ui::LayoutNode& node) override;
  void draw(vemo_ui::Painter& painter) override;
  void draw_overlay(vemo_ui::Painter& painter) override;
  vemo_ui::EventResult handle_event(const vemo_ui::Event& event, vemo_ui::EventContext& ctx) override;
  std::vector<vemo_ui::Widget*> children_mut() override;
  std::string_view type_name() const override { return "FileExplorerWidget"; }
  std::string_view key() const override { return "file_explorer"; }
  bool is_focusable() const override { return true; }
  std::optional<vemo_ui::AccessNode> accessibility() const override;
  bool perform_semantic_action(std::string_view node_id, std::string_view action) override;
  bool take_structure_dirty() override;
  // A hidden window or a new scale drops the kept picture of the scene beneath a menu or sheet.
  void release_scene_cache() override;
  bool needs_animation_frame() const override;
  std::optional<vemo_ui::Instant> next_wake_up() const override;
  std::optional<vemo_ui::ControlInvocation> take_control_invocation() override;
  // With operations running the window asks first; it closes once they were cancelled.
  bool close_requested() override;
  bool wants_to_close() const override;

 private:
  // What the features may touch (FeatureHost).
  bool post(const Message& message) override { return update(message); }
  void changed() override;
  void redraw() override;
  vemo_ui::Instant now() const override { return m_now; }
  void select_only(std::size_t row) override;
  void select(vemo_ui::SelectionModel selection) override;
  void update_entry(const std::filesystem::path& path, const std::function<void(model::FileEntry&)>& change) override;
  const std::vector<std::filesystem::path>& roots() const override { return m_roots; }
  OpenSheet* current_sheet() override;
  void set_sheet_content(views::SheetContent content) override;
  void background_started() override { ++m_background_starts; }

  // Hands a message to the feature that owns it, or to the window's own handlers.
  template <class M>
  bool route(const M& m);

  bool apply(const msg::Navigate& m);
  bool apply(const msg::Open& m);
  bool apply(const msg::Up&);
  bool apply(const msg::Back&);
  bool apply(const msg::Forward&);
  bool apply(const msg::Refresh&);
  bool apply(const msg::ShowFolders& m);
  bool apply(const msg::ShowItems& m);
  bool apply(const msg::ShowItemProperties& m);
  // Desktop requests (desktop_requests.cpp)
  enum class ItemsShown { Selected, WithProperties };
  bool show_items(const std::vector<std::filesystem::path>& paths, ItemsShown shown);
  // Selects the items waiting in m_show_after_load that the shown folder lists.
  void select_shown_items();
  void take_desktop_requests();
  bool apply(const msg::PressRow& m);
  bool apply(const msg::PressOutside&);
  bool apply(const msg::ContextOnRow& m);
  // One step of the scrolling a rubber band asks for near the top or bottom edge.
  void autoscroll_band();
  double band_autoscroll() const;
  // Where things can be dropped, as the window is laid out now.
  DropZones drop_zones() const;
  bool apply(const msg::MoveCursorTo& m);
  bool apply(const msg::FindAhead& m);
  bool apply(const msg::OpenTyped& m);
  bool apply(const msg::MoveFocus& m);
  // `keyboard`: the focus was moved by a key, so its ring shows.
  void set_focus_area(FocusArea area, bool keyboard);
  bool apply(const msg::SelectAll&);
  bool apply(const msg::ClearSelection&);
  bool apply(const msg::MoveCursor& m);
  bool apply(const msg::OpenCursor&);
  bool apply(const msg::OpenTerminal&);
  bool apply(const msg::EditLocation&);
  bool apply(const msg::ToggleSidebar&);
  void refresh_places();
  // The sidebar is beside the content from this width on; on narrower windows it is laid over
  // the content while it is open.
  double sidebar_breakpoint(double text_scale) const;
  // True while the places are laid over the content and at least partly in.
  bool sidebar_covers_content() const;
  // True while the places are on screen: beside the content, or laid over it.
  bool sidebar_shown() const { return !m_shell->sidebar_over_content() || sidebar_covers_content(); }
  views::ToolbarState toolbar_state() const;
  // Creation and renaming (file_operations.cpp)
  bool apply(const msg::BeginRename&);
  bool apply(const msg::SetRenameText& m);
  bool apply(const msg::CommitRename&);
  bool apply(const msg::CancelRename&);
  bool apply(const msg::NewFolder&);
  bool apply(const msg::NewFromTemplate& m);
  // Reads the folder again in place, keeping the selection, after a request to the service.
  void reread_in_place() override;
  std::uint64_t start_operation(OperationKind kind, std::size_t count, OperationWork work) override;
  void set_operation_reply(tl::expected<actions::InvokeOutcome, std::string> reply) override;
  // Reads the shown folder again when it is one of `folders`, then selects what the operation
  // made (`select`: the first one gets the cursor and is scrolled into view).
  void reload_after_operation(const std::vector<std::filesystem::path>& folders,
                              std::vector<std::filesystem::path> select = {}) override;
  // Selects these entries of the listing (now, or once the folder being read has arrived).
  void select_paths(std::vector<std::filesystem::path> paths);
  // Loads (navigation.cpp): the folder is read on a worker; a quick reading is waited for so
  // that it shows in the same frame.
  void start_load(bool in_place);
  void take_load();
  // The loading state shows only once a load has taken a while.
  bool loading_shown() const;
  // Menus (menu_handling.cpp)
  bool apply(const msg::OpenContextMenu& m);
  bool apply(const msg::OpenViewMenu&);
  bool apply(const msg::OpenSortMenu&);
  bool apply(const msg::OpenTemplateMenu&);
  bool apply(const msg::OpenPlaceMenu& m);
  ContextMenuFacts context_facts() const;
  // The files of the templates folder, read when a menu is built.
  std::vector<std::filesystem::path> templates() const;
  void show_menu(Menu items, vemo_ui::Point anchor, vemo_ui::widget::context_menu::AnchorEdge edge);
  void close_menus() override;
  void open_sheet(OpenSheet sheet) override;
  void close_sheet() override;
  void draw_pill(vemo_ui::Painter& painter);
  // Everything below the menus and the sheet's card: the children, the rename field, the pill
  // and, under a sheet, its scrim.
  void draw_scene(vemo_ui::Painter& painter);
  bool modal_open() const;

  std::vector<actions::Resource> template_resources(bool can_hold_new_entries) const;
  // Selects `path` alone after a reload and starts renaming it.
  void select_and_rename(const std::filesystem::path& path);
  void end_rename();
  // The rename field over the renamed row, placed after layout and drawn above the list.
  void place_rename_field();
  void draw_rename_field(vemo_ui::Painter& painter);
  // Keys, text and presses while an entry is being renamed; nothing when not renaming.
  std::optional<vemo_ui::EventResult> route_rename_event(const vemo_ui::Event& event, vemo_ui::EventContext& ctx);
  tl::expected<actions::InvokeOutcome, std::string> file_operation(const std::string& operation,
                                                                   const std::vector<std::string>& payload,
                                                                   const nlohmann::json& args);

  // The listing as the settings want it: hidden entries dropped unless shown, then sorted.
  void arrange(std::vector<model::FileEntry>& entries) const;
  // Takes a new reading of the current folder in place of the entries, keeping the selection;
  // true when the list changed.
  bool adopt_listing(std::vector<model::FileEntry> listed);
  // Applies a finished background re-read when it still fits what is shown.
  void take_reread();
  void resort() override;
  // Scrolls the content so that the entry is on screen.
  void reveal(std::size_t index);
  void periodic_refresh();
  void refresh_identities();
  std::optional<Message> message_for_key(const vemo_ui::KeyEvent& key) const;
  void apply_reports();
  void drain_control_invocations();
  tl::expected<actions::InvokeOutcome, std::string> folder_command(std::string_view payload, actions::ActionKind kind);

  AppEnvironment m_env;
  std::vector<std::filesystem::path> m_roots;  // the workspace roots, fixed at start
  identity::IdentityDirectoryLoader m_identity_loader;
  identity::IdentityDirectory m_identities;
  vemo_ui::Instant m_now;

  // Location and listing
  std::filesystem::path m_location;
  // The archive the location lies in, when it does: by the names of its components from the
  // moment it is navigated to, then as its reading found it on disk.
  std::optional<fileops::ArchiveLocation> m_archive;
  std::vector<model::FileEntry> m_entries;
  std::uint64_t m_load_generation = 0;
  bool m_loading = false;
  vemo_ui::Instant m_loading_since;
  // The load in flight: its worker stores the reading in `job`; a newer load abandons it.
  struct LoadJob;
  struct PendingLoad {
    std::shared_ptr<LoadJob> job;
    bool in_place = false;  // a re-read that keeps what is shown until it is done
  };
  std::optional<PendingLoad> m_load;
  // Selected and renamed once the folder has been read (a new folder or file made here).
  std::optional<std::filesystem::path> m_rename_after_load;
  // Selected once the folder has been read (what an operation made, or what another program
  // asked to be shown).
  struct ShowAfterLoad {
    std::vector<std::filesystem::path> paths;
    ItemsShown shown = ItemsShown::Selected;
  };
  std::optional<ShowAfterLoad> m_show_after_load;
  // Scrolled into view after the next layout, which places the entries of a new listing.
  std::optional<std::size_t> m_reveal_after_layout;
  std::shared_ptr<dbus::FileManagerQueue> m_desktop_requests;
  std::optional<std::string> m_load_error;
  std::shared_ptr<double> m_scroll_offset = std::make_shared<double>(0);
  std::vector<std::filesystem::path> m_back_stack;
  std::vector<std::filesystem::path> m_forward_stack;

  // Selection
  vemo_ui::SelectionModel m_selection;
  struct Click {
    std::size_t row;
    vemo_ui::Instant at;
  };
  std::optional<Click> m_last_click;

  FocusArea m_focus_area = FocusArea::Content;


  // Status
  std::optional<std::string> m_status_text;
  std::string m_shown_status;
  bool m_status_pinned = false;
  vemo_ui::status_bubble::StatusBubble m_bubble;
  std::optional<vemo_ui::Point> m_pointer;
  // The entry with a cut name that the pointer rests on, and since when (tooltip_delay later
  // its whole name shows beside the pointer); none while the pointer is elsewhere.
  struct Tip {
    std::size_t index = 0;
    std::string name;  // what the entry was called when the pointer came
    vemo_ui::Point at;
    vemo_ui::Instant since;
    bool shown = false;
  };
  std::optional<Tip> m_tip;
  static constexpr std::chrono::milliseconds tooltip_delay{600};
  void track_tip(const vemo_ui::Event& event);
  void draw_tip(vemo_ui::Painter& painter);
  bool m_reduced_motion = false;

  // Renaming: the entry and the field over it.
  std::optional<RenameState> m_renaming;
  std::unique_ptr<vemo_ui::widget::text_input::TextInput> m_rename_field;
  // Type-ahead: what was typed so far, folded for comparison, and when the last letter came.
  std::string m_find_typed;
  std::optional<vemo_ui::Instant> m_find_at;

  // The features
  std::unique_ptr<ViewSettingsFeature> m_view_settings;
  std::unique_ptr<OperationsFeature> m_operations;
  std::unique_ptr<SheetsFeature> m_sheets;
  std::unique_ptr<MenusFeature> m_menus;
  std::unique_ptr<ThumbnailsFeature> m_thumbnails;
  std::unique_ptr<DragFeature> m_drag;
  std::unique_ptr<PlacesFeature> m_places;
  std::unique_ptr<HistoryFeature> m_history;
  std::unique_ptr<SharingFeature> m_sharing;
  std::unique_ptr<AvailabilityFeature> m_availability;
  std::unique_ptr<ArchivesFeature> m_archives;
  std::unique_ptr<TransfersFeature> m_transfers;
  std::unique_ptr<TrashFeature> m_trash;
  // Each of them, for what the window asks of all every frame.
  std::vector<Feature*> m_features;

  // Wakes this thread from a worker; shared with the workers, so that one started before the
  // window had a waker still wakes it.
  struct Waker {
    std::mutex mutex;
    std::function<void()> wake;
    void operator()() {
      std::function<void()> copy;
      {
        std::lock_guard lock(mutex);
        copy = wake;
      }
      if (copy) copy();
    }
    bool set() {
      std::lock_guard lock(mutex);
      return static_cast<bool>(wake);
    }
  };
  std::shared_ptr<Waker> m_waker = std::make_shared<Waker>();
  bool m_wait_for_background = false;
  std::uint64_t m_background_starts = 0;
  std::optional<vemo_ui::Rect> m_pill_rect;  // where the pill was drawn last, when it was
  std::optional<vemo_ui::Rect> m_pill_place;  // where the pill goes, shown or faded
  double m_text_scale = 1;

  // Menus: one slot for the context, view, sort and place menus, and one for the templates,
  // which opens beside the row that offered it.
  double m_body_text_size = 13;

  // While a menu or sheet is open nothing beneath it reacts to input, so the scene beneath is
  // kept as one picture and painted again until it changes (its key, or a redraw asked beneath).
  struct BackdropKey {
    vemo_ui::Rect bounds;
    double scale = 1;
    std::uint64_t scene_changes = 0;
    std::string theme;
    double text_scale = 1;
    bool sheet = false;
    bool operator==(const BackdropKey&) const = default;
  };
  std::shared_ptr<const vemo_ui::Snapshot> m_backdrop;
  BackdropKey m_backdrop_key;
  std::uint64_t m_scene_changes = 0;  // counts the changes of what is drawn beneath

  vemo_ui::Instant m_next_refresh_at;
  // The periodic re-read: a large folder takes long enough to read that the window would stall.
  struct Reread {
    std::filesystem::path location;
    std::uint64_t generation = 0;
    model::SortKey sort_key = model::SortKey::Name;
    bool descending = false;
    bool show_hidden = false;
    std::optional<std::vector<model::FileEntry>> entries;  // none when the folder could not be read
  };
  background::Slot<Reread> m_reread;

  bool m_view_dirty = false;

  // Children and their last geometry
  std::unique_ptr<views::FileToolbar> m_toolbar;
  // The places beside the content, or laid over it on a narrow window.
  std::unique_ptr<vemo_ui::widget::nav_shell::NavShell> m_shell;
  views::PlacesSidebar* m_sidebar = nullptr;       // owned by m_shell
  ContentPane* m_pane = nullptr;                    // owned by m_shell
  vemo_ui::widget::scrollable::Scrollable* m_scroll = nullptr;  // owned by m_pane
  views::FileViewCells m_view_cells;
  views::FileView* m_view = nullptr;  // owned by m_scroll
  vemo_ui::Rect m_content_rect;
  vemo_ui::Rect m_pill_hover;  // where the pointer keeps the pill from fading (last drawn)
};

}  // namespace vemo::app
