#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/geometry.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/theme.hpp"

namespace vemo_ui::widget::tooltip {

// `text` broken into lines no wider than `max_width`: after a blank, "-", "_" or "." where
// one lies in the second half of the line, else between characters; every line holds at
// least one character.
std::vector<std::string> break_lines(TextRenderer& text, std::string_view value, const TextStyle& style,
                                     double max_width);

// Where a tip of `size` goes for a pointer at `pointer`: below and right of it, moved inside
// `viewport` (above the pointer when there is no room below).
Rect place_tip(Point pointer, Size size, Rect viewport);

// A small card with `lines`, placed by `place_tip`; returns its frame.
Rect draw_tip(Painter& painter, const std::vector<std::string>& lines, Point pointer, Rect viewport,
              double text_scale = 1, double length_scale = 1);

}  // namespace vemo_ui::widget::tooltip
