#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <variant>

#include "model/sorting.hpp"

namespace vemo::app {

enum class ViewMode { List, Grid };
enum class CursorMove { Next, Previous, First, Last };

// Everything that changes the window's state is one of these, applied by
// FileExplorerWidget::update. Keys, controls, actions and views only build them.
namespace msg {
// Navigation
struct Navigate { std::filesystem::path path; };
struct Open { std::filesystem::path path; };
struct Up {};
struct Back {};
struct Forward {};
struct Refresh {};
// Pointer on the file list
struct PressRow { std::size_t row; };
struct PressOutside {};  // a secondary press outside the rows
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
}  // namespace msg

using Message = std::variant<msg::Navigate, msg::Open, msg::Up, msg::Back, msg::Forward, msg::Refresh,
                             msg::PressRow, msg::PressOutside, msg::SelectAll, msg::ClearSelection,
                             msg::MoveCursor, msg::OpenCursor, msg::SetSortKey, msg::SetSortDirection,
                             msg::ToggleSortDirection, msg::SetViewMode, msg::ToggleHidden,
                             msg::SetItemSizeLevel, msg::OpenTerminal>;

}  // namespace vemo::app
