#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "app_host/feature_host.hpp"
#include "views/file_view/file_view.hpp"

namespace vemo_ui { class Painter; }

namespace vemo::app {

// Where things can be dropped, as the window is laid out when the drag asks.
struct DropZones {
  vemo_ui::Rect content;                                  // the file view's area
  bool content_covered = false;                           // the places are laid over it
  const std::vector<views::DropTarget>* folders = nullptr;  // the visible folders of the view
  vemo_ui::Rect up;                                       // the Up button
  std::optional<vemo_ui::Rect> places;                    // the places, while they are on screen
};

// Dragging entries inside the window (onto a folder or Up to move them, onto the places to
// make a folder a favourite), handing a drag to other applications, taking files other
// applications drop, and the rubber band that selects what it touches.
class DragFeature final : public Feature {
 public:
  // A drag of entries inside the window: what is dragged, the entry it began on, and the
  // folder under the pointer that would take them.
  struct Drag {
    std::vector<std::filesystem::path> items;
    std::filesystem::path origin;
    bool origin_is_folder = false;
    std::optional<std::filesystem::path> hover;
  };

  explicit DragFeature(FeatureHost& host) : m_host(host) {}

  bool apply(const msg::PressItem& m);
  bool apply(const msg::StartDrag& m);
  bool apply(const msg::BeginBand&);
  bool apply(const msg::SelectBand& m);
  bool apply(const msg::EndBand& m);

  // A plain press on an entry: a drag begun from it carries the selection as it was before.
  void remember_selection();
  // The press a drag could begin from is over (the button is up, or a sheet opened).
  void forget_candidate() { m_candidate.reset(); }

  const std::optional<Drag>& drag() const { return m_drag; }
  const std::optional<views::DragCandidate>& candidate() const { return m_candidate; }
  const std::vector<std::filesystem::path>& drag_selection() const { return m_selection; }
  const std::optional<std::filesystem::path>& outside_hover() const { return m_outside_hover; }

  // While entries are dragged the pointer is the drag's: a move finds the folder under it, the
  // primary release drops them (what that asks is posted). Nothing when no drag runs or the
  // event is not the pointer's; else whether the event ended the drag.
  std::optional<bool> route_pointer(const vemo_ui::Event& event, const DropZones& zones);
  // Another application's drag is over the window at `at` (none: it left); `refused` where
  // nothing may be dropped. True when the folder it would go to changed.
  bool outside_drag_over(std::optional<vemo_ui::Point> at, const DropZones& zones, bool refused);
  // Files another application dropped at `at`: copied (moved with `move`) into the folder under
  // it, else the one shown.
  void files_dropped(std::vector<std::filesystem::path> paths, vemo_ui::Point at, bool move, const DropZones& zones);

  // The highlight of the folder that would take the drop and, for a drag of entries, the chip
  // beside `pointer` naming what is dragged.
  void draw(vemo_ui::Painter& painter, const DropZones& zones, std::optional<vemo_ui::Point> pointer) const;

  // The distance a held rubber band scrolls the content now, at `speed` units a second (zero
  // when it does not); the first frame only starts the clock, and a late frame moves at most
  // a twentieth of a second's worth.
  double band_scroll_step(double speed, vemo_ui::Instant now);

 private:
  // The folder that takes dragged entries at `p`: a visible folder that is not dragged itself,
  // or over Up the parent of the location; none elsewhere.
  std::optional<std::filesystem::path> drop_target_at(vemo_ui::Point p, const DropZones& zones) const;
  // The visible folder of the view at `p` that takes files dropped from other applications.
  static std::optional<std::filesystem::path> folder_at(vemo_ui::Point p, const DropZones& zones);
  void drop(vemo_ui::Point p, const DropZones& zones);
  void draw_highlight(vemo_ui::Painter& painter, const DropZones& zones, const std::filesystem::path& folder) const;

  FeatureHost& m_host;
  std::vector<std::filesystem::path> m_selection;  // as it was when the last plain press began
  std::optional<views::DragCandidate> m_candidate;
  std::optional<Drag> m_drag;
  std::optional<std::filesystem::path> m_outside_hover;  // where another application's drag would drop
  // The selection as it was when a rubber band began; the band's selection is made from it.
  std::optional<vemo_ui::SelectionModel> m_band_base;
  std::optional<vemo_ui::Instant> m_band_scrolled_at;
};

}  // namespace vemo::app
