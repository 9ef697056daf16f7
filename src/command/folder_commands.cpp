/*
 * A fixed table of folder commands answers two questions: which commands every folder publishes,
 * and which command a payload names. The first sixteen entries are the standard ones in publishing
 * order, and the last four follow them. standard_folder_commands cuts the table at sixteen, while
 * find_folder_command searches all twenty.
 */
#include "command/folder_commands.hpp"

#include <array>

namespace vemo::command {
namespace {

using actions::ActionKind;

// The order is part of the contract. A new standard command must go before AddFavorite, and both
// this size and the count of 16 below must be raised with it.
constexpr std::array<FolderCommandSpec, 20> commands = {{
    {FolderCommand::Up, "up", "Parent folder", "up", ActionKind::View},
    {FolderCommand::Back, "back", "Back", "back", ActionKind::View},
    {FolderCommand::Forward, "forward", "Forward", "forward", ActionKind::View},
    {FolderCommand::OpenTerminal, "open-terminal", "Open terminal here", "terminal", ActionKind::Effect},
    {FolderCommand::ToggleHidden, "toggle-hidden", "Toggle hidden files", "hidden", ActionKind::View},
    {FolderCommand::ListView, "list", "Use list view", "list", ActionKind::View},
    {FolderCommand::GridView, "grid", "Use grid view", "grid", ActionKind::View},
    {FolderCommand::SortName, "sort-name", "Sort by name", "sort-name", ActionKind::View},
    {FolderCommand::SortSize, "sort-size", "Sort by size", "sort-size", ActionKind::View},
    {FolderCommand::SortType, "sort-type", "Sort by type", "sort-type", ActionKind::View},
    {FolderCommand::SortModified, "sort-modified", "Sort by modified date", "sort-modified", ActionKind::View},
    {FolderCommand::SortAscending, "sort-ascending", "Sort ascending", "sort-ascending", ActionKind::View},
    {FolderCommand::SortDescending, "sort-descending", "Sort descending", "sort-descending", ActionKind::View},
    {FolderCommand::ZoomIn, "zoom-in", "Increase item size", "zoom-in", ActionKind::View},
    {FolderCommand::ZoomOut, "zoom-out", "Decrease item size", "zoom-out", ActionKind::View},
    {FolderCommand::KeyboardShortcuts, "keyboard-shortcuts", "Keyboard shortcuts", "shortcuts", ActionKind::View},
    // Offered only when they apply; titled by the publisher.
    {FolderCommand::AddFavorite, "add-favorite", "Add to Favourites", "add-favorite", ActionKind::Effect},
    {FolderCommand::RemoveFavorite, "remove-favorite", "Remove from Favourites", "remove-favorite", ActionKind::Effect},
    {FolderCommand::UndoTrash, "undo-trash", "", "undo-trash", ActionKind::Effect},
    {FolderCommand::EmptyTrash, "empty-trash", "", "empty-trash", ActionKind::Effect},
}};

}  // namespace

// first(16) ends at KeyboardShortcuts, the last entry before the conditional ones.
std::span<const FolderCommandSpec> standard_folder_commands() { return std::span(commands).first(16); }

// A linear search over all twenty payloads, which are all distinct. For example, "terminal" finds
// OpenTerminal, while "open-terminal" (its action id, not its payload) gives nullptr.
const FolderCommandSpec* find_folder_command(std::string_view payload) {
  for (const auto& command : commands)
    if (command.payload == payload) return &command;
  return nullptr;
}

}  // namespace vemo::command
