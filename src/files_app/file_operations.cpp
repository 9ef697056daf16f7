// File operations the window still does itself: new folders and files from templates, inline
// renaming, and the action requests on files, which it hands to the features that own them.

#include <algorithm>
#include <system_error>

#include "command/resource_id.hpp"
#include "fileops/creation.hpp"
#include "fileops/names.hpp"
#include "fileops/transfer.hpp"
#include "files_app/file_explorer.hpp"
#include "i18n/catalog.hpp"
#include "platform/text/lossy_utf8.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/widgets.hpp"

namespace vemo::app {

namespace fs = std::filesystem;
using fileops::TransferMode;

// ---- creation and renaming ------------------------------------------------------------------

void FileExplorerWidget::select_and_rename(const fs::path& path) {
  // While the folder is still being read, m_entries does not yet hold the new item, so only the
  // path is kept and nothing is selected now.
  if (m_loading) {
    m_rename_after_load = path;  // once the folder has been read
    return;
  }
  // Rows are matched by exact path, and the iterator's distance from the start is the row index
  // that the selection uses.
  const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.path == path; });
  if (found == m_entries.end()) return;  // hidden, or gone already
  m_selection.select_only(static_cast<std::size_t>(found - m_entries.begin()));
  // BeginRename works on the selection cursor, which is why the row is selected only just before.
  apply(msg::BeginRename{});
}

// The message counts as handled even when the folder cannot be made; the error then shows only in
// the status line.
bool FileExplorerWidget::apply(const msg::NewFolder&) {
  auto made = fileops::create_folder(m_location, i18n::tr("files-new-folder-default-name"));
  if (!made) {
    set_status(i18n::tr_args("files-new-folder-failed", {{"error", made.error()}}));
    return true;
  }
  // The folder is reloaded before select_and_rename, which looks the new path up in m_entries and,
  // while the reload is running, parks it in m_rename_after_load instead.
  load_location(fs::path(m_location));
  select_and_rename(*made);
  set_status(i18n::tr("files-created-folder"));
  return true;
}

bool FileExplorerWidget::apply(const msg::NewFromTemplate& m) {
  // The new file is a copy of the template dropped into the current folder; *made is the copy's
  // path, which then goes into inline renaming just like a new folder.
  auto made = fileops::transfer(m.template_path, m_location, TransferMode::Copy);
  if (!made) {
    set_status(i18n::tr_args("files-new-file-failed", {{"error", made.error()}}));
    return true;
  }
  load_location(fs::path(m_location));
  select_and_rename(*made);
  set_status(i18n::tr("files-created-file"));
  return true;
}

// Returns false, meaning not applied, when there is no cursor, when the cursor is past the end of
// m_entries, or when the location is the Trash.
bool FileExplorerWidget::apply(const msg::BeginRename&) {
  const auto cursor = m_selection.cursor();
  // Names in the Trash belong to its information files: they are never renamed here.
  if (!cursor || *cursor >= m_entries.size() || is_trash()) return false;
  const model::FileEntry& entry = m_entries[*cursor];
  // The rename state keeps the row, the path and the text being typed, which starts as the entry's
  // displayed name.
  m_renaming = RenameState{*cursor, entry.path.fs(), entry.name};
  // The text field is made once, on the first rename, and is reused by every later one.
  if (!m_rename_field) {
    m_rename_field = std::make_unique<vemo_ui::TextInput>();
    m_rename_field->with_id("files.rename_input").with_placeholder(i18n::tr("files-new-name-placeholder"));
  }
  m_rename_field->set_text(m_renaming->text);
  // Selects the first rename_stem_length characters of the name, so typing replaces that part and
  // keeps the rest of the name.
  m_rename_field->select_range(0, fileops::rename_stem_length(entry.name, entry.is_dir));
  m_rename_field->set_focus(true);
  m_status_text.reset();
  return true;
}

// Keeps the stored text and the field's text the same; it is ignored when no rename is open.
bool FileExplorerWidget::apply(const msg::SetRenameText& m) {
  if (!m_renaming) return false;
  m_renaming->text = m.text;
  if (m_rename_field) m_rename_field->set_text(m.text);
  return true;
}

void FileExplorerWidget::end_rename() {
  // Resetting the optional ends the rename; the field stays allocated but loses focus.
  m_renaming.reset();
  if (m_rename_field) m_rename_field->set_focus(false);
}

bool FileExplorerWidget::apply(const msg::CancelRename&) {
  if (!m_renaming) return false;
  end_rename();
  return true;
}

bool FileExplorerWidget::apply(const msg::CommitRename&) {
  if (!m_renaming) return false;
  // Copied before end_rename, because resetting m_renaming destroys the state that would otherwise
  // be read below.
  const RenameState state = *m_renaming;
  end_rename();
  const std::string_view typed = fileops::trim_white_space(state.text);
  // A blank name, or one equal to the current file name as lossy UTF-8, closes the field without
  // touching the disk.
  if (typed.empty() || typed == text::lossy_utf8(state.path.filename().native())) return true;
  auto renamed = fileops::rename_item(state.path, typed);
  if (!renamed) {
    set_status(i18n::tr_args("files-rename-failed", {{"error", renamed.error()}}));
    return true;
  }
  load_location(fs::path(m_location));
  // After the reload, the item is selected again under its new path, which rename_item returned.
  select_paths({*renamed});
  set_status(i18n::tr("files-renamed"));
  return true;
}

