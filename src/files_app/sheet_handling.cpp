// The window's modal sheet: opening Files' own sheets, input while one is open, and what its
// button and its dismissal ask of `update`.

#include <algorithm>

#include "files_app/file_explorer.hpp"
#include "files_app/sheet_contents.hpp"

namespace vemo::app {

void FileExplorerWidget::open_sheet(OpenSheet sheet) {
  // A sheet is modal: nothing beneath it, menus included, stays open or half-done.
  close_menus();
  if (m_drag_candidate) m_drag_candidate.reset();
  m_sheet_view->open(sheet.content);
  m_sheet = std::move(sheet);
  m_composer.reset();
  m_view_dirty = true;
  request_redraw();
}

std::optional<std::size_t> FileExplorerWidget::sheet_focused_choice() const {
  return m_sheet ? m_sheet_view->focused_choice() : std::nullopt;
}

void FileExplorerWidget::close_sheet() {
  m_sheet.reset();
  m_composer.reset();
  m_sheet_view->close();
  (void)m_sheet_view->take_reports();
  m_view_dirty = true;
  request_redraw();
}

bool FileExplorerWidget::apply(const msg::ShowShortcuts&) {
  open_sheet(OpenSheet{shortcuts_sheet(), {}, std::nullopt});
  return true;
}

bool FileExplorerWidget::apply(const msg::ShowProperties& m) {
  const auto entry = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.path == m.path; });
  if (entry == m_entries.end()) return false;  // gone since the request was made
  open_sheet(OpenSheet{properties_sheet(*entry), {}, std::nullopt});
  return true;
}

void FileExplorerWidget::take_sheet_reports() {
  for (const auto& report : m_sheet_view->take_reports()) {
    if (std::holds_alternative<views::sheet_report::Confirm>(report)) update(msg::ConfirmSheet{});
    else if (const auto* chosen = std::get_if<views::sheet_report::Choose>(&report))
      update(msg::ChooseSheetOption{chosen->row, chosen->option});
    else update(msg::CloseSheet{});
  }
}

std::optional<vemo_ui::EventResult> FileExplorerWidget::route_sheet_event(const vemo_ui::Event& event,
                                                                          vemo_ui::EventContext& ctx) {
  if (!m_sheet) return std::nullopt;
  m_sheet_view->handle_event(event, ctx);
  take_sheet_reports();
  return vemo_ui::EventResult::Handled;
}

}  // namespace vemo::app
