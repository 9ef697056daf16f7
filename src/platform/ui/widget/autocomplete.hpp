#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/icons.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widget/text_input.hpp"

namespace vemo_ui::widget::autocomplete {

struct Completion {
  std::string label;        // what the list shows
  std::string replacement;  // the field's text once chosen
  std::optional<icons::Icon> icon;
  bool operator==(const Completion&) const = default;
};

// A text field with a list of completions under it. The owner feeds completions for the
// current text (after `take_dirty`); the list shows while editing and non-empty.
//
// Keys while the list shows: ArrowDown and ArrowUp move the highlight, stopping at the first
// and last row (ArrowUp from the first row returns to the text); Tab or Enter choose the
// highlighted row (Tab alone chooses the only row); Escape closes the list. With the list
// closed the keys are the field's: Enter commits, Escape cancels. Choosing replaces the
// field's text with the completion's replacement and counts as a change by the user.
class Autocomplete final : public Widget {
 public:
  static constexpr std::size_t kVisibleRows = 8;
  static constexpr double kRowHeight = 28;  // for text of the default size
  // The list's row height under the theme of the last layout.
  double row_height() const { return kRowHeight * m_length_scale; }

  Autocomplete();
  Autocomplete& with_id(std::string id);
  Autocomplete& with_placeholder(std::string text);

  void set_text(std::string text) { m_input.set_text(std::move(text)); }
  const std::string& text() const { return m_input.text(); }
  // Starts editing: the text is set and selected, the field takes the focus.
  void begin_edit(std::string text);
  // Ends editing: the list closes, the field gives up the focus.
  void close();
  bool is_editing() const { return m_editing; }

  void set_completions(std::vector<Completion> completions);
  const std::vector<Completion>& completions() const { return m_completions; }
  bool list_open() const { return m_editing && m_list_open && !m_completions.empty(); }
  std::optional<std::size_t> highlighted() const { return m_highlight; }
  // Chooses a completion by index as a click would.
  void choose(std::size_t index);

  bool take_dirty() { return m_input.take_dirty(); }
  std::optional<text_input::EditOutcome> take_outcome() { return m_input.take_outcome(); }
  text_input::TextInput& input() { return m_input; }

  // The list's rectangle under (or, without room, above) the field.
  Rect list_rect() const;
  std::optional<std::size_t> row_at(Point p) const;

  LayoutNode build_layout(LayoutContext& ctx) override;
  void draw(Painter& painter) override;
  void draw_overlay(Painter& painter) override;
  EventResult handle_event(const Event& event, EventContext& ctx) override;
  std::vector<Widget*> children_mut() override { return {&m_input}; }
  std::string_view type_name() const override { return "Autocomplete"; }
  std::string_view key() const override { return m_input.id(); }
  bool has_focus() const override { return m_input.has_focus(); }
  void set_focus(bool focused) override { m_input.set_focus(focused); }
  bool is_focusable() const override { return true; }
  std::optional<AccessNode> accessibility() const override;

 private:
  void move_highlight(int delta);
  void ensure_visible();

  text_input::TextInput m_input;
  std::vector<Completion> m_completions;
  std::optional<std::size_t> m_highlight;
  std::size_t m_first_visible = 0;
  bool m_editing = false;
  bool m_list_open = false;
  Size m_viewport;
  double m_length_scale = 1;  // the theme's text length scale at the last layout
};

}  // namespace vemo_ui::widget::autocomplete
