#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/ui/widget.hpp"
#include "views/common/card_pointer.hpp"
#include "views/history/history_panel_geometry.hpp"

namespace vemo::views {

// One version in the timeline, as its owner words it.
struct HistoryTimelineRow {
  std::string id;       // the version's id
  std::string initial;  // the avatar's letter
  std::string first;    // what the version did (", Current version" for a current one)
  std::string second;   // who, and when
  std::string spoken;   // the row for assistive technology
  bool current = false;
  bool operator==(const HistoryTimelineRow&) const = default;
};

// What the version history panel shows. Texts are localised already.
struct HistoryPanelContent {
  std::string title;
  std::string summary;
  std::vector<HistoryTimelineRow> rows;
  std::size_t selected = 0;
  bool compare = false;
  std::string heading;
  std::vector<std::string> lines;  // the selected version's details
  std::vector<std::string> diff;   // compare mode: the diff lines, or the one line saying why none
  std::string show_activity;       // the three button labels
  std::string compare_label;
  std::string restore_label;
  bool operator==(const HistoryPanelContent&) const = default;

  bool restorable() const { return selected < rows.size() && !rows[selected].current; }
};

namespace history_report {
struct Select {
  std::size_t index;
  bool operator==(const Select&) const = default;
};
struct ToggleCompare {
  bool operator==(const ToggleCompare&) const = default;
};
struct Restore {
  bool operator==(const Restore&) const = default;
};
struct ShowActivity {
  bool operator==(const ShowActivity&) const = default;
};
struct Closed {
  bool operator==(const Closed&) const = default;
};
}  // namespace history_report
using HistoryReport = std::variant<history_report::Select, history_report::ToggleCompare, history_report::Restore,
                                   history_report::ShowActivity, history_report::Closed>;

// The version history panel: a modal card over the window, like a sheet, with the timeline of
// versions, the selected version's details (or its comparison with the current version) and
// three buttons. While open it takes every pointer, wheel, key and text event.
//
// Pointer, on a primary release that ends a press begun in the same zone: a timeline row
// selects it; the buttons do what they say (Restore only for a version that is not current);
// outside the card or the close zone closes the panel. Keys: Escape closes; Down and Up move
// the selection; Tab and Shift+Tab move the focus between the buttons and the close control;
// Enter or Space presses the focused one. Reports say what the user asked for; the owner
// changes the content.
class HistoryPanelView final : public vemo_ui::Widget {
 public:
  enum class Control { ShowActivity, Compare, Restore, Close };

  void open(HistoryPanelContent content);
  void update_content(HistoryPanelContent content);
  void close();
  bool is_open() const { return m_content.has_value(); }
  const std::optional<HistoryPanelContent>& content() const { return m_content; }
  std::optional<Control> focused_control() const;
  std::optional<HistoryPanelGeometry> geometry() const;
  std::vector<HistoryReport> take_reports() { return std::exchange(m_reports, {}); }
  // What assistive technology invokes: a version's node, or one of the buttons by its id.
  bool perform(std::string_view node_id);

  vemo_ui::LayoutNode build_layout(vemo_ui::LayoutContext& ctx) override;
  void draw(vemo_ui::Painter&) override {}
  void draw_overlay(vemo_ui::Painter& painter) override;
  vemo_ui::EventResult handle_event(const vemo_ui::Event& event, vemo_ui::EventContext& ctx) override;
  std::string_view type_name() const override { return "HistoryPanelView"; }
  std::string_view key() const override { return "files.history"; }
  vemo_ui::CursorShape cursor_shape(vemo_ui::Point position) const override;
  bool wants_pointer_capture() const override { return is_open(); }
  void collect_damage(std::vector<vemo_ui::Rect>& damage) const override;
  std::optional<vemo_ui::AccessNode> accessibility() const override;
  bool perform_semantic_action(std::string_view node_id, std::string_view action) override;

 private:
  enum class Zone { Row, ShowActivity, Compare, Restore, Close, Card, Outside };
  struct Hit {
    Zone zone = Zone::Outside;
    std::size_t row = 0;
    bool operator==(const Hit&) const = default;
  };
  Hit hit_at(vemo_ui::Point p) const;
  HistoryPanelGeometry layout() const;
  void press(Control control);
  void select(std::size_t index);
  void dismiss();

  std::optional<HistoryPanelContent> m_content;
  vemo_ui::Size m_window;
  double m_scale = 1;
  Control m_focus = Control::Close;
  CardPointer<Hit> m_pointer;
  std::vector<HistoryReport> m_reports;
};

}  // namespace vemo::views
