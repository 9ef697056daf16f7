#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/ui/widget.hpp"
#include "views/common/card_pointer.hpp"

namespace vemo::views {

// The kinds of confirming button a sheet can carry. The numbers are stable: automation and
// the application's messages name kinds by them.
enum class SheetActionKind {
  DestructiveEviction = 0,
  PermanentDelete = 1,
  EmptyTrash = 2,
  MergeApplySafe = 3,
  NearbyChooseDestination = 4,
  NearbyRetry = 5,
  CancelOperations = 6,
  QuitCancellingOperations = 7,
  Share = 8,
};

// The catalog id of the button's label.
std::string_view sheet_action_label_id(SheetActionKind kind);
// The catalog id of the sentence that tells assistive technology what pressing it does.
std::string_view sheet_action_description_id(SheetActionKind kind);
// Danger-styled kinds lose data when confirmed; the others are drawn in the accent colour.
bool sheet_action_is_danger(SheetActionKind kind);

// One row of a form on a sheet: a label and options of which exactly one is chosen.
struct SheetChoice {
  std::string label;
  std::vector<std::string> options;
  std::size_t selected = 0;
  bool operator==(const SheetChoice&) const = default;
};

// What one sheet shows. Texts are localised already; the button's label is looked up from
// the kind when drawn, so a sheet built before a locale change still labels its button right.
// A sheet with choices is a form: its button reports Confirm without closing the sheet, so
// that the owner can keep it open and say what is wrong (`alert`) instead.
struct SheetContent {
  std::string title;
  std::string summary;
  std::vector<std::string> details;  // any number; the card shows as many as fit, at most 14
  std::optional<SheetActionKind> action;
  std::vector<SheetChoice> choices;  // below the details
  std::optional<std::string> alert;  // below the choices, in the danger colour
  bool operator==(const SheetContent&) const = default;
};

// Where everything of a sheet lies in a window of a given size. A pure function of the
// window and the content, shared by drawing, hit testing and the accessible tree.
struct SheetGeometry {
  static constexpr std::size_t max_lines = 14;
  static constexpr double line_pitch = 27;

  vemo_ui::Rect card;
  vemo_ui::Rect title;    // the band the title is drawn in, as wide as its clip
  vemo_ui::Rect summary;  // likewise for the summary
  std::vector<vemo_ui::Rect> lines;  // the detail lines that are shown, in order
  std::vector<vemo_ui::Rect> choice_labels;                // one per choice row
  std::vector<std::vector<vemo_ui::Rect>> choice_options;  // the options of each row, side by side
  std::optional<vemo_ui::Rect> alert;
  std::optional<vemo_ui::Rect> button;
  vemo_ui::Rect close;  // the close control's zone
};

// The card is min(max(W, 320), 680) − 32 wide and centred. Its height is 143 without
// detail lines or choices, else 116 + 27 per line (at most 14) + 44 per choice row + 27 for an
// alert; 58 more with a button; then limited to
// H − 32 and raised to at least 180. Lines start 88 below the card's top, one every 27, and
// are shown while their top stays at or above 26 above the card's bottom; with a button,
// above the 58 reserved for it as well, so that a short window never draws a line under it.
//
// The lengths are those of text of the default size; with larger text every length but the
// side insets grows by `scale` (the theme's text length scale), the width limit included.
SheetGeometry sheet_geometry(vemo_ui::Size window, const SheetContent& content, double scale = 1);

namespace sheet_report {
// The button was pressed; the sheet closed with it and no Closed follows.
struct Confirm {
  SheetActionKind kind;
  bool operator==(const Confirm&) const = default;
};
// The user dismissed the sheet (Escape, the close control, a click outside the card).
struct Closed {
  bool operator==(const Closed&) const = default;
};
// An option of a form's choice row was chosen.
struct Choose {
  std::size_t row = 0;
  std::size_t option = 0;
  bool operator==(const Choose&) const = default;
};
}  // namespace sheet_report
using SheetReport = std::variant<sheet_report::Confirm, sheet_report::Closed, sheet_report::Choose>;

// The window's modal card, drawn as an overlay above everything. While open it takes every
// pointer, wheel, key and text event, so nothing beneath reacts.
//
// Pointer, on a primary release (only when the press began in the same zone while the sheet
// was open; the release of the click that opened it does nothing):
//   zone              | release does
//   ------------------+-----------------------------
//   the button        | report Confirm, close
//   outside the card  | report Closed, close
//   the close zone    | report Closed, close
//   rest of the card  | nothing
// Keys: Escape dismisses; Tab and Shift+Tab move the focus round the choice rows, the button
// and the close control (only the close control without a button); Enter or Space presses the
// focused one (auto-repeats do not). The focus starts on the first choice row of a form, else on
// the close control for danger kinds, so that an Enter meant for something else never destroys
// data, and on the button otherwise.
// On a focused choice row Left and Right (Home, End) report the neighbouring (first, last)
// option as chosen, Space the next one round, and Enter presses the button. A primary click on
// an option reports it as chosen. The owner changes the content; the view only reports.
//
// Reports tell what the user did: each user dismissal reports Closed once, a confirmation
// reports Confirm alone. `open` and `close` called by the application report nothing.
class SheetView final : public vemo_ui::Widget {
 public:
  enum class Control { Button, Close, Choice };

