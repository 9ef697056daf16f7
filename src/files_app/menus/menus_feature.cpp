// The window's pop-up menus: input while one is open, and the rows' actions posted as their
// messages.

#include "files_app/menus/menus_feature.hpp"

#include "platform/ui/painter.hpp"

namespace vemo::app {

using vemo_ui::widget::context_menu::MenuRow;

namespace {

void fill(MenusFeature::ContextMenu& widget, const Menu& items) {
  widget.clear();
  for (const auto& item : items) {
    switch (item.kind) {
      case MenuItem::Kind::Separator: widget.push_separator(); break;
      case MenuItem::Kind::Check: widget.push(MenuRow::check(item.label, item.checked, item.action.has_value())); break;
      case MenuItem::Kind::Plain: widget.push(MenuRow::plain(item.label, item.action.has_value())); break;
    }
  }
}

}  // namespace

MenusFeature::MenusFeature(FeatureHost& host) : m_host(host) {}

const Menu* MenusFeature::open_menu() const {
  if (m_templates->is_open()) return &m_template_items;
  if (m_menu->is_open()) return &m_items;
  return nullptr;
}

const MenusFeature::ContextMenu* MenusFeature::open_widget() const {
  if (m_templates->is_open()) return m_templates.get();
  if (m_menu->is_open()) return m_menu.get();
  return nullptr;
}

void MenusFeature::show(Menu items, vemo_ui::Point anchor, AnchorEdge edge, vemo_ui::Size viewport, double text_size) {
  m_templates->close();
  m_submenu_origin.reset();
  m_items = std::move(items);
  fill(*m_menu, m_items);
  m_menu->set_viewport(viewport);
  m_menu->open_at(anchor, edge, text_size);
}

bool MenusFeature::show_templates(Menu items, vemo_ui::Point fallback, vemo_ui::Size viewport, double text_size) {
  if (items.empty()) return false;
  m_template_items = std::move(items);
  fill(*m_templates, m_template_items);
  m_templates->set_viewport(viewport);
  if (m_submenu_origin) m_templates->open_beside(*m_submenu_origin, text_size);
  else m_templates->open_at(fallback, AnchorEdge::Left, text_size);  // asked for without a menu row
  m_submenu_origin.reset();
  return true;
}

void MenusFeature::close() {
  m_menu->close();
  m_templates->close();
  m_submenu_origin.reset();
}

bool MenusFeature::apply(const msg::CloseMenu&) {
  if (!is_open()) return false;
  close();
  return true;
}

void MenusFeature::sync(vemo_ui::FrameContext& ctx) {
  m_menu->sync(ctx);
  m_templates->sync(ctx);
}

void MenusFeature::draw(vemo_ui::Painter& painter) {
  painter.draw_child_overlay(*m_menu);
  painter.draw_child_overlay(*m_templates);
}

std::optional<vemo_ui::EventResult> MenusFeature::route_event(const vemo_ui::Event& event, vemo_ui::EventContext& ctx) {
  ContextMenu* target = m_templates->is_open() ? m_templates.get() : m_menu->is_open() ? m_menu.get() : nullptr;
  if (target == nullptr) return std::nullopt;
  // A press outside the template menu but on the menu that offered it goes to that menu.
  if (const auto* p = std::get_if<vemo_ui::PointerEvent>(&event);
      p && target == m_templates.get() && m_menu->is_open() && !m_templates->frame().contains(p->position) &&
      m_menu->frame().contains(p->position)) {
    m_templates->close();
    target = m_menu.get();
  }
  // Only the menu changes here (its highlight, or closing); a chosen row's action is posted,
  // and whoever owns it rebuilds what it changes.
  target->handle_event(event, ctx);
  take_choice();
  m_host.redraw();
  return vemo_ui::EventResult::Handled;
}

std::optional<bool> MenusFeature::perform_semantic_action(std::string_view node_id, std::string_view action) {
  if (open_widget() == nullptr || !node_id.starts_with("menu_item:")) return std::nullopt;
  auto* menu = m_templates->is_open() ? m_templates.get() : m_menu.get();
  const bool done = menu->perform_semantic_action(node_id, action);
  take_choice();
  return done;
}

void MenusFeature::take_choice() {
  if (const auto chosen = m_templates->take_chosen(); chosen && *chosen < m_template_items.size()) {
    if (const auto& action = m_template_items[*chosen].action) m_host.post(*action);
  }
  if (const auto chosen = m_menu->take_chosen(); chosen && *chosen < m_items.size()) {
    // The row stays known so that a submenu it opens can hang beside it.
    m_submenu_origin = m_menu->row_bounds(*chosen);
    const auto action = m_items[*chosen].action;
    if (action) m_host.post(*action);
    m_submenu_origin.reset();
  }
}

}  // namespace vemo::app
