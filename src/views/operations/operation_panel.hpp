#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/widget.hpp"

namespace vemo::views {

// One running or waiting file operation as the panel shows it. Texts are localised already.
struct OperationPanelRow {
  std::string title;
  std::string detail;
  std::optional<double> fraction;  // a bar when known, 0 to 1
  bool can_cancel = false;
  bool operator==(const OperationPanelRow&) const = default;
};

// Where the panel and its parts lie. The card stands 14 from the content area's lower-left
// corner, at most 400 wide (times the text scale), one row of 58 for each shown operation
// (at most three) and a line of 22 when more wait; when it would reach under the status pill
// it stands above the pill instead.
struct OperationPanelGeometry {
  static constexpr std::size_t max_rows = 3;

  vemo_ui::Rect card;
  std::vector<vemo_ui::Rect> rows;
  std::vector<std::optional<vemo_ui::Rect>> cancel;  // each row's Cancel button, when it has one
  std::vector<vemo_ui::Rect> bars;
  std::optional<vemo_ui::Rect> more;  // the "n more waiting" line
};

OperationPanelGeometry operation_panel_geometry(vemo_ui::Rect content, const std::vector<OperationPanelRow>& rows,
                                                std::optional<vemo_ui::Rect> pill, double text_scale);

// Draws the panel; `more` is the text of the line under the rows (empty: none), `cancel_label`
// the buttons' label, `hovered_cancel` the row whose button is under the pointer.
void draw_operation_panel(vemo_ui::Painter& painter, const OperationPanelGeometry& geometry,
                          const std::vector<OperationPanelRow>& rows, const std::string& more,
                          const std::string& cancel_label, std::optional<std::size_t> hovered_cancel,
                          double text_scale);

}  // namespace vemo::views
