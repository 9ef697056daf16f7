/*
 * Declares a container widget that owns its children through unique_ptr and lays them along one
 * axis, a column unless built with row(). The builder setters return the container for chaining,
 * push returns a reference to the stored child, and build_layout copies every setting into the
 * layout node. Width and height default to flex lengths, alignment to stretch and justification to
 * start.
 */
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/widget.hpp"

namespace vemo_ui::widget::column {

// Children stacked along one axis, each sized by its own box; a column by default.
class Column final : public Widget {
 public:
  explicit Column(Axis axis = Axis::Column) : m_axis(axis) {}
  static Column row() { return Column(Axis::Row); }

  // Adds a child at the end; returns it for configuration.
  template <typename W>
  W& push(std::unique_ptr<W> child) {
    // The reference is taken before the move empties the pointer. It stays valid when the vector
    // grows, because only the owning pointers move, but not after clear.
    W& ref = *child;
    m_children.push_back(std::move(child));
    return ref;
  }
  Column& with_gap(double gap) { m_gap = gap; return *this; }
  Column& with_padding(Insets padding) { m_padding = padding; return *this; }
  Column& with_align(Align align) { m_align = align; return *this; }
  Column& with_justify(Justify justify) { m_justify = justify; return *this; }
  Column& with_size(Length width, Length height) { m_width = width; m_height = height; return *this; }
  // Destroys every child, so references returned by push dangle afterwards.
  void clear() { m_children.clear(); }
  std::size_t size() const { return m_children.size(); }

  LayoutNode build_layout(LayoutContext& ctx) override;
  std::vector<Widget*> children_mut() override;
  std::string_view type_name() const override { return m_axis == Axis::Row ? "Row" : "Column"; }

 private:
  Axis m_axis;
  std::vector<std::unique_ptr<Widget>> m_children;
  double m_gap = 0;
  Insets m_padding;
  Align m_align = Align::Stretch;
  Justify m_justify = Justify::Start;
  Length m_width = Length::flex();
  Length m_height = Length::flex();
};

}  // namespace vemo_ui::widget::column
