#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/actions/resource.hpp"

namespace vemo::command {

enum class FolderCommand {
  Up,
  Back,
  Forward,
  OpenTerminal,
  ToggleHidden,
  ListView,
  GridView,
  SortName,
  SortSize,
  SortType,
  SortModified,
  SortAscending,
  SortDescending,
  ZoomIn,
  ZoomOut,
  KeyboardShortcuts,
  AddFavorite,
  RemoveFavorite,
  UndoTrash,
  EmptyTrash,
};

// One command of the folder resource: its action id, title, the payload it is invoked with
// (operation "files.folder-command") and its kind.
struct FolderCommandSpec {
  FolderCommand command;
  std::string_view action;
  std::string_view title;
  std::string_view payload;
  actions::ActionKind kind;
};

// The sixteen commands every folder offers, in publishing order.
std::span<const FolderCommandSpec> standard_folder_commands();

// Any folder command by its payload, the conditional ones (favourites, Trash) included.
const FolderCommandSpec* find_folder_command(std::string_view payload);

}  // namespace vemo::command
