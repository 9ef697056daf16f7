/*
 * Builds the two stock themes as fully filled palettes, looks one up by a case-insensitive name,
 * and derives copies with a changed text scale or motion setting. Text sizes, radii and spacing
 * come from the header's defaults, and every function returns a new value and leaves the receiver
 * unchanged.
 */
#include "platform/ui/theme.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace vemo_ui::theme {

Theme Theme::dark() {
  Theme t;
  t.name = "dark";
  t.colors = Palette{
      .window_background = Color::hex(0x16181d),
      .surface = Color::hex(0x22252c),
      .text = Color::hex(0xeceef2),
      .secondary_text = Color::hex(0x9aa1ad),
      .accent = Color::hex(0x4c8dff),
      .danger = Color::hex(0xff5a5f),
      .selection = Color::hex(0x2f6fe4),
      .selection_foreground = Color::hex(0xffffff),
      .focus = Color::hex(0x7aa9ff),
      .border = Color::hex(0x3a3f4a),
      .backdrop = Color::hex(0x000000, 0.6),
  };
  return t;
}

Theme Theme::light() {
  Theme t;
  t.name = "light";
  t.colors = Palette{
      .window_background = Color::hex(0xf5f6f8),
      .surface = Color::hex(0xffffff),
      .text = Color::hex(0x1b1e24),
      .secondary_text = Color::hex(0x5f6672),
      .accent = Color::hex(0x2563eb),
      .danger = Color::hex(0xd92d3a),
      .selection = Color::hex(0x2f6fe4),
      .selection_foreground = Color::hex(0xffffff),
      .focus = Color::hex(0x2563eb),
      .border = Color::hex(0xd5d9e0),
      .backdrop = Color::hex(0x0b0d12, 0.45),
  };
  return t;
}

std::optional<Theme> Theme::named(std::string_view name) {
  std::string lower;
  // Each byte goes through unsigned char before tolower, because a negative char value there is
  // undefined behaviour; "DaRk" becomes "dark" and matches.
  for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (lower == "dark") return dark();
  if (lower == "light") return light();
  return std::nullopt;
}

Theme Theme::with_text_scale(double scale) const {
  Theme t = *this;
  // NaN fails every comparison, so std::clamp would hand it back unchanged; it is mapped to 1.0
  // instead. Otherwise 6 becomes 4, 0.2 becomes 0.5 and 1.25 stays.
  t.text_scale = std::isnan(scale) ? 1.0 : std::clamp(scale, 0.5, 4.0);
  return t;
}

Theme Theme::with_reduced_motion(bool on) const {
  Theme t = *this;
  t.reduced_motion = on;
  return t;
}

}  // namespace vemo_ui::theme
