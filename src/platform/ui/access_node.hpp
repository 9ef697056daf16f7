#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/geometry.hpp"

namespace vemo_ui {

enum class AccessRole {
  Window, Group, Button, Text, TextInput, List, ListItem, Grid, GridItem, Menu, MenuItem,
  MenuItemCheckbox, Separator, Tab, TabList, Dialog, Navigation, ScrollArea, ProgressIndicator,
  Image, Status, Toolbar, ScrollBar,
};

enum class AccessState : unsigned {
  Focused = 1u << 0, Focusable = 1u << 1, Selected = 1u << 2, Checked = 1u << 3,
  Disabled = 1u << 4, Expanded = 1u << 5, Busy = 1u << 6, Editable = 1u << 7,
  Hovered = 1u << 8,
};

// One node of the accessible tree that a widget returns from `accessibility`. Ids are stable
// strings chosen by the widget ("file_row:3"); assistive technology addresses nodes by id.
struct AccessNode {
  std::string id;
  AccessRole role = AccessRole::Group;
  std::string name;
  std::optional<std::string> value;
  std::string description;
  unsigned states = 0;
  Rect bounds;
  std::vector<std::string> actions;  // "default", "activate", "increment", …
  // For a list with a current item: that item's place counted from 1, and the item count.
  std::optional<std::pair<std::size_t, std::size_t>> position;
  std::vector<AccessNode> children;

  AccessNode() = default;
  AccessNode(std::string id_, AccessRole role_, std::string name_ = {})
      : id(std::move(id_)), role(role_), name(std::move(name_)) {}

  AccessNode&& with_children(std::vector<AccessNode> c) && { children = std::move(c); return std::move(*this); }
  AccessNode&& with_optional_value(std::optional<std::string> v) && { value = std::move(v); return std::move(*this); }
  AccessNode&& with_description(std::string d) && { description = std::move(d); return std::move(*this); }
  AccessNode&& with_bounds(Rect r) && { bounds = r; return std::move(*this); }
  AccessNode&& with_state(AccessState s, bool on = true) && { set_state(s, on); return std::move(*this); }
  AccessNode&& with_action(std::string a) && { actions.push_back(std::move(a)); return std::move(*this); }

  bool has_state(AccessState s) const { return (states & static_cast<unsigned>(s)) != 0; }
  void set_state(AccessState s, bool on) {
    if (on) states |= static_cast<unsigned>(s);
    else states &= ~static_cast<unsigned>(s);
  }
  // Depth-first search by id.
  const AccessNode* find(std::string_view node_id) const {
    if (id == node_id) return this;
    for (const auto& c : children)
      if (const AccessNode* hit = c.find(node_id)) return hit;
    return nullptr;
  }
};

std::string_view role_name(AccessRole role);
std::vector<std::string> state_names(unsigned states);

}  // namespace vemo_ui

#include <nlohmann/json_fwd.hpp>

namespace vemo_ui {

// The tree as automation reads it: nested {id, role, name, value, description, states,
// bounds: {x, y, width, height}, actions, children}; value is null when absent.
nlohmann::json to_json(const AccessNode& node);

}  // namespace vemo_ui