void FileExplorerWidget::place_rename_field() {
  // Does nothing unless a rename is open, the field exists and there is a view to ask for row
  // geometry.
  if (!m_renaming || !m_rename_field || m_view == nullptr) return;
  // Where the file view drew the renamed entry's name; before its first draw, the entry's box.
  const vemo_ui::Rect rect = m_view_cells.rename_rect->value_or(m_view->geometry().item_rect(m_renaming->row));
  vemo_ui::LayoutNode node = vemo_ui::LayoutNode::leaf(m_rename_field.get());
  node.frame = rect;
  m_rename_field->apply_layout(node);
}

void FileExplorerWidget::draw_rename_field(vemo_ui::Painter& painter) {
  // Not drawn while loading or after a load error, because the rows the field would sit on are not
  // shown then.
  if (!m_renaming || !m_rename_field || m_loading || m_load_error) return;
  place_rename_field();  // the view has just drawn the row and left its name's rectangle
  const vemo_ui::Rect field = m_rename_field->bounds();
  // Hidden whole, not clipped, as soon as any part of it goes past the top or the bottom of the
  // content area.
  if (field.y < m_content_rect.y || field.bottom() > m_content_rect.bottom()) return;  // scrolled out
  painter.draw_child(*m_rename_field);
}

// nullopt lets the window handle the event as usual, and Handled consumes it.
std::optional<vemo_ui::EventResult> FileExplorerWidget::route_rename_event(const vemo_ui::Event& event,
                                                                           vemo_ui::EventContext& ctx) {
  if (!m_renaming || !m_rename_field) return std::nullopt;
  if (const auto* pointer = std::get_if<vemo_ui::PointerEvent>(&event)) {
    const bool inside = m_rename_field->bounds().contains(pointer->position);
    if (pointer->action == vemo_ui::PointerAction::Press && pointer->button == vemo_ui::PointerButton::Primary &&
        !inside) {
      // A primary press outside the field commits the typed name, as clicking away does.
      update(msg::CommitRename{});
      return std::nullopt;  // the press goes on to what it landed on
    }
    // Pointer capture keeps a drag that began in the field going to the field even after the
    // pointer leaves it.
    if (inside || m_rename_field->wants_pointer_capture()) {
      m_rename_field->handle_event(event, ctx);
      request_redraw();
      return vemo_ui::EventResult::Handled;
    }
    return std::nullopt;
  }
  // Every key and text event goes to the field while renaming; any other event kind passes through
  // untouched.
  const bool for_field = std::holds_alternative<vemo_ui::KeyEvent>(event) ||
                         std::holds_alternative<vemo_ui::TextInputEvent>(event) ||
                         std::holds_alternative<vemo_ui::TextEditingEvent>(event);
  if (!for_field) return std::nullopt;
  m_rename_field->handle_event(event, ctx);
  if (m_rename_field->take_dirty()) m_renaming->text = m_rename_field->text();
  // The text is copied before posting the outcome, so a commit uses the final text; any outcome
  // other than Committed cancels.
  if (const auto outcome = m_rename_field->take_outcome()) {
    m_renaming->text = m_rename_field->text();
    update(*outcome == vemo_ui::EditOutcome::Committed ? Message(msg::CommitRename{}) : Message(msg::CancelRename{}));
  }
  // The file view is marked for a redraw, because the rename state it draws around may have
  // changed.
  m_view_dirty = true;
  request_redraw();
  return vemo_ui::EventResult::Handled;  // the window's key map does not apply while renaming
}

// ---- action requests ------------------------------------------------------------------------

std::vector<actions::Resource> FileExplorerWidget::template_resources(bool can_hold_new_entries) const {
  std::vector<actions::Resource> out;
  for (const fs::path& path : templates()) {
    actions::Resource resource;
    resource.address = "files.template:" + command::local_resource_id(path.native());
    resource.kind = "files.template";
    resource.title = fileops::template_label(path);
    actions::ActionSpec create;
    create.id = "create";
    create.title = resource.title;
    create.kind = actions::ActionKind::Effect;
    create.operation = "files.new-from-template";
    create.payload = {path.native()};
    // When the location cannot hold new entries, the action is still listed but marked unavailable
    // with a reason.
    if (!can_hold_new_entries)
      create.unavailable = actions::Unavailable{"location_unavailable", "The current location cannot contain a new file"};
    resource.actions.push_back(std::move(create));
    out.push_back(std::move(resource));
  }
  return out;
}

