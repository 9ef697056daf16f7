#include "platform/ui/frame.hpp"

#include "platform/ui/painter.hpp"

namespace vemo_ui::frame {

int layout(Widget& root, const theme::Theme& theme, TextRenderer& text, Size viewport, Instant now) {
  int passes = 0;
  for (;;) {
    ++passes;
    FrameContext fc{now, theme, viewport};
    root.sync(fc);
    LayoutContext lc{theme, text, viewport};
    LayoutNode node = root.build_layout(lc);
    compute_layout(node, Rect{0, 0, viewport.width, viewport.height}, lc);
    root.apply_layout(node);
    // One extra pass at most: a tree that stays dirty is drawn as it is and built again
    // next frame.
    if (!root.take_structure_dirty() || passes == 2) break;
  }
  return passes;
}

void draw(Widget& root, Painter& painter) {
  painter.draw_child(root);
  painter.draw_child_overlay(root);
  root.mark_drawn();
}

}  // namespace vemo_ui::frame
