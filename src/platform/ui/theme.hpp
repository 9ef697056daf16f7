#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/color.hpp"

namespace vemo_ui::theme {

struct Palette {
  Color window_background;  // behind everything
  Color surface;            // cards, menus, sidebars, fields
  Color text;
  Color secondary_text;
  Color accent;
  Color danger;
  Color selection;             // selected rows and tiles
  Color selection_foreground;  // text and icons on the selection
  Color focus;                 // keyboard focus rings
  Color border;
  Color backdrop;  // scrims behind sheets; drawn at a fraction of its opacity
};

// Text sizes in logical pixels at text scale 1.
struct TextSizes {
  double body = 13;
  double title = 17;
  double caption = 11;
};

struct Radii {
  double control = 7;  // buttons, rows, fields
  double menu = 9;
  double sheet = 14;
};

// Spacing tokens for toolbars and groups.
struct Spacing {
  double small = 4;
  double medium = 8;
  double large = 16;
};

// A named look. Values are plain data: widgets read them when they draw.
struct Theme {
  std::string name;
  Palette colors;
  TextSizes text_sizes;
  Radii radii;
  Spacing spacing;
  double text_scale = 1.0;
  bool reduced_motion = false;

  static Theme dark();
  static Theme light();
  // "dark" and "light" (case-insensitive); nothing for an unknown name.
  static std::optional<Theme> named(std::string_view name);

  // A copy whose text sizes are multiplied by `scale`; scales below 0.5 count as 0.5 and
  // above 4 as 4, since smaller or larger text breaks every fixed layout.
  Theme with_text_scale(double scale) const;
  Theme with_reduced_motion(bool on) const;

  double body_size() const { return text_sizes.body * text_scale; }
  double title_size() const { return text_sizes.title * text_scale; }
  double caption_size() const { return text_sizes.caption * text_scale; }
  // The factor for lengths that hold a line of text (rows, bars, buttons, menus): they were
  // chosen for text of the default size, so they grow with larger text and keep their size
  // when the text is smaller.
  double text_length_scale() const { return text_scale > 1.0 ? text_scale : 1.0; }
  bool is_dark() const { return colors.window_background.luminance() < 0.5; }
};

}  // namespace vemo_ui::theme

namespace vemo_ui {
using theme::Theme;
}
