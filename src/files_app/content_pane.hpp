#pragma once

#include <memory>
#include <string>

#include "platform/ui/widget.hpp"
#include "platform/ui/widgets.hpp"

namespace vemo::app {

// The content side of the window: the scrolling file view, or in its place the loading panel
// (title, detail and a spinner) or the failure panel (title, detail and Try Again). Over an
// empty listing it writes the empty-folder message. Everything it draws stays inside its own
// rectangle, so a sidebar laid over it covers all of it.
class ContentPane final : public vemo_ui::Widget {
 public:
  enum class Mode { Listing, Loading, Failed };

  explicit ContentPane(std::unique_ptr<vemo_ui::Scrollable> scroll);

  vemo_ui::Button& retry() { return *m_retry; }

  // The state to show from the next layout on; `title` and `detail` are those of the loading
  // and failure panels.
  void show(Mode mode, std::string title = {}, std::string detail = {});
  // Written at the centre over the listing; empty for none.
  void set_empty_message(std::string text);

  vemo_ui::LayoutNode build_layout(vemo_ui::LayoutContext& ctx) override;
  void draw(vemo_ui::Painter& painter) override;
  std::vector<vemo_ui::Widget*> children_mut() override;
  std::string_view type_name() const override { return "ContentPane"; }

 private:
  std::unique_ptr<vemo_ui::Scrollable> m_scroll;
  std::unique_ptr<vemo_ui::Spinner> m_spinner;
  std::unique_ptr<vemo_ui::Button> m_retry;
  Mode m_mode = Mode::Listing;
  std::string m_title;
  std::string m_detail;
  std::string m_empty;
};

}  // namespace vemo::app
