#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "platform/ui/widget.hpp"

namespace vemo_ui::widget::text_input {

enum class InputKind { Plain, Path, FileName, Search };

// How an edit ended: Enter commits, Escape cancels.
enum class EditOutcome { Committed, Cancelled };

// A one-line text field. Text is UTF-8; the caret and the selection anchor are byte offsets
// on caret stops (whole user-perceived characters); the selection lies between them.
//
// Keys while focused: characters arrive as text input (and input-method commits); the
// composition in progress is shown at the caret until committed. Arrows, Home and End move
// (Shift extends the selection, Primary moves by words), Backspace and Delete remove the
// selection or one character (Primary: a word), Primary+A selects all, Primary+C/X/V copy,
// cut and paste through the clipboard, Enter commits and Escape cancels. Every key press that
// would type is consumed, so shortcuts of the window do not fire while typing.
class TextInput final : public Widget {
 public:
  // A field whose text lives only in this window (not shared with other devices).
  static TextInput local() { return TextInput(); }
  TextInput() = default;

  TextInput& with_id(std::string id) { m_id = std::move(id); return *this; }
  TextInput& with_kind(InputKind kind) { m_kind = kind; return *this; }
  TextInput& with_placeholder(std::string text) { m_placeholder = std::move(text); return *this; }

  const std::string& text() const { return m_text; }
  // Replaces the text from the program: the caret goes to the end, nothing is selected, and
  // the field does not count as changed by the user.
  void set_text(std::string text);
  void select_all();
  void select_range(std::size_t anchor, std::size_t caret);
  std::size_t caret() const { return m_caret; }
  std::size_t anchor() const { return m_anchor; }
  std::string selected_text() const;
  const std::string& composition() const { return m_preedit; }
  const std::string& id() const { return m_id; }
  InputKind kind() const { return m_kind; }

  // True once after the user changed the text.
  bool take_dirty() { return std::exchange(m_dirty, false); }
  // The outcome of Enter or Escape, once.
  std::optional<EditOutcome> take_outcome() { return std::exchange(m_outcome, std::nullopt); }
  bool needs_commit() const { return m_outcome.has_value(); }

  // Editing operations, also used by `Autocomplete`.
  void insert(std::string_view text);
  // Counts the current text as changed by the user.
  void mark_changed() { m_dirty = true; }

  LayoutNode build_layout(LayoutContext& ctx) override;
  Size measure(Size available, LayoutContext& ctx) override;
  void draw(Painter& painter) override;
  EventResult handle_event(const Event& event, EventContext& ctx) override;
  std::string_view type_name() const override { return "TextInput"; }
  std::string_view key() const override { return m_id; }
  CursorShape cursor_shape(Point) const override { return CursorShape::Text; }
  bool is_focusable() const override { return true; }
  void set_focus(bool focused) override;
  std::optional<AccessNode> accessibility() const override;
  bool wants_pointer_capture() const override { return m_dragging; }
  std::optional<Rect> text_input_rect() const override;

 private:
  EventResult handle_key(const KeyEvent& key, EventContext& ctx);
  void move_caret(std::size_t to, bool extend);
  void erase_selection();
  bool has_selection() const { return m_caret != m_anchor; }
  std::size_t index_at(double x, EventContext& ctx) const;

  std::string m_id;
  InputKind m_kind = InputKind::Plain;
  std::string m_placeholder;
  std::string m_text;
  std::size_t m_caret = 0;
  std::size_t m_anchor = 0;
  std::string m_preedit;
  double m_scroll_x = 0;
  double m_caret_x = 0;  // window x of the caret at the last draw
  bool m_dirty = false;
  bool m_dragging = false;
  std::optional<EditOutcome> m_outcome;
};

// Word steps over UTF-8 text, by byte offset: words end at blanks and at / . - _.
std::size_t next_word(std::string_view text, std::size_t at);
std::size_t prev_word(std::string_view text, std::size_t at);

}  // namespace vemo_ui::widget::text_input
