#pragma once

#include <optional>
#include <utility>

#include "platform/ui/event.hpp"

namespace vemo::views {

// The pointer over a modal card, by the zone (`Hit`) it is in: which zone is hovered, and a
// click that counts only when its primary press began in the zone it is released in while the
// card was open (a press from before the card opened, or one dragged in from another zone,
// neither confirms nor dismisses anything).
template <class Hit>
class CardPointer {
 public:
  struct Outcome {
    bool hover_changed = false;
    std::optional<Hit> clicked;  // the zone a whole click landed in
  };

  // `hit` is the zone under the pointer; `live` whether that zone reacts to it (is hovered).
  Outcome handle(const vemo_ui::PointerEvent& p, const Hit& hit, bool live) {
    Outcome outcome;
    if (p.action == vemo_ui::PointerAction::Move) {
      std::optional<Hit> hover = live ? std::optional(hit) : std::nullopt;
      outcome.hover_changed = hover != m_hover;
      m_hover = std::move(hover);
    } else if (p.button == vemo_ui::PointerButton::Primary) {
      if (p.action == vemo_ui::PointerAction::Press) {
        m_pressed = hit;
      } else if (std::exchange(m_pressed, std::nullopt) == hit) {
        outcome.clicked = hit;
      }
    }
    return outcome;
  }

  // The pointer left the window; answers whether something was hovered.
  bool leave() { return std::exchange(m_hover, std::nullopt).has_value(); }
  // The card opened or closed: nothing is hovered or pressed.
  void reset() {
    m_hover.reset();
    m_pressed.reset();
  }
  const std::optional<Hit>& hover() const { return m_hover; }

 private:
  std::optional<Hit> m_hover;
  std::optional<Hit> m_pressed;  // where the primary press that is still down began
};

}  // namespace vemo::views
