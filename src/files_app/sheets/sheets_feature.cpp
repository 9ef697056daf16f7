// The window's modal sheet: opening it, input while one is open, and what its button and its
// dismissal ask for.

#include "files_app/sheets/sheets_feature.hpp"

#include "app_host/listed_entries.hpp"
#include "app_host/sheet_contents.hpp"

namespace vemo::app {

// The host is held by reference and must outlive the feature.
SheetsFeature::SheetsFeature(FeatureHost& host) : m_host(host) {
  m_view->set_scrim_drawn_by_owner(true);  // the window draws it with the scene beneath
}

// A sheet already open is replaced directly, not closed first; the view gets the content before
// the sheet is stored, then the host redraws.
void SheetsFeature::open(OpenSheet sheet) {
  m_view->open(sheet.content);
  m_sheet = std::move(sheet);
  m_host.changed();
}

void SheetsFeature::close() {
  m_sheet.reset();
  m_view->close();
  (void)m_view->take_reports();
  m_host.changed();
}

void SheetsFeature::set_content(views::SheetContent content) {
  // With no sheet open the new content is dropped.
  if (!m_sheet) return;
  m_sheet->content = std::move(content);
  m_view->update_content(m_sheet->content);
  m_host.changed();
}

std::optional<std::size_t> SheetsFeature::focused_choice() const {
  return m_sheet ? m_view->focused_choice() : std::nullopt;
}

bool SheetsFeature::apply(const msg::ShowShortcuts&) {
  m_host.open_sheet(OpenSheet{shortcuts_sheet(), {}, std::nullopt});
  return true;
}

bool SheetsFeature::apply(const msg::ShowProperties& m) {
  const model::FileEntry* entry = find_listed(m_host.entries(), m.path);
  if (entry == nullptr) return false;  // gone since the request was made
  m_host.open_sheet(OpenSheet{properties_sheet(*entry), {}, std::nullopt});
  return true;
}

bool SheetsFeature::apply(const msg::ConfirmSheet&) {
  if (!m_sheet || !m_sheet->content.action) return false;
  // A form checks what was chosen and closes only once it has been sent.
  if (*m_sheet->content.action == views::SheetActionKind::Share) {
    m_host.post(msg::SubmitShareComposer{});
    return true;
  }
  // The sheet is moved out before close() resets it, so the switch can still read its action,
  // paths and merge review afterwards.
  const OpenSheet confirmed = std::move(*m_sheet);
  close();
  switch (*confirmed.content.action) {
    case views::SheetActionKind::PermanentDelete: m_host.post(msg::DeletePermanently{confirmed.paths}); break;
    case views::SheetActionKind::EmptyTrash: m_host.post(msg::EmptyTrash{}); break;
    case views::SheetActionKind::DestructiveEviction: m_host.post(msg::ConfirmDestructiveEviction{confirmed.paths}); break;
    case views::SheetActionKind::CancelOperations: m_host.post(msg::CancelAllOperations{}); break;
    case views::SheetActionKind::MergeApplySafe:
      // Without a merge review nothing is posted, yet the sheet is already closed and the confirm
      // counts as handled.
      if (confirmed.merge_review)
        m_host.post(msg::ResolveConflict{collab_types::ConflictStrategy::Merge, confirmed.merge_review->conflict,
                                         confirmed.merge_review->version});
      break;
    case views::SheetActionKind::QuitCancellingOperations: m_host.post(msg::QuitCancellingOperations{}); break;
    default: break;  // the kinds of features still to come
  }
  return true;
}

bool SheetsFeature::apply(const msg::CloseSheet&) {
  if (!m_sheet) return false;
  close();
  return true;
}

void SheetsFeature::take_reports() {
  // Each report becomes a posted message rather than a direct call; any report that is neither
  // Confirm nor Choose is taken as a dismissal.
  for (const auto& report : m_view->take_reports()) {
    if (std::holds_alternative<views::sheet_report::Confirm>(report)) m_host.post(msg::ConfirmSheet{});
    else if (const auto* chosen = std::get_if<views::sheet_report::Choose>(&report))
      m_host.post(msg::ChooseSheetOption{chosen->row, chosen->option});
    else m_host.post(msg::CloseSheet{});
  }
}

std::optional<vemo_ui::EventResult> SheetsFeature::route_event(const vemo_ui::Event& event, vemo_ui::EventContext& ctx) {
  // While a sheet is open every event counts as handled, even one the view ignores, so nothing
  // beneath receives input.
  if (!m_sheet) return std::nullopt;
  m_view->handle_event(event, ctx);
  take_reports();
  return vemo_ui::EventResult::Handled;
}

std::optional<bool> SheetsFeature::perform_semantic_action(std::string_view node_id, std::string_view action) {
  // Only node ids beginning with files.sheet belong to the sheet; any other, or any while no sheet
  // is open, gives none so another handler can take it.
  if (!m_sheet || !node_id.starts_with("files.sheet")) return std::nullopt;
  const bool done = m_view->perform_semantic_action(node_id, action);
  take_reports();
  return done;
}

}  // namespace vemo::app