// Each operation name has its own branch; a name with no branch gives NotHandled, and failures
// come back as an error string.
tl::expected<actions::InvokeOutcome, std::string> FileExplorerWidget::file_operation(
    const std::string& operation, const std::vector<std::string>& payload, const nlohmann::json& args) {
  using actions::InvokeOutcome;
  // Gives the named argument only when it is a JSON string; a missing argument or one of another
  // type gives nullopt.
  const auto text_arg = [&](const char* name) -> std::optional<std::string> {
    const auto it = args.find(name);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  // Nothing inside an archive changes before it is extracted; looking at an entry's
  // properties changes nothing.
  const bool properties = operation == "files.entry-command" && payload.at(0) == "properties";
  // Inside an archive every operation except properties is refused, both in the status line and in
  // the returned error.
  if (in_archive() && !properties) {
    set_status(i18n::tr("files-archive-read-only"));
    return tl::unexpected(i18n::tr("files-archive-read-only"));
  }
  if (operation == "files.paste") {
    if (m_transfers->clipboard().empty()) return tl::unexpected(std::string("The clipboard is empty"));
    // How it went is known once it has ended: at once when it was waited for, else the
    // control socket answers when it ends.
    const std::uint64_t id = m_transfers->paste();
    // take_operation_reply gives the result when the paste has already ended; otherwise Handled is
    // returned at once.
    if (auto reply = take_operation_reply(id)) return *reply;
    return InvokeOutcome::Handled;
  }
  if (operation == "files.new-folder") {
    // Here the name comes from the request's arguments, not from the translated default name.
    auto made = fileops::create_folder(m_location, text_arg("name").value_or(""));
    if (!made) return tl::unexpected(made.error());
    load_location(fs::path(m_location));
    select_and_rename(*made);
    set_status(i18n::tr("files-created-folder"));
    return InvokeOutcome::Handled;
  }
  if (operation == "files.rename") {
    // Unlike an inline commit, this rename only reloads the folder and does not select the renamed
    // item.
    auto renamed = fileops::rename_item(fs::path(payload.at(0)), text_arg("name").value_or(""));
    if (!renamed) return tl::unexpected(renamed.error());
    load_location(fs::path(m_location));
    set_status(i18n::tr("files-renamed"));
    return InvokeOutcome::Handled;
  }
  if (operation == "files.new-from-template") {
    const auto folder = fileops::templates_folder(m_env.home);
    if (!folder) return tl::unexpected(std::string("the Templates directory is unavailable"));
    const auto templates = fileops::template_list(folder);
    const fs::path wanted(payload.at(0));
    // The requested path must match one listed in the Templates folder right now, so only a
    // template found there is copied.
    if (std::find(templates.begin(), templates.end(), wanted) == templates.end())
      return tl::unexpected(std::string("the template is no longer available"));
    update(msg::NewFromTemplate{wanted});
    return InvokeOutcome::Handled;
  }
  if (operation == "files.share-link") {
    const fs::path path(payload.at(0));
    const auto row = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.path == path; });
    if (row == m_entries.end()) return tl::unexpected(std::string("file location is no longer available"));
    // CopyShareLink carries no path, so the entry is selected first and the message then works on
    // the selection.
    m_selection.select_only(static_cast<std::size_t>(row - m_entries.begin()));
    update(msg::CopyShareLink{});
    return InvokeOutcome::Handled;
  }
  if (operation == "files.entry-command") {
    // For this operation the payload is the command name, then the entry's path.
    const std::string& command = payload.at(0);
    const fs::path path(payload.at(1));
    const auto row = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.path == path; });
    if (row == m_entries.end()) return tl::unexpected(std::string("file location is no longer available"));
    m_selection.select_only(static_cast<std::size_t>(row - m_entries.begin()));
    std::optional<Message> message;
    if (command == "copy") message = msg::Copy{};
    else if (command == "cut") message = msg::Cut{};
    else if (command == "trash") {
      // Trashing an item already in the Trash is refused here; deleting it for good has its own
      // confirmed action.
      if (is_trash())
        return tl::unexpected(std::string("Use the separately confirmed permanent-delete action for items already in Trash"));
      message = msg::MoveToTrash{};
    } else if (command == "restore" && is_trash()) message = msg::RestoreFromTrash{};
    else if (command == "purge" && is_trash()) message = msg::RequestPermanentDelete{};
    else if (command == "properties") message = msg::ShowProperties{path};
    else if (command == "extract") message = msg::ExtractHere{};
    else if (command == "availability") message = msg::ShowAvailability{path};
    else if (command == "sharing") message = msg::ShowSharing{path};
    else if (command == "history") message = msg::OpenVersionHistory{path};
    else if (command == "keep-offline") message = msg::KeepOffline{};
    else if (command == "automatic-storage") message = msg::UseAutomaticStorage{};
    else if (command == "free-local-space") message = msg::FreeLocalSpace{};
    else if (command == "retry-transfer") message = msg::RetryDownload{};
    else if (command == "compress") message = msg::Compress{};
    // An unknown command, or restore or purge outside the Trash, leaves message empty and gives
    // NotHandled, not an error.
    if (!message) return InvokeOutcome::NotHandled;
    // A message that update does not apply becomes an error for the caller.
    if (!update(*message)) return tl::unexpected(std::string("file operation could not be applied"));
    return InvokeOutcome::Handled;
  }
  return InvokeOutcome::NotHandled;
}

}  // namespace vemo::app
