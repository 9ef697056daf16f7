#pragma once

namespace vemo_ui {

// Straight (not premultiplied) RGBA, each component 0 … 1.
struct Color {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;

  static constexpr Color rgb(double r, double g, double b) { return {r, g, b, 1}; }
  // 0xRRGGBB.
  static constexpr Color hex(unsigned v, double a = 1) {
    return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0, a};
  }
  constexpr Color with_alpha(double alpha) const { return {r, g, b, alpha}; }
  // Multiplies the opacity, for "the accent colour at 16 %".
  constexpr Color faded(double factor) const { return {r, g, b, a * factor}; }
  // Relative luminance (sRGB weights on the stored components).
  double luminance() const { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }
  bool operator==(const Color&) const = default;
};

// Colour arithmetic shared by the views.
struct Colors {
  // Moves a colour away from its own darkness: towards white when it is dark, towards black
  // when it is light, by `amount` (0 … 1) of a fixed step. Hover and raised surfaces use it
  // so that one amount reads the same in the dark and the light theme.
  static Color lift(Color base, double amount);
  // A colour for a one-pixel separator drawn on `background`: the contrasting tone at low
  // opacity, so that it shows on any surface without shouting.
  static Color hairline_on(Color background);
  // Linear mix of two colours, alpha included; t = 0 gives a.
  static Color mix(Color a, Color b, double t);
};

}  // namespace vemo_ui
