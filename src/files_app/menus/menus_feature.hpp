#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app_host/feature_host.hpp"
#include "files_app/menus/menus.hpp"
#include "platform/ui/widget/context_menu.hpp"

namespace vemo::app {

// The window's pop-up menus: one slot for the context, view, sort and place menus, and one
// for the templates, which opens beside the row that offered it. Input while one is open goes
// to it alone; a chosen row's action is posted as its message.
class MenusFeature final : public Feature {
 public:
  using AnchorEdge = vemo_ui::widget::context_menu::AnchorEdge;
  using ContextMenu = vemo_ui::widget::context_menu::ContextMenu;

  explicit MenusFeature(FeatureHost& host);

  bool apply(const msg::CloseMenu&);

  // Opens `items` at `anchor` within `viewport`, closing any other menu.
  void show(Menu items, vemo_ui::Point anchor, AnchorEdge edge, vemo_ui::Size viewport, double text_size);
  // Opens the templates beside the menu row that offered them, else at `fallback`; false when
  // there are none.
  bool show_templates(Menu items, vemo_ui::Point fallback, vemo_ui::Size viewport, double text_size);
  void close();
  bool is_open() const { return m_menu->is_open() || m_templates->is_open(); }
  // The rows of the open menu (the templates when they are open), or none.
  const Menu* open_menu() const;
  const ContextMenu* open_widget() const;

  // A menu's scroll strip under the pointer scrolls on.
  void sync(vemo_ui::FrameContext& ctx);
  std::vector<vemo_ui::Widget*> widgets() { return {m_menu.get(), m_templates.get()}; }
  void draw(vemo_ui::Painter& painter);
  std::optional<vemo_ui::EventResult> route_event(const vemo_ui::Event& event, vemo_ui::EventContext& ctx);
  // Assistive technology on a menu row: whether it was done; none when no menu is open or the
  // node is not a row.
  std::optional<bool> perform_semantic_action(std::string_view node_id, std::string_view action);

 private:
  void take_choice();

  FeatureHost& m_host;
  std::unique_ptr<ContextMenu> m_menu = std::make_unique<ContextMenu>();
  Menu m_items;
  std::unique_ptr<ContextMenu> m_templates = std::make_unique<ContextMenu>();
  Menu m_template_items;
  std::optional<vemo_ui::Rect> m_submenu_origin;  // the row that asked for the templates
};

}  // namespace vemo::app
