/*
 * Gives widget tests one place to build events and layout. Each helper wraps a single event in an
 * EventContext made from the fixture's theme, text renderer, in-memory clipboard, fixed clock and
 * viewport, and hands it to the widget's handle_event.
 */
#pragma once

#include "platform/ui/clipboard.hpp"
#include "platform/ui/event.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/theme.hpp"
#include "platform/ui/widget.hpp"

namespace vemo_ui::testing {

// What a widget needs to take events, with a clipboard in memory and a fixed clock.
struct EventFixture {
  Theme theme = Theme::dark();
  TextRenderer text;
  MemoryClipboard clipboard;
  Instant now = Instant{} + std::chrono::hours(1);
  Size viewport{800, 600};

  // Built fresh for every event, so changes to now, theme or viewport between calls apply to the
  // next event.
  EventContext ctx() { return EventContext{now, theme, text, clipboard, viewport}; }

  EventResult send(Widget& w, const Event& e) {
    EventContext c = ctx();
    return w.handle_event(e, c);
  }
  EventResult key(Widget& w, std::string key, Modifiers mods = {}) {
    return send(w, KeyEvent{std::move(key), mods, KeyState::Pressed, false});
  }
  EventResult type(Widget& w, std::string text) { return send(w, TextInputEvent{std::move(text)}); }
  EventResult press(Widget& w, Point p, PointerButton b = PointerButton::Primary, Modifiers mods = {}) {
    return send(w, PointerEvent{PointerAction::Press, p, b, mods, 1});
  }
  EventResult release(Widget& w, Point p, PointerButton b = PointerButton::Primary) {
    return send(w, PointerEvent{PointerAction::Release, p, b, {}, 1});
  }
  // Runs the layout of a lone widget in a rectangle.
  void place(Widget& w, Rect r) {
    LayoutContext lc{theme, text, viewport};
    LayoutNode node = w.build_layout(lc);
    // Flex sizes make the lone node fill r whatever size the widget asked for; the computed layout
    // is then applied back to the widget.
    node.width = Length::flex();
    node.height = Length::flex();
    compute_layout(node, r, lc);
    w.apply_layout(node);
  }
};

inline Modifiers shift() { return Modifiers{.shift = true}; }
// The primary shortcut modifier here is Control.
inline Modifiers primary() { return Modifiers{.control = true}; }

}  // namespace vemo_ui::testing
