#pragma once

// A user at the running program: pointer and keys by the accessible nodes, and the rows of the
// open menu.

#include <algorithm>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "files_process.hpp"

namespace vemo::testing {

// Drives one program: pointer, keys, and what its menus and sheets show.
class User {
 public:
  explicit User(const FilesProcess& files) : m_files(files) {}

  void click(double x, double y, const char* button = "primary") const {
    m_files.request({{"op", "pointer"}, {"event", "press"}, {"x", x}, {"y", y}, {"button", button}});
    m_files.request({{"op", "pointer"}, {"event", "release"}, {"x", x}, {"y", y}, {"button", button}});
  }
  void key(const char* name, json mods = json::array()) const {
    m_files.request({{"op", "key"}, {"key", name}, {"mods", mods}});
  }
  json tree() const { return m_files.request({{"op", "a11y"}})["tree"]; }
  // The centre of an accessible node's bounds.
  std::pair<double, double> centre(const std::string& id) const {
    const auto node = find_node(tree(), id);
    EXPECT_TRUE(node) << id;
    if (!node) return {0, 0};
    const json& b = (*node)["bounds"];
    return {b[0].get<double>() + b[2].get<double>() / 2, b[1].get<double>() + b[3].get<double>() / 2};  // [x, y, w, h]
  }
  // Two clicks in a row (`times` = 2) make a double click.
  void click_node(const std::string& id, const char* button = "primary", int times = 1) const {
    const auto [x, y] = centre(id);
    for (int i = 0; i < times; ++i) click(x, y, button);
  }
  bool has_node(const std::string& id) const { return find_node(tree(), id).has_value(); }
  // Right-click on entry `row`.
  json menu_on_row(std::size_t row) const {
    click_node("file_row:" + std::to_string(row), "secondary");
    return m_files.state()["menu"];
  }
  // Chooses the open menu's row with this label by a click on it.
  void choose(const std::string& label) const {
    const json state = m_files.state();
    const json& rows = state["menu"];
    ASSERT_TRUE(rows.is_array()) << "no menu is open";
    const auto found = std::find(rows.begin(), rows.end(), json(label));
    ASSERT_NE(found, rows.end()) << label << " is not in " << rows;
    click_node("menu_item:" + std::to_string(found - rows.begin()));
  }
  // Chooses the open menu's row with this label by keyboard: Home, then down to it, then
  // Enter; the menu scrolls to rows that do not fit.
  void choose_by_keys(const std::string& label) const {
    const json enabled = m_files.state()["menu_enabled"];
    const auto found = std::find(enabled.begin(), enabled.end(), json(label));
    ASSERT_NE(found, enabled.end()) << label << " is not in " << enabled;
    key("Home");
    for (auto i = found - enabled.begin(); i > 0; --i) key("ArrowDown");
    key("Enter");
  }

 private:
  const FilesProcess& m_files;
};

}  // namespace vemo::testing
