#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/widget.hpp"
#include "platform/ui/widgets.hpp"
#include "views/path_bar/path_bar.hpp"

namespace vemo::views {

// What the toolbar shows, set by the application before every layout pass.
struct ToolbarState {
  std::filesystem::path path;
  std::optional<std::filesystem::path> home;
  std::vector<std::filesystem::path> roots;
  bool can_back = false;
  bool can_forward = false;
  bool has_parent = false;
  bool grid = false;
  bool in_archive = false;
  // The name of the place the location is (the Trash), shown as its only crumb.
  std::optional<std::string> place_label;
};

// The bar across the top: Back, Forward and Up; the path bar; the view-mode toggle, Sort by
// (grid only), View options, or Extract inside an archive. Its height and the width below
// which it is compact grow with text larger than the default. Below 760 wide it is compact:
// no Forward, no view-mode toggle, no Sort by, and Extract without its text. The controls
// report through control invocations ("files.back", "files.view-mode", …).
class FileToolbar final : public vemo_ui::Widget {
 public:
  static constexpr double compact_below = 760;
  static constexpr double height = 48;

  FileToolbar();

  void set_state(const ToolbarState& state);
  bool compact() const { return m_compact; }
  // How many times a change of the compact mode asked for the children to be built again.
  int rebuilds() const { return m_rebuilds; }
  PathBar& path_bar() { return *m_path_bar; }
  // The Up button, where dragged entries may be dropped into the parent folder.
  vemo_ui::Rect up_rect() const { return m_up->bounds(); }
  // Where the sort and view menus hang from. In the compact toolbar the sort menu, reached
  // through the view menu, hangs from the View options button.
  vemo_ui::Rect sort_menu_anchor() const {
    return m_compact || !m_state.grid ? m_view_options->bounds() : m_sort->bounds();
  }
  // Inside an archive the Extract button stands where View options was.
  vemo_ui::Rect view_menu_anchor() const { return (m_state.in_archive ? m_extract : m_view_options)->bounds(); }

  vemo_ui::LayoutNode build_layout(vemo_ui::LayoutContext& ctx) override;
  void apply_layout(const vemo_ui::LayoutNode& node) override;
  void draw(vemo_ui::Painter& painter) override;
  std::vector<vemo_ui::Widget*> children_mut() override;
  bool take_structure_dirty() override;
  std::string_view type_name() const override { return "FileToolbar"; }
  std::string_view key() const override { return "toolbar"; }
  std::optional<vemo_ui::AccessNode> accessibility() const override;

 private:
  std::vector<vemo_ui::Widget*> left() const;
  std::vector<vemo_ui::Widget*> right() const;

  ToolbarState m_state;
  bool m_compact = false;
  double m_length_scale = 1;  // the theme's text length scale at the last layout
  bool m_structure_dirty = false;
  int m_rebuilds = 0;
  std::unique_ptr<vemo_ui::Button> m_back;
  std::unique_ptr<vemo_ui::Button> m_forward;
  std::unique_ptr<vemo_ui::Button> m_up;
  std::unique_ptr<PathBar> m_path_bar;
  std::unique_ptr<vemo_ui::ToggleGroup> m_view_mode;
  std::unique_ptr<vemo_ui::Button> m_sort;
  std::unique_ptr<vemo_ui::Button> m_view_options;
  std::unique_ptr<vemo_ui::Button> m_extract;
  bool m_extract_compact = false;
};

}  // namespace vemo::views
