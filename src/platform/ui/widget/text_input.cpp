/*
 * Implements the one-line field: keys, pointer presses and input-method events all change the
 * shared text, caret and anchor through insert, erase_selection and move_caret, which keep both
 * offsets within the text. handle_event routes pointer events whether or not the field is focused,
 * but text and key events only while it is focused. draw then derives the horizontal scroll from
 * the caret and records the caret's window x for text_input_rect. User edits set the dirty flag
 * and Enter or Escape set the outcome, and the owner takes each of them later.
 */
#include "platform/ui/widget/text_input.hpp"

#include <algorithm>
#include <cctype>

#include "platform/ui/clipboard.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/theme.hpp"

namespace vemo_ui::widget::text_input {
namespace {

constexpr double kPadX = 10;
constexpr double kHeight = 32;

// A UTF-8 continuation byte has top bits 10, so an offset on such a byte lies inside a character.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
// Word steps stop at spaces and at path separators, which is what a path field wants.
bool is_word_break(char c) { return is_space(c) || c == '/' || c == '.' || c == '-' || c == '_'; }

// Every measurement of the field's text uses this one style, so index and x lookups agree with
// what draw shows.
TextStyle field_style(const theme::Theme& theme) { return TextStyle{.size = theme.body_size()}; }

// A single line: pasted line breaks become spaces, other control characters go.
std::string single_line(std::string_view in) {
  std::string out;
  for (char c : in) {
    // Example: "a\nb\x01c" becomes "a bc"; bytes 0x80 and above pass, so multi-byte UTF-8
    // characters are kept.
    if (c == '\n' || c == '\r' || c == '\t') out.push_back(' ');
    else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out.push_back(c);
  }
  return out;
}

}  // namespace

// Skips any run of breaks, then the word after it: in "foo/bar", offset 0 gives 3 and offset 3
// gives 7.
std::size_t next_word(std::string_view text, std::size_t at) {
  while (at < text.size() && is_word_break(text[at])) ++at;
  while (at < text.size() && !is_word_break(text[at])) ++at;
  return at;
}

// Mirror of next_word, reading the byte before the offset: in "foo/bar", offset 7 gives 4, and
// offset 4 skips the '/' and gives 0.
std::size_t prev_word(std::string_view text, std::size_t at) {
  // Clamping first makes an offset past the end start from the end instead of reading out of
  // range.
  at = std::min(at, text.size());
  while (at > 0 && is_word_break(text[at - 1])) --at;
  while (at > 0 && !is_word_break(text[at - 1])) --at;
  return at;
}

void TextInput::set_text(std::string text) {
  // Filtered like typed text, so a program-set value holds no line breaks either; m_dirty is left
  // alone, so this is not a user edit.
  m_text = single_line(text);
  m_caret = m_anchor = m_text.size();
  m_preedit.clear();
  // Scroll goes back to 0, and the next draw scrolls again to bring the caret, now at the end,
  // into view.
  m_scroll_x = 0;
  request_redraw();
}

void TextInput::select_all() {
  m_anchor = 0;
  m_caret = m_text.size();
  request_redraw();
}

void TextInput::select_range(std::size_t anchor, std::size_t caret) {
  // Moves an offset that lands inside a multi-byte character back to that character's first byte,
  // so both selection ends stay on character boundaries.
  auto snap = [this](std::size_t i) {
    i = std::min(i, m_text.size());
    while (i > 0 && i < m_text.size() && is_continuation(m_text[i])) --i;
    return i;
  };
  m_anchor = snap(anchor);
  m_caret = snap(caret);
  request_redraw();
}

std::string TextInput::selected_text() const {
  // Either end may come first; after a leftward selection the caret is left of the anchor.
  const auto [lo, hi] = std::minmax(m_anchor, m_caret);
  return m_text.substr(lo, hi - lo);
}

// Requests no redraw itself; every caller in this file does that afterwards.
void TextInput::erase_selection() {
  if (!has_selection()) return;
  const auto [lo, hi] = std::minmax(m_anchor, m_caret);
  m_text.erase(lo, hi - lo);
  m_caret = m_anchor = lo;
  m_dirty = true;
}

void TextInput::insert(std::string_view text) {
  // Cleaned before the selection goes, so a paste replaces the selection with its filtered text,
  // inserted at the collapsed caret.
  const std::string clean = single_line(text);
  erase_selection();
  m_text.insert(m_caret, clean);
  // The caret advances by bytes of the cleaned string: inserting "é" (2 bytes) at offset 3 puts
  // the caret at 5.
  m_caret += clean.size();
  m_anchor = m_caret;
  m_dirty = true;
  request_redraw();
}

void TextInput::move_caret(std::size_t to, bool extend) {
  // Clamped to the text length; with extend the anchor stays put, so the selection grows or
  // shrinks from it.
  m_caret = std::min(to, m_text.size());
  if (!extend) m_anchor = m_caret;
  request_redraw();
}

void TextInput::set_focus(bool focused) {
  // Losing focus drops any unfinished composition and ends a drag, so the next press starts fresh.
  if (!focused) {
    m_preedit.clear();
    m_dragging = false;
  }
  Widget::set_focus(focused);
}

std::size_t TextInput::index_at(double x, EventContext& ctx) const {
  // Converts window x to text x by subtracting the padded left edge and adding the scroll: with
  // the box at x 100, pad 10 and scroll 30, a click at 150 looks up x 70.
  return ctx.text.index_for_x(m_text, field_style(ctx.theme), x - (m_bounds.x + kPadX) + m_scroll_x);
}

EventResult TextInput::handle_key(const KeyEvent& key, EventContext& ctx) {
  const Modifiers& m = key.mods;
  const bool shift = m.shift;
  const std::string& k = key.key;
  // Enter with Primary or Alt held does not commit; it falls through to the paths below and ends
  // up Ignored.
  if (k == "Enter" && !m.primary() && !m.alt) {
    // Records the outcome only; the text stays unchanged and the owner reads the outcome through
    // take_outcome.
    m_outcome = EditOutcome::Committed;
    return EventResult::Handled;
  }
  if (k == "Escape") {
    m_outcome = EditOutcome::Cancelled;
    return EventResult::Handled;
  }
  if (k == "ArrowLeft") {
    // With a selection and no Shift or Primary, Left collapses to the selection's left end instead
    // of moving a further stop.
    if (has_selection() && !shift && !m.primary()) move_caret(std::min(m_caret, m_anchor), false);
    else move_caret(m.primary() ? prev_word(m_text, m_caret) : ctx.text.prev_cursor_stop(m_text, m_caret), shift);
    return EventResult::Handled;
  }
  if (k == "ArrowRight") {
    // Right collapses to the selection's right end in the same way.
    if (has_selection() && !shift && !m.primary()) move_caret(std::max(m_caret, m_anchor), false);
    else move_caret(m.primary() ? next_word(m_text, m_caret) : ctx.text.next_cursor_stop(m_text, m_caret), shift);
    return EventResult::Handled;
  }
  // With Shift, Home and End extend the selection from the anchor instead of collapsing it.
  if (k == "Home") { move_caret(0, shift); return EventResult::Handled; }
  if (k == "End") { move_caret(m_text.size(), shift); return EventResult::Handled; }
  if (k == "Backspace" || k == "Delete") {
    // Without a selection, the anchor is set one stop or one word away, so the range to delete
    // becomes the selection; if the step does not move, anchor equals caret and nothing is erased.
    if (!has_selection()) {
      const bool back = k == "Backspace";
      const std::size_t to =
          back ? (m.primary() ? prev_word(m_text, m_caret) : ctx.text.prev_cursor_stop(m_text, m_caret))
               : (m.primary() ? next_word(m_text, m_caret) : ctx.text.next_cursor_stop(m_text, m_caret));
      m_anchor = to;
    }
    // Checked again because the step above may have produced an empty range.
    if (has_selection()) {
      erase_selection();
      request_redraw();
    }
    return EventResult::Handled;
  }
  // Primary combinations not listed here return Ignored, so they can still act as window
  // shortcuts.
  if (m.primary() && !m.alt) {
    if (k == "a" && !shift) { select_all(); return EventResult::Handled; }
    if ((k == "c" || k == "x") && !shift) {
      // Copy and cut with nothing selected change nothing but still consume the key.
      if (has_selection()) {
        ctx.clipboard.set_text(selected_text());
        if (k == "x") {
          erase_selection();
          request_redraw();
        }
      }
      return EventResult::Handled;
    }
    if (k == "v" && !shift) {
      // Paste goes through insert, so the pasted text is filtered to one line, replaces the
      // selection and marks the field dirty.
      if (auto pasted = ctx.clipboard.text()) insert(*pasted);
      return EventResult::Handled;
    }
    return EventResult::Ignored;
  }
  // A key that types a character: the text arrives as text input; keep the key from
  // reaching window shortcuts.
  if (!m.alt && (k.size() == 1 || (!k.empty() && static_cast<unsigned char>(k[0]) >= 0x80)))
    return EventResult::Handled;
  // Keys with Alt, and multi-character key names starting with an ASCII byte such as "Tab", fall
  // through to the window.
  return EventResult::Ignored;
}

EventResult TextInput::handle_event(const Event& event, EventContext& ctx) {
  if (const auto* p = std::get_if<PointerEvent>(&event)) {
    // Pointer events are handled even without focus, so that a press can give focus.
    const bool inside = m_bounds.contains(p->position);
    if (p->action == PointerAction::Press) {
      if (!inside) {
        // A press elsewhere takes focus away but returns Ignored, so the press is not consumed
        // here.
        if (m_focused) set_focus(false);
        return EventResult::Ignored;
      }
      // Other buttons are consumed inside the field without moving the caret.
      if (p->button != PointerButton::Primary) return EventResult::Handled;
      set_focus(true);
      // A double click selects the whole text, not a word.
      if (p->clicks >= 2) {
        select_all();
      } else {
        // Shift+click extends from the existing anchor; the drag flag set next is what
        // wants_pointer_capture reports.
        move_caret(index_at(p->position.x, ctx), p->mods.shift);
        m_dragging = true;
      }
      return EventResult::Handled;
    }
    // Dragging always extends from the anchor set at the press.
    if (p->action == PointerAction::Move && m_dragging) {
      move_caret(index_at(p->position.x, ctx), true);
      return EventResult::Handled;
    }
    if (p->action == PointerAction::Release && m_dragging) {
      m_dragging = false;
      return EventResult::Handled;
    }
    return EventResult::Ignored;
  }
  if (!m_focused) return EventResult::Ignored;
  if (const auto* t = std::get_if<TextInputEvent>(&event)) {
    // A commit ends the composition, so the preedit is cleared before the committed text is
    // inserted.
    m_preedit.clear();
    insert(t->text);
    return EventResult::Handled;
  }
  if (const auto* e = std::get_if<TextEditingEvent>(&event)) {
    // The composition is only shown; it is not part of m_text and does not mark the field dirty.
    m_preedit = single_line(e->text);
    request_redraw();
    return EventResult::Handled;
  }
  if (const auto* k = std::get_if<KeyEvent>(&event)) {
    // Only presses edit; releases are Ignored.
    if (k->state != KeyState::Pressed) return EventResult::Ignored;
    // While the input method composes, its keys belong to it.
    if (!m_preedit.empty()) return EventResult::Handled;
    return handle_key(*k, ctx);
  }
  return EventResult::Ignored;
}

LayoutNode TextInput::build_layout(LayoutContext& ctx) {
  // Height scales with the theme's text length scale: 32 at scale 1, 40 at 1.25.
  return LayoutNode::leaf(this, Length::flex(1, 60), Length::fixed(kHeight * ctx.theme.text_length_scale()));
}

Size TextInput::measure(Size available, LayoutContext& ctx) {
  // Takes all the offered width, with the same height as build_layout.
  return {available.width, kHeight * ctx.theme.text_length_scale()};
}

void TextInput::draw(Painter& painter) {
  const auto& theme = painter.theme();
  const auto& c = theme.colors;
  // The radius is capped at half the height, so a large theme radius gives a pill shape.
  const double radius = std::min(m_bounds.height / 2, theme.radii.control);
  painter.fill_rounded(m_bounds, radius, Colors::lift(c.surface, 0.35));
  painter.stroke_rounded(m_bounds.inset(0.75, 0.75), radius, m_focused ? c.focus : c.border, m_focused ? 1.5 : 1);

  const TextStyle style = field_style(theme);
  // The composition is shown inside the text at the caret.
  std::string shown = m_text;
  // The preedit is spliced in at the caret, so offsets into shown beyond the caret are shifted by
  // its length.
  shown.insert(m_caret, m_preedit);
  const Rect inner = m_bounds.inset(kPadX, 0);
  // An empty field measures "Ag", so its line height and caret height match a field that has text.
  const TextMetrics line = painter.measure_text(shown.empty() ? std::string_view("Ag") : std::string_view(shown), style);
  const double ty = m_bounds.y + (m_bounds.height - line.height) / 2;

  if (shown.empty()) {
    if (!m_placeholder.empty())
      painter.draw_text_clipped(m_placeholder, {inner.x, ty}, style, c.secondary_text, inner.width);
  }
  // Keep the caret in view: scroll the text horizontally as little as needed.
  const double caret_x = painter.text().x_for_index(shown, style, m_caret + m_preedit.size());
  // Example: inner width 200, caret at text x 250, scroll 0: the scroll becomes 52, leaving the
  // caret 2 px inside the right edge.
  if (caret_x - m_scroll_x > inner.width - 2) m_scroll_x = caret_x - inner.width + 2;
  // A caret left of the visible part scrolls the text back so the caret sits at the left edge.
  if (caret_x - m_scroll_x < 0) m_scroll_x = caret_x;
  const double full = painter.measure_text(shown, style).width;
  // The clamp keeps the scroll between 0 and the point where the text end meets the right edge,
  // e.g. after a deletion shortens the text.
  m_scroll_x = std::clamp(m_scroll_x, 0.0, std::max(0.0, full - inner.width + 2));
  const double x0 = inner.x - m_scroll_x;

  // The clip is widened by 1 px on each side so a caret at either inner edge stays visible.
  painter.push_clip(inner.inset(-1, 0));
  // The selection is painted only while focused, though it is kept across focus changes.
  if (has_selection() && m_focused) {
    const auto [lo, hi] = std::minmax(m_anchor, m_caret);
    const double sx0 = painter.text().x_for_index(m_text, style, lo);
    const double sx1 = painter.text().x_for_index(m_text, style, hi);
    painter.fill_rect({x0 + sx0, ty, sx1 - sx0, line.height}, c.selection.faded(0.55));
  }
  if (!shown.empty()) painter.draw_text(shown, {x0, ty}, style, c.text);
  if (!m_preedit.empty()) {
    const double px0 = painter.text().x_for_index(shown, style, m_caret);
    // The underline spans the composition, from its start at the caret to caret_x, which lies
    // after the composition.
    painter.hairline_h(x0 + px0, x0 + caret_x, ty + line.baseline + 2, c.text);
  }
  // Kept in window coordinates for text_input_rect.
  m_caret_x = x0 + caret_x;
  // The caret does not blink: a steady caret costs no frames while the window is idle.
  if (m_focused) painter.fill_rect({x0 + caret_x, ty, 1.5, line.height}, c.accent);
  painter.pop_clip();
}

std::optional<Rect> TextInput::text_input_rect() const {
  if (!m_focused) return std::nullopt;
  // A 1 px wide rect at the caret, at full field height, as of the last draw.
  return Rect{m_caret_x, m_bounds.y, 1, m_bounds.height};
}

std::optional<AccessNode> TextInput::accessibility() const {
  // The placeholder is passed as the node's label and the text as its value.
  return AccessNode(m_id, AccessRole::TextInput, m_placeholder)
      .with_optional_value(m_text)
      .with_bounds(m_bounds)
      .with_state(AccessState::Focusable)
      .with_state(AccessState::Editable)
      .with_state(AccessState::Focused, m_focused);
}

}  // namespace vemo_ui::widget::text_input
