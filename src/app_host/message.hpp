#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/sorting.hpp"
#include "platform/collab_types/file_conflict.hpp"
#include "platform/uuid/uuid.hpp"
#include "sharing/share_messages.hpp"
#include "platform/ui/geometry.hpp"
#include "views/file_view/file_view_geometry.hpp"

namespace vemo::app {

enum class ViewMode { List, Grid };
enum class CursorMove { Next, Previous, First, Last };

// Everything that changes the window's state is one of these; FileExplorerWidget::update hands
// each to its one owner (the feature that declares `apply` for it). Keys, controls, actions and
// views only build them.
namespace msg {
// Navigation
struct Navigate { std::filesystem::path path; };
struct Open { std::filesystem::path path; };
struct Up {};
struct Back {};
struct Forward {};
struct Refresh {};
// Another program asks the file manager to show things (paths are absolute): the first folder;
// the first item in its folder, with those of the others that lie in the same folder selected;
// the same with the properties of the first one open.
struct ShowFolders { std::vector<std::filesystem::path> paths; };
struct ShowItems { std::vector<std::filesystem::path> paths; };
struct ShowItemProperties { std::vector<std::filesystem::path> paths; };
// Pointer on the file view
// A primary press on a row (or tile); `toggle` (Ctrl or Super) and `range` (Shift) as held.
struct PressRow { std::size_t row; bool toggle = false; bool range = false; };
struct PressOutside {};  // a secondary press outside the rows
// A secondary press on a row: the context menu opens for it.
struct ContextOnRow { std::size_t row; };
// A plain primary press on an entry: a drag may start from it.
struct PressItem { std::filesystem::path path; vemo_ui::Point position; bool is_folder = false; };
// The pointer left the press position with the button held.
struct StartDrag { std::filesystem::path path; bool is_folder = false; vemo_ui::Point position; };
// A rubber band drawn from empty space: it begins over the current selection, selects by what
// it touches (see views::band_selection), and ends, or is cancelled back to where it began.
struct BeginBand {};
struct SelectBand { views::ItemBlock block; views::BandMode mode = views::BandMode::Replace; std::optional<std::size_t> cursor; };
struct EndBand { bool cancelled = false; };
// The grid's arrow keys: the cursor to this index, extending the selection with Shift.
struct MoveCursorTo { std::size_t index; bool extend = false; };
// Letters typed over the file view: the cursor goes to the next name that starts with them.
struct FindAhead { std::string text; };
// A path typed into the path bar: opened, or when nothing is there, the text kept for editing.
struct OpenTyped { std::filesystem::path path; std::string typed; };
// Tab and Shift+Tab: the keyboard focus goes on to the next area of the window (the path bar,
// the places, the files) or back.
struct MoveFocus { bool backward = false; };
// Selection and view
struct SelectAll {};
struct ClearSelection {};
struct MoveCursor { CursorMove move; bool extend = false; };
struct OpenCursor {};
struct SetSortKey { model::SortKey key; };
struct SetSortDirection { model::SortDirection direction; };
struct ToggleSortDirection {};
struct SetViewMode { ViewMode mode; };
struct ToggleHidden {};
struct SetItemSizeLevel { int level; };
// Folder
struct OpenTerminal {};
// The path bar turns into a text field holding the current path.
struct EditLocation {};
// On a narrow window the places are laid over the content: opens or closes them there.
struct ToggleSidebar {};
// Editing
struct BeginRename {};
struct SetRenameText { std::string text; };
struct CommitRename {};
struct CancelRename {};
struct NewFolder {};
struct NewFromTemplate { std::filesystem::path template_path; };
// Clipboard and Trash
struct Copy {};
struct Cut {};
struct Paste {};
struct MoveToFolder { std::vector<std::filesystem::path> paths; std::filesystem::path target; };
// Files another application dropped: copied (moved with Shift) into `into`, or the folder shown.
struct DropFiles { std::vector<std::filesystem::path> paths; std::optional<std::filesystem::path> into; bool move = false; };
struct MoveToTrash {};
struct UndoTrash {};
struct RestoreFromTrash {};
struct RequestEmptyTrash {};
// In the Trash: asks for the confirmation of deleting the selection for good.
struct RequestPermanentDelete {};
// Confirmed: these Trash items are deleted for good; the whole Trash is emptied.
struct DeletePermanently { std::vector<std::filesystem::path> paths; };
struct EmptyTrash {};
// Archives: extract the selected archives next to themselves, extract the archive being
// browsed, compress the selection into a new ZIP in the shown folder.
struct ExtractHere {};
// Where the content of the selected items lives, asked of the collaboration service; and the
// availability sheet of one entry.
struct KeepOffline {};
struct UseAutomaticStorage {};
struct FreeLocalSpace {};
struct RetryDownload {};
// Removing local copies whose safety could not be verified, once confirmed.
struct ConfirmDestructiveEviction { std::vector<std::filesystem::path> paths; };
struct ShowAvailability { std::filesystem::path path; };
struct ExtractArchive {};
// Sharing the one selected collaborative file through the share service: a one-time link put
// on the clipboard, a direct share with a trusted person's certified devices, a share with
// chosen options, and revoking one of its grants. One request runs at a time.
struct CopyShareLink {};
struct ShareWithPerson { sharing::Key person; };
struct ShareWithOptions { sharing::ShareOptions options; };
struct RevokeGrant { Uuid grant_id; };
// The sharing sheet of an entry, and the share composer (a form in the sheet) for one.
struct ShowSharing { std::filesystem::path path; };
struct OpenShareComposer { std::filesystem::path path; };
// An option chosen in a form on the open sheet; the share composer's form sent.
struct ChooseSheetOption { std::size_t row; std::size_t option; };
struct SubmitShareComposer {};
struct Compress {};
// Version history of the one selected file: make a version current again; resolve an open
// conflict with a strategy, keeping `version`; review the merge of a conflict with the
// incoming `version` (from `device`, 12 hex digits) before applying it.
struct RestoreVersion { Uuid version; };
struct ResolveConflict { collab_types::ConflictStrategy strategy; Uuid conflict; Uuid version; };
struct OpenMergeReview { Uuid conflict; Uuid version; std::string device; };
// The version history panel of one file: open it; choose a version in it; compare the chosen
// version with the current one or not; show the file's record in the workspace activity;
// close it.
struct OpenVersionHistory { std::filesystem::path path; };
struct SelectHistoryVersion { std::size_t index; };
struct ToggleHistoryCompare {};
struct ShowHistoryActivity {};
struct CloseHistory {};
// Menus and sheets. The context menu opens at a point, or where the Menu key puts it (at the
// one selected entry, else near the window's top-left corner).
struct OpenContextMenu { std::optional<vemo_ui::Point> at; };
struct OpenViewMenu {};
struct OpenSortMenu {};
// The "New File" templates, beside the menu row that offered them.
struct OpenTemplateMenu {};
struct OpenPlaceMenu { std::filesystem::path place; vemo_ui::Point at; };
struct CloseMenu {};
struct ShowShortcuts {};
struct ShowProperties { std::filesystem::path path; };
// The open sheet: its action button, or closing it.
struct ConfirmSheet {};
// Long operations: cancel one (its index in the list of running and waiting ones), all, or
// show them in a sheet.
struct CancelOperation { std::size_t index = 0; };
struct CancelAllOperations {};
// Closing the window while operations run, confirmed: they are cancelled and the window closes
// once the last has ended.
struct QuitCancellingOperations {};
struct ShowOperations {};
struct CloseSheet {};
// Favourites: a folder is added; one path is removed; the entry at `from` moves to `to`.
struct AddFavorite { std::filesystem::path path; };
struct RemoveFavorite { std::filesystem::path path; };
struct MoveFavorite { std::size_t from; std::size_t to; };
}  // namespace msg

using Message = std::variant<msg::Navigate, msg::Open, msg::Up, msg::Back, msg::Forward, msg::Refresh,
                             msg::PressRow, msg::PressOutside, msg::ContextOnRow, msg::PressItem,
                             msg::StartDrag, msg::MoveCursorTo, msg::FindAhead, msg::OpenTyped, msg::MoveFocus, msg::SelectAll, msg::ClearSelection,
                             msg::MoveCursor, msg::OpenCursor, msg::SetSortKey, msg::SetSortDirection,
                             msg::ToggleSortDirection, msg::SetViewMode, msg::ToggleHidden,
                             msg::SetItemSizeLevel, msg::OpenTerminal, msg::EditLocation, msg::BeginRename,
                             msg::SetRenameText, msg::CommitRename, msg::CancelRename, msg::NewFolder,
                             msg::NewFromTemplate, msg::Copy, msg::Cut, msg::Paste, msg::MoveToFolder, msg::DropFiles,
                             msg::MoveToTrash, msg::UndoTrash, msg::RestoreFromTrash, msg::RequestEmptyTrash,
                             msg::RequestPermanentDelete, msg::DeletePermanently, msg::EmptyTrash, msg::OpenContextMenu, msg::OpenViewMenu, msg::OpenSortMenu,
                             msg::OpenTemplateMenu, msg::OpenPlaceMenu, msg::CloseMenu, msg::ShowShortcuts,
                             msg::ShowProperties, msg::ConfirmSheet, msg::CloseSheet, msg::AddFavorite,
                             msg::RemoveFavorite, msg::MoveFavorite, msg::ToggleSidebar, msg::CancelOperation,
                             msg::CancelAllOperations, msg::QuitCancellingOperations, msg::ShowOperations, msg::ExtractHere, msg::ExtractArchive,
                             msg::Compress, msg::KeepOffline, msg::UseAutomaticStorage, msg::FreeLocalSpace,
                             msg::RetryDownload, msg::ConfirmDestructiveEviction, msg::ShowAvailability,
                             msg::ShowFolders, msg::ShowItems, msg::ShowItemProperties, msg::BeginBand,
                             msg::SelectBand, msg::EndBand, msg::RestoreVersion, msg::ResolveConflict,
                             msg::OpenMergeReview, msg::OpenVersionHistory, msg::SelectHistoryVersion,
                             msg::ToggleHistoryCompare, msg::ShowHistoryActivity, msg::CloseHistory, msg::CopyShareLink, msg::ShareWithPerson,
                             msg::ShareWithOptions, msg::RevokeGrant, msg::ShowSharing, msg::OpenShareComposer,
                             msg::ChooseSheetOption, msg::SubmitShareComposer>;

}  // namespace vemo::app
