#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "files_app/message.hpp"
#include "model/file_entry.hpp"
#include "platform/ui/selection_model.hpp"
#include "platform/ui/widget.hpp"

namespace vemo::app {

// What the list shows, owned by the application and read while building and drawing.
struct ListModel {
  const std::vector<model::FileEntry>* entries = nullptr;
  const vemo_ui::SelectionModel* selection = nullptr;
  const int* item_size_level = nullptr;
};

// The folder's entries as a plain list of rows (name, size, modified) under a column header.
// Only rows inside the visible band are drawn. Presses are reported as messages for the
// application to apply; the list changes nothing itself.
class EntryList final : public vemo_ui::Widget {
 public:
  explicit EntryList(ListModel model) : m_model(model) {}

  static double scale_for(int level) { return 1.0 + 0.15 * level; }
  double row_height() const { return 30 * scale_for(*m_model.item_size_level); }
  double header_height() const { return 30 * scale_for(*m_model.item_size_level); }
  // The row under a point in window coordinates, if any.
  std::optional<std::size_t> row_at(vemo_ui::Point p) const;
  vemo_ui::Rect row_rect(std::size_t row) const;

  // The part of the list that is on screen (window coordinates), set by the scroll area's owner.
  void set_visible_band(vemo_ui::Rect band) { m_visible = band; }
  // What an empty folder says ("This folder is empty", or "Trash is empty" in the Trash).
  void set_empty_text(std::string text) { m_empty_text = std::move(text); }

  std::vector<Message> take_reports() { return std::exchange(m_reports, {}); }

  vemo_ui::LayoutNode build_layout(vemo_ui::LayoutContext& ctx) override;
  vemo_ui::Size measure(vemo_ui::Size available, vemo_ui::LayoutContext& ctx) override;
  void draw(vemo_ui::Painter& painter) override;
  vemo_ui::EventResult handle_event(const vemo_ui::Event& event, vemo_ui::EventContext& ctx) override;
  std::string_view type_name() const override { return "EntryList"; }
  std::string_view key() const override { return "file_view"; }
  std::optional<vemo_ui::AccessNode> accessibility() const override;

 private:
  const std::vector<model::FileEntry>& entries() const { return *m_model.entries; }
  std::string m_empty_text;

  ListModel m_model;
  vemo_ui::Rect m_visible;
  std::optional<std::size_t> m_hovered;
  std::vector<Message> m_reports;
};

}  // namespace vemo::app
