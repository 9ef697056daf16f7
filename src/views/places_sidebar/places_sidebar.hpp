#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/ui/widget.hpp"

namespace vemo::views {

// One row of the sidebar.
struct Place {
  std::string label;
  std::filesystem::path path;
  std::uint8_t icon = 6;  // a place icon code
  bool system = false;
  bool operator==(const Place&) const = default;
};

namespace sidebar_report {
struct Navigate { std::filesystem::path path; bool operator==(const Navigate&) const = default; };
struct Reorder { std::size_t from = 0; std::size_t to = 0; bool operator==(const Reorder&) const = default; };
// The place menu of a favourite, opened at `at`: the pointer, or just inside the row for a key.
struct PlaceMenu {
  std::filesystem::path path;
  vemo_ui::Point at;
  bool operator==(const PlaceMenu&) const = default;
};
}  // namespace sidebar_report
using SidebarReport = std::variant<sidebar_report::Navigate, sidebar_report::Reorder, sidebar_report::PlaceMenu>;

// The geometry of the two sections inside the sidebar's bounds: rows from x0 + 12 to x1 − 12,
// 34 high, under a header band of 26 that starts 10 below the section before (or the top).
// Rows and header bands hold text, so with larger text they grow by `scale` (the theme's
// text length scale).
struct SidebarGeometry {
  static constexpr double base_row_height = 34;
  static constexpr double base_header_height = 26;
  vemo_ui::Rect bounds;
  std::size_t favourites = 0;
  std::size_t system = 0;
  double scale = 1;

  double row_height() const { return base_row_height * scale; }
  double header_height() const { return base_header_height * scale; }
  bool has_favourites() const { return favourites > 0; }
  double favourites_header_top() const { return bounds.y + 10; }
  double favourites_rows_top() const { return favourites_header_top() + header_height(); }
  double system_header_top() const {
    return has_favourites() ? favourites_rows_top() + row_height() * static_cast<double>(favourites) + 10
                            : bounds.y + 10;
  }
  double system_rows_top() const { return system_header_top() + header_height(); }
  vemo_ui::Rect favourite_row(std::size_t i) const;
  vemo_ui::Rect system_row(std::size_t i) const;
  std::optional<std::size_t> favourite_at(vemo_ui::Point p) const;
  std::optional<std::size_t> system_at(vemo_ui::Point p) const;
};

// The target row of a favourite dragged from `pressed`: the row its grabbed top is nearest
// to, clamped to the list. `pitch` is the row height.
std::size_t reorder_target(std::size_t pressed, double pointer_y, double grab_offset, double rows_top,
                           std::size_t count, double pitch = SidebarGeometry::base_row_height);

// The places: the user's favourites, then Root and the Trash. Presses on a system place
// navigate at once; a favourite opens on release, or moves when dragged. Reports are read by
// the application after each event.
class PlacesSidebar final : public vemo_ui::Widget {
 public:
  static constexpr double drag_threshold = 4;

  // The places and the current location; hover, cursor and a running drag stay.
  void set_places(std::vector<Place> favourites, std::vector<Place> system, std::filesystem::path location);

  const SidebarGeometry& geometry() const { return m_geometry; }
  std::optional<std::size_t> cursor() const { return m_cursor; }
  std::optional<std::size_t> hover_favourite() const { return m_hover_favourite; }
  bool reordering() const { return m_reorder.has_value(); }
  // The focus ring is drawn only while the focus came from the keyboard or was used by it: a
  // press on a place focuses the sidebar without a ring.
  void show_focus_ring(bool shown);
  bool focus_ring_shown() const { return m_focused && m_ring && m_cursor && *m_cursor < row_count(); }
  std::vector<SidebarReport> take_reports() { return std::exchange(m_reports, {}); }

  vemo_ui::LayoutNode build_layout(vemo_ui::LayoutContext& ctx) override;
  void apply_layout(const vemo_ui::LayoutNode& node) override;
  void draw(vemo_ui::Painter& painter) override;
  vemo_ui::EventResult handle_event(const vemo_ui::Event& event, vemo_ui::EventContext& ctx) override;
  std::string_view type_name() const override { return "PlacesSidebar"; }
  std::string_view key() const override { return "places_sidebar"; }
  bool is_focusable() const override { return true; }
  bool wants_pointer_capture() const override { return m_reorder.has_value(); }
  bool needs_animation_frame() const override { return false; }
  bool perform_action(std::string_view action) override;
  std::optional<vemo_ui::AccessNode> accessibility() const override;

 private:
  sidebar_report::PlaceMenu menu_request(std::size_t favourite) const;
  struct Reorder {
    std::size_t pressed = 0;
    std::size_t target = 0;
    vemo_ui::Point press;
    double grab_offset = 0;
    bool moved = false;
  };
  std::size_t row_count() const { return m_favourites.size() + m_system.size(); }
  const Place& row(std::size_t i) const;
  std::optional<std::size_t> selected_row() const;
  void open_row(std::size_t i);
  void draw_row(vemo_ui::Painter& painter, const Place& place, vemo_ui::Rect r, bool hovered);

  std::vector<Place> m_favourites;
  std::vector<Place> m_system;
  std::filesystem::path m_location;
  SidebarGeometry m_geometry;
  std::optional<std::size_t> m_hover_favourite;
  std::optional<std::size_t> m_hover_system;
  std::optional<std::size_t> m_cursor;
  vemo_ui::Point m_pointer;
  std::optional<Reorder> m_reorder;
  std::vector<SidebarReport> m_reports;
  bool m_ring = false;
};

}  // namespace vemo::views
