#pragma once

#include "platform/ui/geometry.hpp"
#include "platform/ui/widget.hpp"

namespace vemo_ui {
class Painter;
class TextRenderer;
namespace theme { struct Theme; }
}

namespace vemo_ui::frame {

// The layout half of a frame: `sync`, `build_layout`, the toolkit's layout at `viewport`,
// `apply_layout`; and, when `take_structure_dirty` then answers true, the same once more.
// Returns how many passes ran (1 or 2).
int layout(Widget& root, const theme::Theme& theme, TextRenderer& text, Size viewport, Instant now);

// The drawing half: `draw_with_presence`, then `draw_overlay`, each surviving a failure of
// the widget; then `mark_drawn`.
void draw(Widget& root, Painter& painter);

}  // namespace vemo_ui::frame
