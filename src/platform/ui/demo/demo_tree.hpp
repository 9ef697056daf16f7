#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/status_bubble.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widgets.hpp"

namespace vemo_ui::demo {

// The demo window's root: a toolbar (back, a "Paint" button that flips a colour swatch, a
// path field with completions, a List/Grid toggle), a navigation shell with a places list
// and a scrolling list of sample files, a context menu on the secondary button and a status
// pill. Every action is reported as one line through `report`.
class DemoRoot final : public Widget {
 public:
  using Report = std::function<void(const std::string&)>;
  explicit DemoRoot(Report report);
  ~DemoRoot() override;

  void sync(FrameContext& ctx) override;
  LayoutNode build_layout(LayoutContext& ctx) override;
  void draw(Painter& painter) override;
  void draw_overlay(Painter& painter) override;
  EventResult handle_event(const Event& event, EventContext& ctx) override;
  std::vector<Widget*> children_mut() override;
  std::string_view type_name() const override { return "DemoRoot"; }
  bool needs_animation_frame() const override;
  std::optional<Instant> next_wake_up() const override;
  std::optional<AccessNode> accessibility() const override;

  // The swatch's colour index (0 accent, 1 danger).
  int swatch() const { return m_swatch; }
  Rect swatch_rect() const { return m_swatch_rect; }

 private:
  class Swatch;
  class SampleList;
  class PlaceList;

  void set_status(std::string text, Instant now);
  void after_input(Instant now);

  Report m_report;
  std::unique_ptr<Button> m_back;
  std::unique_ptr<Button> m_paint;
  std::unique_ptr<Swatch> m_swatch_widget;
  std::unique_ptr<Autocomplete> m_path;
  std::unique_ptr<ToggleGroup> m_view;
  std::unique_ptr<NavShell> m_shell;
  SampleList* m_list = nullptr;
  ContextMenu m_menu;
  status_bubble::StatusBubble m_bubble;
  std::string m_status;
  std::string m_shown_status;
  int m_swatch = 0;
  Rect m_swatch_rect;
  Rect m_content_rect;
  Instant m_now{};
};

}  // namespace vemo_ui::demo
