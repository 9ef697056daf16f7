#pragma once

#include <cstddef>
#include <vector>

#include "platform/ui/geometry.hpp"

namespace vemo::views {

// Where everything of the version history panel lies in a window of a given size: a pure
// function of the window, the number of versions and the text length scale, shared by
// drawing, hit testing and the accessible tree.
//
// The card is min(max(W − 32, 280), 888) wide and min(max(H − 32, 360), 648) high, centred;
// wide when at least 620. Wide, the timeline fills the left 44 % beside the details; narrow,
// it lies above them. Timeline rows are 52 high, one every 58, and only those whose bottom
// stays within the timeline are laid out (it does not scroll). The three buttons stand at the
// bottom of the details column, 36 high, 8 apart. With larger text every length but the side
// insets grows by `scale`, the card's limits included (within the window).
struct HistoryPanelGeometry {
  static constexpr double row_pitch = 58;
  static constexpr double row_height = 52;
  static constexpr double line_pitch = 24;
  static constexpr double diff_pitch = 18;

  vemo_ui::Rect card;
  bool wide = false;
  vemo_ui::Rect title;
  vemo_ui::Rect summary;
  vemo_ui::Rect close;
  vemo_ui::Rect timeline;
  std::vector<vemo_ui::Rect> rows;  // the rows that fit, from the first version on
  double details_left = 0;
  double details_right = 0;
  double heading_top = 0;     // the details column's heading
  double first_line_top = 0;  // its first line; the others follow every line_pitch
  vemo_ui::Rect show_activity;
  vemo_ui::Rect compare;
  vemo_ui::Rect restore;
  double scale = 1;

  // The top of detail line `i`.
  double line_top(std::size_t i) const;
  // The top of diff line `i` after `lines` detail lines, and how many diff lines fit there
  // (each must end 10 above the Show in Workspace Activity button).
  double diff_line_top(std::size_t lines, std::size_t i) const;
  std::size_t diff_capacity(std::size_t lines) const;
};

HistoryPanelGeometry history_panel_geometry(vemo_ui::Size window, std::size_t versions, double scale = 1);

}  // namespace vemo::views
