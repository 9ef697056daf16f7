#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/ui/text_renderer.hpp"
#include "platform/ui/theme.hpp"
#include "platform/ui/widget.hpp"
#include "platform/ui/widgets.hpp"

namespace vemo::views {

// One breadcrumb: a folder and its label.
struct Crumb {
  std::string label;
  std::filesystem::path path;
  bool operator==(const Crumb&) const = default;
};

enum class AnchorKind { WorkspaceRoot, FileSystemRoot, Folder };

struct Crumbs {
  AnchorKind anchor = AnchorKind::FileSystemRoot;
  std::vector<Crumb> crumbs;  // the anchor first, the current folder last
};

// The crumbs of a folder: from the workspace root that holds it (labelled with the root's
// name), else from the home folder ("Home"), else from "/".
Crumbs build_crumbs(const std::filesystem::path& path, const std::optional<std::filesystem::path>& home,
                    const std::vector<std::filesystem::path>& roots);

// One laid-out item of the bar: a crumb, or the "…" that stands for dropped crumbs.
struct CrumbItem {
  std::optional<std::size_t> crumb;  // none for "…"
  double x = 0;
  double width = 0;
  bool current = false;
  bool separator_before = false;
  bool operator==(const CrumbItem&) const = default;
};

// Places crumbs of the given label widths from `start` with separators of `separator` width
// (`margin` on each side: 6 for text of the default size, more for larger text): when they
// would end beyond `end` and at least two follow the first, the first stays, then "…"
// (`ellipsis` wide), then as many crumbs from the end as fit (always the last), in path order.
std::vector<CrumbItem> place_crumbs(const std::vector<double>& widths, double separator, double ellipsis,
                                    double start, double end, double margin = 6);

// What the bar asks the application to do.
namespace path_bar_report {
struct Navigate { std::filesystem::path path; bool operator==(const Navigate&) const = default; };
struct Open { std::filesystem::path path; bool operator==(const Open&) const = default; };
}  // namespace path_bar_report
using PathBarReport = std::variant<path_bar_report::Navigate, path_bar_report::Open>;

// Completions for a typed text, supplied by the application (the bar reads no folders).
using CompletionSource = std::function<std::vector<vemo_ui::Completion>(std::string_view typed)>;

// The location field: breadcrumbs at rest, a text field with completion while editing.
//
//   pointer move             | hover := the clickable crumb (not the current one) within 3
//   primary press on a crumb | Navigate(its path)
//   primary press elsewhere  | start editing (after the event pass)
//   Left/Right/Home/End      | move the crumb cursor (focused; starts at the last crumb)
//   Enter                    | current crumb: start editing; another: Navigate
//   while editing            | keys go to the field; submit → Open(resolved), cancel → back
class PathBar final : public vemo_ui::Widget {
 public:
  PathBar();

  // The folder shown, the home folder and the workspace roots; crumbs follow. A folder that is
  // a place of its own (the Trash) is one crumb with the place's name, its inner folders
  // hidden.
  void set_location(const std::filesystem::path& path, const std::optional<std::filesystem::path>& home,
                    const std::vector<std::filesystem::path>& roots,
                    const std::optional<std::string>& place_label = std::nullopt);
  void set_completion_source(CompletionSource source) { m_completions = std::move(source); }

  void begin_edit();
  void end_edit();
  bool editing() const { return m_editing; }
  const std::vector<Crumb>& crumbs() const { return m_crumbs.crumbs; }
  const std::vector<CrumbItem>& items() const { return m_items; }
  std::optional<std::size_t> hover() const { return m_hover; }
  std::optional<std::size_t> cursor() const { return m_cursor; }
  vemo_ui::Autocomplete& input() { return m_input; }
  // The crumbs' text and the bar's height under the theme of the last layout: the body text
  // size, and 32 for text of the default size, growing with larger text.
  vemo_ui::TextStyle crumb_style() const { return vemo_ui::TextStyle{m_text_size}; }
  static double height_for(const vemo_ui::Theme& theme);
  std::vector<PathBarReport> take_reports() { return std::exchange(m_reports, {}); }

  vemo_ui::LayoutNode build_layout(vemo_ui::LayoutContext& ctx) override;
  void apply_layout(const vemo_ui::LayoutNode& node) override;
  void draw(vemo_ui::Painter& painter) override;
  void draw_overlay(vemo_ui::Painter& painter) override;
  vemo_ui::EventResult handle_event(const vemo_ui::Event& event, vemo_ui::EventContext& ctx) override;
  std::vector<vemo_ui::Widget*> children_mut() override;
  std::string_view type_name() const override { return "PathBar"; }
  std::string_view key() const override { return "path_bar"; }
  bool is_focusable() const override { return true; }
  std::optional<vemo_ui::AccessNode> accessibility() const override;

 private:
  void relayout(vemo_ui::TextRenderer& text);
  void refresh_completions();
  vemo_ui::EventResult handle_crumb_event(const vemo_ui::Event& event);

  std::filesystem::path m_path;
  std::optional<std::filesystem::path> m_home;
  std::vector<std::filesystem::path> m_roots;
  std::optional<std::string> m_place_label;
  Crumbs m_crumbs;
  std::vector<CrumbItem> m_items;
  double m_text_size = 13;
  double m_length_scale = 1;
  std::optional<std::size_t> m_hover;  // index into m_items
  std::optional<std::size_t> m_cursor;  // index into the crumbs
  bool m_edit_requested = false;
  bool m_editing = false;
  vemo_ui::Autocomplete m_input;
  CompletionSource m_completions;
  std::vector<PathBarReport> m_reports;
};

}  // namespace vemo::views
