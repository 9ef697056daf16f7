/*
 * Implements the key predicates and the accessibility name tables declared with the event types.
 * The predicates test an Event variant for a pressed KeyEvent, role_name maps each AccessRole to a
 * snake_case string, and state_names expands a bit set of AccessState flags into names.
 */
#include "platform/ui/event.hpp"

#include "platform/ui/access_node.hpp"

namespace vemo_ui {

bool is_key(const Event& e, std::string_view key, Modifiers mods) {
  const auto* k = std::get_if<KeyEvent>(&e);
  // Released keys never match, and the defaulted Modifiers == compares all four flags, so holding
  // Shift makes is_key(e, "a") false.
  return k != nullptr && k->state == KeyState::Pressed && k->key == key && k->mods == mods;
}

bool is_primary_key(const Event& e, std::string_view key, bool shift) {
  const auto* k = std::get_if<KeyEvent>(&e);
  // Control, Super or both satisfy primary(); Shift must equal the argument exactly and Alt must
  // be up.
  return k != nullptr && k->state == KeyState::Pressed && k->key == key && k->mods.primary() &&
         k->mods.shift == shift && !k->mods.alt;
}

std::string_view role_name(AccessRole role) {
  switch (role) {
    case AccessRole::Window: return "window";
    case AccessRole::Group: return "group";
    case AccessRole::Button: return "button";
    case AccessRole::Text: return "text";
    case AccessRole::TextInput: return "text_input";
    case AccessRole::List: return "list";
    case AccessRole::ListItem: return "list_item";
    case AccessRole::Grid: return "grid";
    case AccessRole::GridItem: return "grid_item";
    case AccessRole::Menu: return "menu";
    case AccessRole::MenuItem: return "menu_item";
    case AccessRole::MenuItemCheckbox: return "menu_item_checkbox";
    case AccessRole::Separator: return "separator";
    case AccessRole::Tab: return "tab";
    case AccessRole::TabList: return "tab_list";
    case AccessRole::Dialog: return "dialog";
    case AccessRole::Navigation: return "navigation";
    case AccessRole::ScrollArea: return "scroll_area";
    case AccessRole::ProgressIndicator: return "progress_indicator";
    case AccessRole::Image: return "image";
    case AccessRole::Status: return "status";
    case AccessRole::Toolbar: return "toolbar";
    case AccessRole::ScrollBar: return "scrollbar";
  }
  // Reached only for a value outside the listed enumerators, which is named as a group.
  return "group";
}

std::vector<std::string> state_names(unsigned states) {
  static constexpr std::pair<AccessState, const char*> kNames[] = {
      {AccessState::Focused, "focused"},   {AccessState::Focusable, "focusable"},
      {AccessState::Selected, "selected"}, {AccessState::Checked, "checked"},
      {AccessState::Disabled, "disabled"}, {AccessState::Expanded, "expanded"},
      {AccessState::Busy, "busy"},         {AccessState::Editable, "editable"},
      {AccessState::Hovered, "hovered"},
  };
  std::vector<std::string> out;
  // Names come out in the table's order, and set bits with no entry are dropped.
  for (auto [s, name] : kNames)
    if ((states & static_cast<unsigned>(s)) != 0) out.emplace_back(name);
  return out;
}

}  // namespace vemo_ui
