#pragma once

#include <memory>
#include <optional>

#include "app_host/feature_host.hpp"
#include "views/sheet/sheet_view.hpp"

namespace vemo::app {

// The window's one modal sheet: opening it (any feature may, through the window), its content
// kept current, input while it is open, and what its button and its dismissal ask for. The
// sheets of Files' own (keyboard shortcuts, properties) are built here.
class SheetsFeature final : public Feature {
 public:
  explicit SheetsFeature(FeatureHost& host);

  bool apply(const msg::ConfirmSheet&);
  bool apply(const msg::CloseSheet&);
  bool apply(const msg::ShowShortcuts&);
  bool apply(const msg::ShowProperties& m);

  // Opens `sheet` in place of any other; the caller has closed what a sheet covers.
  void open(OpenSheet sheet);
  void close();
  const std::optional<OpenSheet>& sheet() const { return m_sheet; }
  OpenSheet* current() { return m_sheet ? &*m_sheet : nullptr; }
  // Shows new content in the open sheet, keeping its focus.
  void set_content(views::SheetContent content);
  // The focused choice row of the open sheet's form, when the focus is on one.
  std::optional<std::size_t> focused_choice() const;

  // The widget the window lays out and draws over everything but the menus.
  views::SheetView& view() { return *m_view; }
  // Input while the sheet is open goes to it alone; nothing while none is.
  std::optional<vemo_ui::EventResult> route_event(const vemo_ui::Event& event, vemo_ui::EventContext& ctx);
  // Assistive technology on the sheet's nodes: whether it was done; none when the node is not
  // the sheet's.
  std::optional<bool> perform_semantic_action(std::string_view node_id, std::string_view action);

 private:
  void take_reports();

  FeatureHost& m_host;
  std::optional<OpenSheet> m_sheet;
  std::unique_ptr<views::SheetView> m_view = std::make_unique<views::SheetView>();
};

}  // namespace vemo::app
