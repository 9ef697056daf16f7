/*
 * Builds the action resources the application publishes: one for the current folder, one for each
 * sidebar place and one for each listed entry. Each resource's address is a kind prefix plus the
 * hashed path, and its actions are ActionSpecs assembled by the local action helper. FolderFacts
 * decides which folder actions appear and which are marked unavailable. For entries, the same is
 * decided by the entry's own fields, the Trash flag and whether sharing is available. Most entry
 * titles, and a few folder titles, come from the i18n catalog.
 */
#include "command/resources.hpp"

#include "command/folder_commands.hpp"
#include "command/resource_id.hpp"
#include "i18n/catalog.hpp"
#include "collab/availability.hpp"
#include "model/classification.hpp"

namespace vemo::command {

using actions::ActionKind;
using actions::ActionSpec;
using actions::Unavailable;

// All three addresses share one hash of the path and differ only in their prefix, so one path gets
// distinct addresses as folder, entry and place.
std::string folder_address(const std::string& location) { return "files.folder:" + local_resource_id(location); }
std::string entry_address(const std::string& path) { return "files.entry:" + local_resource_id(path); }
std::string place_address(const std::string& path) { return "files.place:" + local_resource_id(path); }

namespace {

// Moves each argument into a fresh ActionSpec. Parameters, unavailability and the destructive flag
// keep their defaults here and are set by callers afterwards.
ActionSpec action(std::string id, std::string title, ActionKind kind, std::string operation,
                  std::vector<std::string> payload = {}) {
  ActionSpec made;
  made.id = std::move(id);
  made.title = std::move(title);
  made.kind = kind;
  made.operation = std::move(operation);
  made.payload = std::move(payload);
  return made;
}

// Every folder command goes to the shared "files.folder-command" operation, with the command's own
// id and kind and its payload as the only item.
ActionSpec folder_command(const FolderCommandSpec& command, std::string title) {
  return action(std::string(command.action), std::move(title), command.kind, "files.folder-command",
                {std::string(command.payload)});
}

}  // namespace

actions::Resource folder_resource(const FolderFacts& facts) {
  actions::Resource resource;
  resource.address = folder_address(facts.location);
  resource.kind = "files.folder";
  resource.title = facts.location;
  auto& out = resource.actions;

  ActionSpec refresh = action("refresh", "Refresh folder", ActionKind::Effect, "files.refresh");
  // A missing folder keeps its refresh action, published with a reason code and message instead of
  // being left out.
  if (!facts.location_exists) refresh.unavailable = Unavailable{"location_missing", "The current folder no longer exists"};
  out.push_back(std::move(refresh));

  for (const auto& command : standard_folder_commands())
    out.push_back(folder_command(command, std::string(command.title)));

  // The result is dereferenced unchecked, so both "remove-favorite" and "add-favorite" must be
  // found. Only the one that matches the current state is offered: removal for a favourite, adding
  // otherwise.
  const auto& favorite = *find_folder_command(facts.is_favorite ? "remove-favorite" : "add-favorite");
  ActionSpec favorite_action = folder_command(favorite, std::string(favorite.title));
  if (!facts.location_is_dir)
    favorite_action.unavailable = Unavailable{"location_unavailable", "The current location cannot be a favourite"};
  out.push_back(std::move(favorite_action));

  ActionSpec new_folder = action("new-folder", "New folder", ActionKind::Effect, "files.new-folder");
  new_folder.parameters.push_back({"name", "Folder name", "New Folder"});
  if (!facts.can_hold_new_entries)
    new_folder.unavailable = Unavailable{"location_unavailable", "The current location cannot contain a new folder"};
  out.push_back(std::move(new_folder));

  ActionSpec paste = action("paste", "Paste", ActionKind::Effect, "files.paste");
  if (facts.clipboard_empty) paste.unavailable = Unavailable{"clipboard_empty", "Copy or cut files before pasting"};
  out.push_back(std::move(paste));

  // Undo and empty-Trash are left out entirely when they do not apply, rather than marked
  // unavailable. Their titles come from the catalog, not from the command's title.
  if (facts.has_undo_record)
    out.push_back(folder_command(*find_folder_command("undo-trash"), i18n::tr("files-undo-move-trash")));
  if (facts.is_trash)
    out.push_back(folder_command(*find_folder_command("empty-trash"), i18n::tr("files-menu-empty-trash")));
  return resource;
}

// A place has a single action, opening the path given as its payload; the label only titles the
// resource.
actions::Resource place_resource(const std::string& path, const std::string& label) {
  actions::Resource resource;
  resource.address = place_address(path);
  resource.kind = "files.place";
  resource.title = label;
  resource.actions.push_back(action("open", "Open", ActionKind::View, "files.open", {path}));
  return resource;
}

std::vector<actions::Resource> entry_resources(const std::vector<model::FileEntry>& entries, bool in_trash,
                                              bool sharing_available) {
  std::vector<actions::Resource> resources;
  // With 300 entries, only the first 128 become resources, and the rest are not published.
  const std::size_t count = std::min(entries.size(), max_entry_resources);
  resources.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const model::FileEntry& entry = entries[i];
    const std::string& path = entry.path.native();
    // Every per-entry command goes to "files.entry-command" with two payload items, the command
    // word and then the path. The lambda holds the path by reference, so it is used only within
    // this iteration.
    const auto command = [&](const char* id, const char* title, ActionKind kind, const char* payload) {
      return action(id, i18n::tr(title), kind, "files.entry-command", {payload, path});
    };
    actions::Resource resource;
    resource.address = entry_address(path);
    resource.kind = "files.entry";
    resource.title = entry.name;
    auto& out = resource.actions;
    // Open is offered for every entry, in the Trash or not, with the path as its only payload.
    out.push_back(action("open", i18n::tr("files-menu-open"), ActionKind::View, "files.open", {path}));
    // An entry in the Trash can only be restored or purged. Any other entry gets rename, copy, cut
    // and trash. Purge and trash are the two actions flagged destructive.
    if (in_trash) {
      out.push_back(command("restore", "files-menu-restore", ActionKind::Effect, "restore"));
      ActionSpec purge = command("delete-permanently", "files-menu-delete-permanently", ActionKind::Effect, "purge");
      purge.destructive = true;
      out.push_back(std::move(purge));
    } else {
      ActionSpec rename = action("rename", i18n::tr("files-menu-rename"), ActionKind::Effect, "files.rename", {path});
      rename.parameters.push_back({"name", i18n::tr("files-action-rename-prompt"), entry.name});
      out.push_back(std::move(rename));
      out.push_back(command("copy", "files-menu-copy", ActionKind::Effect, "copy"));
      out.push_back(command("cut", "files-menu-cut", ActionKind::Effect, "cut"));
      ActionSpec trash = command("trash", "files-menu-move-trash", ActionKind::Effect, "trash");
      trash.destructive = true;
      out.push_back(std::move(trash));
    }
    // Properties is offered in both cases, after the case-specific actions.
    out.push_back(command("properties", "files-menu-properties", ActionKind::View, "properties"));
    if (!in_trash) {
      using collab::AvailabilityAction;
      // Sharing, history and availability views appear only when the entry carries the matching
      // field.
      if (entry.share) out.push_back(command("sharing", "files-sharing-access", ActionKind::View, "sharing"));
      if (entry.history) out.push_back(command("history", "files-version-history", ActionKind::View, "history"));
      if (entry.availability)
        out.push_back(command("availability", "files-availability-title-short", ActionKind::View, "availability"));
      // A one-time link needs all three conditions: sharing known, not a folder, and a record id.
      // It goes to its own operation with the path alone.
      if (sharing_available && !entry.is_dir && entry.record_id)
        out.push_back(action("share-link", i18n::tr("files-copy-one-time-link"), ActionKind::Effect, "files.share-link", {path}));
      if (collab::availability_eligible(entry, AvailabilityAction::KeepOffline))
        out.push_back(command("keep-offline", "files-keep-offline", ActionKind::Effect, "keep-offline"));
      if (collab::availability_eligible(entry, AvailabilityAction::UseAutomatic))
        out.push_back(command("automatic-storage", "files-use-automatic-storage", ActionKind::Effect, "automatic-storage"));
      if (collab::availability_eligible(entry, AvailabilityAction::FreeLocalSpace))
        out.push_back(command("free-local-space", "files-free-local-space", ActionKind::Effect, "free-local-space"));
      // The action id is "retry-download" while its payload word is "retry-transfer".
      if (collab::availability_eligible(entry, AvailabilityAction::RetryDownload))
        out.push_back(command("retry-download", "files-retry-download", ActionKind::Effect, "retry-transfer"));
      out.push_back(command("compress", "files-archive-compress", ActionKind::Effect, "compress"));
      // Extraction is offered only for files whose path model::is_archive accepts; compress above
      // applies to folders too.
      if (!entry.is_dir && model::is_archive(entry.path.fs()))
        out.push_back(command("extract", "files-archive-extract-here", ActionKind::Effect, "extract"));
    }
    // Resources keep the order of the entries they came from.
    resources.push_back(std::move(resource));
  }
  return resources;
}

}  // namespace vemo::command