  // Shows `content`, replacing any open sheet.
  void open(SheetContent content);
  // Changes what the open sheet shows (a live figure), keeping the focus and a press in
  // progress; the focus leaves a button that went away.
  void update_content(SheetContent content);
  void close();
  bool is_open() const { return m_content.has_value(); }
  const std::optional<SheetContent>& content() const { return m_content; }
  // The control with the keyboard focus; nothing while closed.
  std::optional<Control> focused_control() const;
  // The focused choice row, when the focus is on one.
  std::optional<std::size_t> focused_choice() const;
  // The geometry in the window the sheet was last laid out in.
  std::optional<SheetGeometry> geometry() const;
  std::vector<SheetReport> take_reports() { return std::exchange(m_reports, {}); }

  vemo_ui::LayoutNode build_layout(vemo_ui::LayoutContext& ctx) override;
  void draw(vemo_ui::Painter&) override {}
  void draw_overlay(vemo_ui::Painter& painter) override;
  // The scrim over the whole window. Drawn by `draw_overlay` unless the owner draws it with the
  // scene beneath (which it may keep as one picture while the sheet is open).
  void draw_scrim(vemo_ui::Painter& painter) const;
  void set_scrim_drawn_by_owner(bool by_owner) { m_scrim_by_owner = by_owner; }
  vemo_ui::EventResult handle_event(const vemo_ui::Event& event, vemo_ui::EventContext& ctx) override;
  std::string_view type_name() const override { return "SheetView"; }
  std::string_view key() const override { return "files.sheet"; }
  vemo_ui::CursorShape cursor_shape(vemo_ui::Point position) const override;
  bool wants_pointer_capture() const override { return is_open(); }
  void collect_damage(std::vector<vemo_ui::Rect>& damage) const override;
  std::optional<vemo_ui::AccessNode> accessibility() const override;
  bool perform_semantic_action(std::string_view node_id, std::string_view action) override;

 private:
  enum class Zone { Button, Close, Card, Outside, Option };
  struct Hit {
    Zone zone = Zone::Outside;
    std::size_t row = 0, option = 0;  // for Option
    bool operator==(const Hit&) const = default;
  };
  Hit hit_at(vemo_ui::Point p) const;
  void press(Control control);
  void dismiss();
  void move_focus(bool backward);
  void choose(std::size_t row, std::size_t option);
  // The focus stops in this order: the choice rows, the button, the close control.
  std::size_t focus_stops() const;
  std::size_t focus_stop() const;
  void set_focus_stop(std::size_t stop);

  std::optional<SheetContent> m_content;
  vemo_ui::Size m_window;
  double m_scale = 1;  // the theme's text length scale at the last layout
  Control m_focus = Control::Close;
  std::size_t m_focus_row = 0;  // with Control::Choice
  CardPointer<Hit> m_pointer;
  std::vector<SheetReport> m_reports;
  bool m_scrim_by_owner = false;
};

}  // namespace vemo::views
