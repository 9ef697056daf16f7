/*
 * Declares the Text widget and the choices it reads. The role selects size and boldness and the
 * tone selects colour; both are fixed at construction, while the text itself can be replaced.
 */
#pragma once

#include <string>

#include "platform/ui/text_renderer.hpp"
#include "platform/ui/widget.hpp"

namespace vemo_ui::widget::text {

enum class TextRole { Body, Title, Caption };
enum class TextTone { Primary, Secondary, Accent, Danger };

// A line of text sized by its content, vertically centred in its box.
class Text final : public Widget {
 public:
  explicit Text(std::string text, TextRole role = TextRole::Body, TextTone tone = TextTone::Primary)
      : m_text(std::move(text)), m_role(role), m_tone(tone) {}

  void set_text(std::string text);
  const std::string& text() const { return m_text; }
  Text& with_weight(FontWeight w) { m_weight = w; return *this; }

  LayoutNode build_layout(LayoutContext& ctx) override;
  Size measure(Size available, LayoutContext& ctx) override;
  void draw(Painter& painter) override;
  std::string_view type_name() const override { return "Text"; }
  std::optional<AccessNode> accessibility() const override;

 private:
  // Rebuilt from the theme on every measure and draw, so a theme change takes effect without any
  // stored state.
  TextStyle style(const theme::Theme& theme) const;

  std::string m_text;
  TextRole m_role;
  TextTone m_tone;
  // Read only when the role is not Title.
  FontWeight m_weight = FontWeight::Normal;
};

}  // namespace vemo_ui::widget::text
