/*
 * Switches the content area between the scrolling file view and the loading or failure panels, and
 * lays out, draws and exposes as children only the widgets of the current mode. `show` and
 * `set_empty_message` change what is shown and ask for a redraw only when something differs. The
 * next `build_layout` then picks the children to lay out, and `draw` paints the panel texts or the
 * centred empty-folder message.
 */
#include "files_app/content_pane.hpp"

#include "i18n/catalog.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"
#include "platform/ui/widget/empty_state.hpp"

namespace vemo::app {

using vemo_ui::LayoutNode;
using vemo_ui::Length;

ContentPane::ContentPane(std::unique_ptr<vemo_ui::Scrollable> scroll)
    : m_scroll(std::move(scroll)),
      m_spinner(std::make_unique<vemo_ui::Spinner>()),
      m_retry(std::make_unique<vemo_ui::Button>(i18n::tr("files-try-again"))) {
  m_spinner->with_size(28);
  m_retry->with_id("files.retry").with_style(vemo_ui::ButtonStyle::Filled);
}

void ContentPane::show(Mode mode, std::string title, std::string detail) {
  // Comparing before assigning means that calling this every frame with the same state costs no
  // redraw.
  if (mode != m_mode || title != m_title || detail != m_detail) request_redraw();
  m_mode = mode;
  m_title = std::move(title);
  m_detail = std::move(detail);
}

void ContentPane::set_empty_message(std::string text) {
  if (text != m_empty) request_redraw();
  m_empty = std::move(text);
}

LayoutNode ContentPane::build_layout(vemo_ui::LayoutContext& ctx) {
  LayoutNode node = LayoutNode::column(this);
  // The spacers keep the text between them clear; they grow with larger text.
  const double f = ctx.theme.text_length_scale();
  switch (m_mode) {
    case Mode::Loading:
      // The spinner's centre 62 above the area's centre: a 124 spacer under it, all centred.
      node.align = vemo_ui::Align::Center;
      node.justify = vemo_ui::Justify::Center;
      node.children.push_back(m_spinner->build_layout(ctx));
      // The width of 1 keeps the spacer from widening the centred column; only its height moves
      // the spinner.
      node.children.push_back(LayoutNode::leaf(nullptr, Length::fixed(1), Length::fixed(124 * f)));
      break;
    case Mode::Failed:
      // The button's centre 86 below the area's centre: a 172 spacer above it, all centred.
      node.align = vemo_ui::Align::Center;
      node.justify = vemo_ui::Justify::Center;
      node.children.push_back(LayoutNode::leaf(nullptr, Length::fixed(1), Length::fixed(172 * f)));
      node.children.push_back(m_retry->build_layout(ctx));
      break;
    case Mode::Listing: node.children.push_back(m_scroll->build_layout(ctx)); break;
  }
  return node;
}

void ContentPane::draw(vemo_ui::Painter& painter) {
  // The panel's title and detail are painted before the children, so the spinner or the Try Again
  // button lies on top of them.
  if (m_mode != Mode::Listing) vemo_ui::EmptyState::paint(painter, m_bounds, m_title, m_detail);
  Widget::draw(painter);
  // The empty message is drawn only in Listing mode, after the scroll view, and is centred by its
  // measured size: a text 200 wide starts 100 left of the centre.
  if (m_mode == Mode::Listing && !m_empty.empty()) {
    const auto& theme = painter.theme();
    const vemo_ui::TextStyle style{theme.body_size()};
    const auto m = painter.measure_text(m_empty, style);
    painter.draw_text(m_empty, {m_bounds.center().x - m.width / 2, m_bounds.center().y - m.height / 2}, style,
                      theme.colors.secondary_text);
  }
}

// This must agree with the mode chosen in `build_layout`, so that events and hit tests reach only
// the widgets that were laid out.
std::vector<vemo_ui::Widget*> ContentPane::children_mut() {
  switch (m_mode) {
    case Mode::Loading: return {m_spinner.get()};
    case Mode::Failed: return {m_retry.get()};
    case Mode::Listing: break;
  }
  return {m_scroll.get()};
}

}  // namespace vemo::app
