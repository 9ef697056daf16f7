#pragma once

#include <optional>
#include <string_view>

#include "platform/ui/geometry.hpp"

namespace vemo_ui {
class Painter;
class TextRenderer;
}

namespace vemo_ui::status_bubble {

// A status pill that appears when poked, holds, then fades out; hovering keeps it fully
// visible, and the hold starts again when the pointer leaves. All answers are for the instant
// passed in, so tests drive it with their own clock.
class StatusBubble {
 public:
  static constexpr Duration kHold = std::chrono::milliseconds(2600);
  static constexpr Duration kFade = std::chrono::milliseconds(450);

  void poke(Instant now);
  void set_hover(bool hovered, Instant now);
  bool is_hovered() const { return m_hovered; }

  // 1 while held or hovered, falling linearly to 0 over the fade, 0 before the first poke.
  double alpha(Instant now) const;
  bool is_visible(Instant now) const { return alpha(now) > 0; }
  // True while the pill is shown and not hovered (held or fading), so that an owner that
  // simply asks for animation frames meanwhile sees the fade run without input.
  bool needs_frame(Instant now) const;
  // True only while the opacity is falling. An owner that asks for frames only then and
  // wakes at `next_change` sleeps through the hold instead of drawing it at frame rate.
  bool is_fading(Instant now) const;
  // While shown and not hovered: the instant the pill next changes on its own (the start of
  // the fade while held, its end while fading).
  std::optional<Instant> next_change(Instant now) const;

  // The pill's size for a text at a font size. Its padding, chosen for text of the default
  // size, is multiplied by `length_scale` (the theme's text length scale).
  static Size pill_size(TextRenderer& text, std::string_view label, double font_size = 12, double length_scale = 1);
  // Draws the pill with its lower-right corner at `bottom_right`, at `alpha` opacity.
  static Rect draw_pill(Painter& painter, std::string_view label, Point bottom_right, double alpha,
                        double font_size = 12, double length_scale = 1);

 private:
  std::optional<Instant> m_poked;
  bool m_hovered = false;
};

}  // namespace vemo_ui::status_bubble
