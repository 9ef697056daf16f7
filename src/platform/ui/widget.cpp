/*
 * Gives every widget operation a default that walks children_mut, which here returns no children,
 * so a widget that only overrides children_mut becomes a container. Queries are gathered over the
 * children (any-of for flags, the earliest wake-up, the first caret rectangle or invocation), and
 * commands are forwarded to each child. Events and cursor lookups go from the last child to the
 * first, so the topmost child answers first. Redraw state is m_needs_redraw: request_redraw sets
 * it, and mark_drawn clears it for the whole subtree.
 */
#include "platform/ui/widget.hpp"

#include <algorithm>

#include "platform/ui/painter.hpp"

namespace vemo_ui {

void Widget::set_interaction_environment(const InteractionEnvironment& env) {
  for (Widget* child : children_mut()) child->set_interaction_environment(env);
}

void Widget::sync(FrameContext&) {}

// Each child's node is nested under a column node for this widget, so the children are stacked top
// to bottom in the order children_mut returns them.
LayoutNode Widget::build_layout(LayoutContext& ctx) {
  LayoutNode node = LayoutNode::column(this);
  for (Widget* child : children_mut()) node.children.push_back(child->build_layout(ctx));
  return node;
}

Size Widget::measure(Size, LayoutContext&) { return {}; }

// A node with a null widget is a layout-only wrapper, so its children are recursed into here and
// their widgets still get geometry. A node with a widget hands the recursion to that widget's
// apply_layout.
void apply_child_nodes(const LayoutNode& node) {
  for (const LayoutNode& child : node.children) {
    if (child.widget != nullptr) child.widget->apply_layout(child);
    else apply_child_nodes(child);
  }
}

void Widget::apply_layout(const LayoutNode& node) {
  // The comparison comes before the store, so only a widget that moved or was resized asks for a
  // redraw.
  if (m_bounds != node.frame) request_redraw();
  m_bounds = node.frame;
  apply_child_nodes(node);
}

void Widget::draw(Painter& painter) {
  for (Widget* child : children_mut()) painter.draw_child(*child);
}

EventResult Widget::handle_event(const Event& event, EventContext& ctx) {
  // Topmost (last drawn) first.
  auto kids = children_mut();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if ((*it)->handle_event(event, ctx) == EventResult::Handled) return EventResult::Handled;
  return EventResult::Ignored;
}

std::vector<const Widget*> Widget::children() const {
  // Goes through children_mut with a const_cast, so overriding children_mut alone also answers
  // children and for_each_child.
  auto kids = const_cast<Widget*>(this)->children_mut();
  return {kids.begin(), kids.end()};
}

void Widget::for_each_child(const std::function<void(Widget&)>& fn) {
  for (Widget* child : children_mut()) fn(*child);
}

std::vector<Widget*> Widget::children_mut() { return {}; }

CursorShape Widget::cursor_shape(Point position) const {
  auto kids = children();
  // Children are tried from last to first, so where children overlap, the one drawn on top
  // decides. A point outside every child gets the default cursor.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if ((*it)->bounds().contains(position)) return (*it)->cursor_shape(position);
  return CursorShape::Default;
}

void Widget::set_focus(bool focused) {
  if (m_focused != focused) request_redraw();
  m_focused = focused;
}

std::optional<AccessNode> Widget::accessibility() const {
  std::vector<AccessNode> nodes;
  for (const Widget* child : children())
    if (auto n = child->accessibility()) nodes.push_back(std::move(*n));
  // With no accessible children there is no node. With one child and no key of its own, the child
  // stands in for this widget instead of an unnamed group. Otherwise a Group named by the key
  // holds them all; for example, two children under key "toolbar" become Group "toolbar" with two
  // children.
  if (nodes.empty()) return std::nullopt;
  if (nodes.size() == 1 && key().empty()) return std::move(nodes.front());
  return AccessNode(std::string(key()), AccessRole::Group).with_bounds(m_bounds).with_children(std::move(nodes));
}

bool Widget::perform_action(std::string_view) { return false; }

bool Widget::perform_semantic_action(std::string_view node_id, std::string_view action) {
  // A widget with an empty key never matches, so an empty node_id cannot act on an unkeyed widget.
  // The search is depth-first and stops at the first widget that carries the action out.
  if (!key().empty() && key() == node_id) return perform_action(action);
  for (Widget* child : children_mut())
    if (child->perform_semantic_action(node_id, action)) return true;
  return false;
}

bool Widget::wants_pointer_capture() const {
  auto kids = children();
  return std::any_of(kids.begin(), kids.end(), [](const Widget* w) { return w->wants_pointer_capture(); });
}

bool Widget::take_structure_dirty() {
  bool dirty = false;
  // The child's call comes first in the ||, so every child is visited and has its flags cleared
  // even after one has reported true.
  for (Widget* child : children_mut()) dirty = child->take_structure_dirty() || dirty;
  return dirty;
}

void Widget::draw_with_presence(Painter& painter) { draw(painter); }

void Widget::draw_overlay(Painter& painter) {
  for (Widget* child : children_mut()) painter.draw_child_overlay(*child);
}

bool Widget::needs_animation_frame() const {
  auto kids = children();
  return std::any_of(kids.begin(), kids.end(), [](const Widget* w) { return w->needs_animation_frame(); });
}

std::optional<Instant> Widget::next_wake_up() const {
  std::optional<Instant> earliest;
  for (const Widget* child : children())
    if (auto t = child->next_wake_up(); t && (!earliest || *t < *earliest)) earliest = t;
  return earliest;
}

bool Widget::needs_redraw() const {
  if (m_needs_redraw) return true;
  auto kids = children();
  return std::any_of(kids.begin(), kids.end(), [](const Widget* w) { return w->needs_redraw(); });
}

void Widget::collect_damage(std::vector<Rect>& damage) const {
  // A widget needing a redraw contributes its bounds and stops the descent. Only widgets that need
  // no redraw look at their children, so a dirty subtree yields one rectangle.
  if (m_needs_redraw) {
    damage.push_back(m_bounds);
    return;
  }
  for (const Widget* child : children()) child->collect_damage(damage);
}

void Widget::mark_drawn() {
  m_needs_redraw = false;
  for (Widget* child : children_mut()) child->mark_drawn();
}

std::optional<ControlInvocation> Widget::take_control_invocation() {
  // The first child holding an invocation wins. Later children are not asked, so each keeps its
  // invocation for a following call.
  for (Widget* child : children_mut())
    if (auto inv = child->take_control_invocation()) return inv;
  return std::nullopt;
}

std::optional<Rect> Widget::text_input_rect() const {
  for (const Widget* child : children())
    if (auto r = child->text_input_rect()) return r;
  return std::nullopt;
}

void Widget::release_scene_cache() {
  for (Widget* child : children_mut()) child->release_scene_cache();
}

}  // namespace vemo_ui
