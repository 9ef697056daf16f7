#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_host/message.hpp"
#include "model/history_offer.hpp"
#include "model/sorting.hpp"

namespace vemo::app {

// One row of a pop-up menu, built from the state just before the menu opens. Choosing it posts
// `action` to `update`; a row without an action is shown but does nothing.
struct MenuItem {
  enum class Kind { Plain, Check, Separator };
  std::string label;
  Kind kind = Kind::Plain;
  bool checked = false;
  std::optional<Message> action;

  static MenuItem plain(std::string label, std::optional<Message> action) {
    return {std::move(label), Kind::Plain, false, std::move(action)};
  }
  static MenuItem check(std::string label, bool checked, Message action) {
    return {std::move(label), Kind::Check, checked, std::move(action)};
  }
  static MenuItem separator() { return {{}, Kind::Separator, false, std::nullopt}; }
};

using Menu = std::vector<MenuItem>;

// What the file view's context menu depends on.
struct ContextMenuFacts {
  std::size_t selected = 0;
  // The entry under the cursor, when there is one.
  std::optional<std::filesystem::path> cursor_path;
  // The one selected entry when it is a folder.
  std::optional<std::filesystem::path> single_selected_folder;
  std::filesystem::path location;
  bool in_archive = false;
  bool in_trash = false;
  // A selected entry is an archive that can be extracted.
  bool selection_has_archive = false;
  // The availability rows: whether a selected entry is eligible for each request; whether the
  // only pins among the selection come from parent folders.
  bool can_keep_offline = false;
  bool can_use_automatic = false;
  bool pinned_by_parent_only = false;
  bool can_free_local_space = false;
  bool can_retry_download = false;
  // The one selected entry when it carries an availability record.
  std::optional<std::filesystem::path> single_with_availability;
  // The sharing rows of the one selected entry. `share_to`: it is a collaborative file whose
  // share service is known, with the people it can be shared with directly; `sharing_sheet`:
  // it carries a share record; `revocable`: its grants that can be revoked.
  struct Recipient {
    std::string name;
    std::array<std::uint8_t, 32> key{};
    bool operator==(const Recipient&) const = default;
  };
  struct Revocable {
    std::string subject;
    Uuid grant_id;
  };
  std::optional<std::filesystem::path> share_to;
  std::vector<Recipient> recipients;
  std::optional<std::filesystem::path> sharing_sheet;
  std::vector<Revocable> revocable;
  bool clipboard_has_paths = false;
  bool has_templates = false;
  // The location is one of the favourites (system places never are).
  bool location_is_favourite = false;
  bool show_hidden = false;
  // What the one selected entry's version history offers, when it has one.
  std::optional<model::HistoryOffer> history;
  std::filesystem::path history_path;
};

// What the toolbar's view menu depends on.
struct ViewMenuFacts {
  bool compact = false;
  bool can_forward = false;
  ViewMode mode = ViewMode::List;
  bool in_archive = false;
  bool in_trash = false;
  bool has_templates = false;
  bool has_undo_record = false;
  bool show_hidden = false;
};

Menu context_menu(const ContextMenuFacts& facts);
Menu view_menu(const ViewMenuFacts& facts);
Menu sort_menu(model::SortKey key, bool descending);
// One row per template, labelled with its file name; empty without templates.
Menu template_menu(const std::vector<std::filesystem::path>& templates);
Menu place_menu(const std::filesystem::path& place, bool is_favourite);

// The menu as it is drawn: no separator first, last or right after another one, so that rows
// left out by their conditions never leave an empty band.
Menu tidy(Menu menu);

}  // namespace vemo::app
