/*
 * Turns a Column's settings into a row or column layout node with one child node per owned widget,
 * and lists the children as raw pointers for traversal.
 */
#include "platform/ui/widget/column.hpp"

namespace vemo_ui::widget::column {

LayoutNode Column::build_layout(LayoutContext& ctx) {
  LayoutNode node = m_axis == Axis::Row ? LayoutNode::row(this) : LayoutNode::column(this);
  node.gap = m_gap;
  node.padding = m_padding;
  node.align = m_align;
  node.justify = m_justify;
  node.width = m_width;
  node.height = m_height;
  // Child nodes keep insertion order, and each child builds its own node, so nested containers
  // recurse here.
  for (auto& child : m_children) node.children.push_back(child->build_layout(ctx));
  return node;
}

std::vector<Widget*> Column::children_mut() {
  std::vector<Widget*> out;
  // The pointers stay owned by m_children and are valid only until the children are cleared.
  out.reserve(m_children.size());
  for (auto& c : m_children) out.push_back(c.get());
  return out;
}

}  // namespace vemo_ui::widget::column
