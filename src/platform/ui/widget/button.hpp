#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/ui/icons.hpp"
#include "platform/ui/widget.hpp"

namespace vemo_ui::widget::button {

enum class ButtonStyle {
  Plain,   // background only on hover
  Filled,  // a raised surface
  Accent,  // accent tint and outline (confirmations)
  Danger,  // danger tint and outline (destructive confirmations)
};

// A push button with a label or an icon. Activated by a primary press and release inside it,
// or by Enter or Space while focused, or by the accessible "default" action; a disabled
// button does nothing. Activation calls the action and hands the control id to the
// application through `take_control_invocation`.
class Button final : public Widget {
 public:
  explicit Button(std::string label) : m_label(std::move(label)) {}
  static std::unique_ptr<Button> with_icon(icons::Icon icon, std::string accessible_name);

  Button& on_action(std::function<void()> action) { m_action = std::move(action); return *this; }
  Button& with_accessible_name(std::string name) { m_accessible_name = std::move(name); return *this; }
  Button& with_id(std::string control_id) { m_id = std::move(control_id); return *this; }
  Button& with_style(ButtonStyle style) { m_style = style; return *this; }
  // A fixed size, chosen for text of the default size: with larger text it grows by the
  // theme's text length scale, and a label wider than it widens it. By default the button
  // sizes to its label (or 36 × 32 for an icon).
  Button& with_size(double width, double height) { m_fixed = Size{width, height}; return *this; }
  void set_enabled(bool enabled);
  bool enabled() const { return m_enabled; }
  void set_label(std::string label);
  const std::string& label() const { return m_label; }
  const std::string& id() const { return m_id; }
  bool is_hovered() const { return m_hovered; }

  // The size the layout gives the button under a theme.
  Size preferred_size(const theme::Theme& theme, TextRenderer& text) const;

  // Runs the activation as a click would.
  void activate();

  LayoutNode build_layout(LayoutContext& ctx) override;
  Size measure(Size available, LayoutContext& ctx) override;
  void draw(Painter& painter) override;
  EventResult handle_event(const Event& event, EventContext& ctx) override;
  std::string_view type_name() const override { return "Button"; }
  std::string_view key() const override { return m_id; }
  CursorShape cursor_shape(Point) const override { return m_enabled ? CursorShape::Pointer : CursorShape::Default; }
  bool is_focusable() const override { return m_enabled; }
  std::optional<AccessNode> accessibility() const override;
  bool perform_action(std::string_view action) override;
  bool wants_pointer_capture() const override { return m_pressed; }
  std::optional<ControlInvocation> take_control_invocation() override;

 private:
  std::string m_label;
  std::optional<icons::Icon> m_icon;
  std::string m_accessible_name;
  std::string m_id;
  std::function<void()> m_action;
  ButtonStyle m_style = ButtonStyle::Plain;
  std::optional<Size> m_fixed;
  bool m_enabled = true;
  bool m_hovered = false;
  bool m_pressed = false;
  std::optional<ControlInvocation> m_pending;
};

}  // namespace vemo_ui::widget::button
