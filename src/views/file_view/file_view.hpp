#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "model/file_entry.hpp"
#include "platform/thumbnail/thumbnail_service.hpp"
#include "platform/ui/image_store.hpp"
#include "model/sorting.hpp"
#include "platform/ui/selection_model.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/widget.hpp"
#include "views/file_view/file_view_geometry.hpp"

typedef struct _cairo_surface cairo_surface_t;

namespace vemo::views {

// The entry on which a plain primary press began: a drag may start from it.
struct DragCandidate {
  std::filesystem::path path;
  bool is_folder = false;
  vemo_ui::Point press;
  bool operator==(const DragCandidate&) const = default;
};

// What the file view reports; the application carries it out on its own state.
namespace file_view_event {
// A primary press on an entry, after the view's own copy of the selection took it.
struct Clicked {
  std::size_t index = 0;
  bool toggle = false;
  bool range = false;
  bool operator==(const Clicked&) const = default;
};
// A primary press on an entry without any modifier.
struct ItemPressed {
  std::filesystem::path path;
  vemo_ui::Point position;
  bool is_folder = false;
  bool operator==(const ItemPressed&) const = default;
};
// The pointer moved more than 6 from where a plain press began.
struct DragStarted {
  DragCandidate candidate;
  vemo_ui::Point position;
  bool operator==(const DragStarted&) const = default;
};
// A secondary press, on an entry or on empty space.
struct ContextRequested {
  std::optional<std::size_t> index;
  bool operator==(const ContextRequested&) const = default;
};
// An arrow key in the grid.
struct CursorMoved {
  std::size_t index = 0;
  bool extend = false;
  bool operator==(const CursorMoved&) const = default;
};
// A primary press on a column header of the list.
struct SortColumnClicked {
  model::SortKey key = model::SortKey::Name;
  bool operator==(const SortColumnClicked&) const = default;
};
// A primary press on empty space was followed by a move of more than 4: a rubber band
// begins, over the selection as it is now.
struct BandStarted {
  bool operator==(const BandStarted&) const = default;
};
// The band now touches `block`; `cursor` is the touched entry at the pointer's corner of the
// band, none when it touches nothing.
struct BandChanged {
  ItemBlock block;
  BandMode mode = BandMode::Replace;
  std::optional<std::size_t> cursor;
  bool operator==(const BandChanged&) const = default;
};
// The band was let go, or cancelled with Escape (the selection goes back to what it was).
struct BandEnded {
  bool cancelled = false;
  bool operator==(const BandEnded&) const = default;
};
}  // namespace file_view_event

using FileViewEvent = std::variant<file_view_event::Clicked, file_view_event::ItemPressed,
                                   file_view_event::DragStarted, file_view_event::ContextRequested,
                                   file_view_event::CursorMoved, file_view_event::SortColumnClicked,
                                   file_view_event::BandStarted, file_view_event::BandChanged,
                                   file_view_event::BandEnded>;

// The selection a rubber band makes from `base`, the selection when it began: the band's
// entries replace it, are added after it, or flip (Toggle keeps the base's order without the
// flipped ones, then the band's new ones in order). The cursor and anchor go to `cursor`; with
// none, Replace has none and the others keep the base's. Costs the size of the band and of the
// base, never of the whole folder.
vemo_ui::SelectionModel band_selection(const vemo_ui::SelectionModel& base, const ItemBlock& block, BandMode mode,
                                       std::optional<std::size_t> cursor);

// A folder drawn on screen, where dropped items may go.
struct DropTarget {
  std::filesystem::path folder;
  vemo_ui::Rect rect;
};

// The cells the view shares with the application, which keeps them across rebuilds.
struct FileViewCells {
  std::shared_ptr<std::vector<FileViewEvent>> events = std::make_shared<std::vector<FileViewEvent>>();
  std::shared_ptr<std::vector<DropTarget>> drop_targets = std::make_shared<std::vector<DropTarget>>();
  std::shared_ptr<std::optional<vemo_ui::Rect>> rename_rect = std::make_shared<std::optional<vemo_ui::Rect>>();
};

// Decoded thumbnails by key, kept by the application across rebuilds of the view.
using ImageCache = std::unordered_map<std::string, vemo_ui::image_store::Image>;

// What the application builds the view from at each layout pass. `entries` stays owned by the
// application and must outlive the pass.
struct FileViewState {
  const std::vector<model::FileEntry>* entries = nullptr;
  vemo_ui::SelectionModel selection;
  std::optional<std::size_t> renaming;
  double zoom = 1;  // clamped to 0.5 … 3
  FileLayout layout = FileLayout::List;
  model::SortKey sort_key = model::SortKey::Name;
  bool descending = false;
  bool focused = true;
  // Thumbnails: without a service every file shows its type. Inside the workspace roots a
  // file is read only when its content is on this device, and its thumbnail stays in the
  // service's own cache; outside them the desktop's shared cache is used too.
  std::shared_ptr<thumbnail::ThumbnailService> thumbnails;
  std::shared_ptr<ImageCache> images;
  const std::vector<std::filesystem::path>* roots = nullptr;
};

// The entries of the current folder as a list under a column header or as a grid of tiles.
// Only entries in the visible range are drawn and offered as drop targets; presses change the
// view's copy of the selection so that the next draw shows them at once, and are reported as
// `FileViewEvent`s for the application to apply to its own selection.
//
// Pointer and key table:
//   move                       | hover := hit; a drag candidate further than 6 away → DragStarted
//   primary press, list header | SortColumnClicked(column under the pointer); consumed
//   primary press on entry i   | apply_click(i, toggle = Ctrl/Super, range = Shift) → Clicked;
//                              |   no modifier: drag candidate := i → ItemPressed; consumed
//   primary press elsewhere    | band candidate at the press (also below the entries, inside
//     (empty space)            |   the visible rectangle); nothing else; not consumed
//   move, band candidate       | beyond 4 from the press: BandStarted; then, while the band is
//                              |   held, BandChanged whenever the touched entries change; the
//                              |   view's selection follows at once; consumed
//   primary release            | drag candidate := none; a held band → BandEnded; consumed
//   Escape, band held          | cancel_band (the window routes it here before its own keys)
//   secondary press            | unselected entry i: select_only(i); ContextRequested(i or none)
//   arrow key (grid, focused)  | CursorMoved(new cursor, extend = Shift); consumed
class FileView final : public vemo_ui::Widget {
 public:
  explicit FileView(FileViewCells cells) : m_cells(std::move(cells)) {}

  // Takes the application's state for this pass.
  void configure(FileViewState state);
  // The part of the bounds the scroll area shows (window coordinates), or none for all.
  void set_visible_rect(std::optional<vemo_ui::Rect> visible) { m_visible = visible; }

  const FileViewGeometry& geometry() const { return m_geometry; }
  bool focused() const { return m_state.focused; }
  // The entry under `p` whose name was cut short with "…" when it was last drawn (its whole
  // name is then shown in a tip); none elsewhere.
  std::optional<std::size_t> cut_name_at(vemo_ui::Point p) const;
  const vemo_ui::SelectionModel& selection() const { return m_state.selection; }
  std::optional<std::size_t> hover() const { return m_hover; }
  const std::optional<DragCandidate>& drag_candidate() const { return m_drag_candidate; }

  // Rubber band. The band is kept in content coordinates (from the view's top-left corner), so
  // it stays on the same entries while the view scrolls under the pointer.
  bool banding() const { return m_band && m_band->active; }
  // The band as drawn (window coordinates); none unless one is held.
  std::optional<vemo_ui::Rect> band_rect() const;
  // How fast the view should scroll for the band, in units per second: negative upwards while
  // the pointer is held within 24 of the top of the visible rectangle (below the pinned header)
  // or above it, positive near or below its bottom, 0 otherwise. Faster the further out.
  double band_autoscroll() const;
  // The scroll area moved the content by `dy` under a held band: its pointer end follows.
  void scroll_band(double dy);
  // Escape: the band ends and the selection goes back to what it was at the press.
  void cancel_band();
  bool wants_pointer_capture() const override { return m_band.has_value(); }

  vemo_ui::LayoutNode build_layout(vemo_ui::LayoutContext& ctx) override;
  vemo_ui::Size measure(vemo_ui::Size available, vemo_ui::LayoutContext& ctx) override;
  void apply_layout(const vemo_ui::LayoutNode& node) override;
  void draw(vemo_ui::Painter& painter) override;
  vemo_ui::EventResult handle_event(const vemo_ui::Event& event, vemo_ui::EventContext& ctx) override;
  std::string_view type_name() const override { return "FileView"; }
  std::string_view key() const override { return "file_view"; }
  bool is_focusable() const override { return true; }
  std::optional<vemo_ui::AccessNode> accessibility() const override;

 private:
  const std::vector<model::FileEntry>& entries() const;
  void relayout(vemo_ui::Rect bounds);
  void draw_row(vemo_ui::Painter& painter, std::size_t index);
  void draw_tile(vemo_ui::Painter& painter, std::size_t index);
  void draw_header(vemo_ui::Painter& painter);
  void draw_focus_ring(vemo_ui::Painter& painter);
  // The entry's thumbnail when it is ready; asks the service for it otherwise.
  std::optional<vemo_ui::image_store::Image> thumbnail_for(const model::FileEntry& entry);
  // The type picture of a file without a thumbnail, drawn once per look and kept.
  void paint_fallback_tile(vemo_ui::Painter& painter, const model::FileEntry& entry, vemo_ui::Rect square,
                           bool selected);
  void emit(FileViewEvent event) { m_cells.events->push_back(std::move(event)); }
  // The selection as one flag per entry: a lookup per drawn row instead of a search of the
  // whole selection, which may hold every entry of a large folder.
  void index_selection();
  bool is_selected(std::size_t index) const { return index < m_selected.size() && m_selected[index]; }
  vemo_ui::Point content_point(vemo_ui::Point window) const { return {window.x - m_bounds.x, window.y - m_bounds.y}; }
  // Works out what the held band touches and reports it when that changed.
  void update_band();
  void end_band(bool cancelled);
  void draw_band(vemo_ui::Painter& painter);

  struct Band {
    vemo_ui::Point anchor;   // content coordinates
    vemo_ui::Point pointer;  // content coordinates
    BandMode mode = BandMode::Replace;
    bool active = false;  // past the threshold
    vemo_ui::SelectionModel base;
    std::optional<ItemBlock> reported;
  };

  FileViewCells m_cells;
  FileViewState m_state;
  double m_text_scale = 1;
  double text_length_scale() const { return std::max(m_text_scale, 1.0); }
  std::optional<vemo_ui::Rect> m_visible;
  FileViewGeometry m_geometry{FileLayout::List, {}, 1, 1, 0};
  std::vector<std::size_t> m_cut_names;  // drawn with their names cut, in the last frame
  std::optional<std::size_t> m_hover;
  std::optional<DragCandidate> m_drag_candidate;
  std::optional<Band> m_band;
  vemo_ui::Point m_pointer;
  std::vector<bool> m_selected;
  struct SurfaceRelease {
    void operator()(cairo_surface_t* s) const;
  };
  std::unordered_map<std::string, std::unique_ptr<cairo_surface_t, SurfaceRelease>> m_tiles;
};

// The text as it fits `max_width` at `style`: whole when it fits, else cut to the longest
// prefix of whole characters that fits with "…" after it, else "…"; empty when there is no
// room at all.
std::string fit_text(vemo_ui::TextRenderer& text, std::string_view value, const vemo_ui::TextStyle& style,
                     double max_width);

// The same fitting, kept as the part of the text that shows: its first `bytes`, then "…"
// when `ellipsis`. For text that runs left to right the cut is found on the whole text's own
// shaping (where each character starts), so a cut name costs one shaping instead of one for
// every length tried; other text is shaped cut by cut.
struct FittedText {
  std::size_t bytes = 0;
  bool ellipsis = false;
  double prefix_width = 0;  // where the ellipsis begins
  double width = 0;         // the whole fitted width
  bool shaped = false;      // the cut was measured as a text of its own, and is drawn as one
};
FittedText fit(vemo_ui::TextRenderer& text, std::string_view value, const vemo_ui::TextStyle& style,
               double max_width);

// The name as the view shows it: with "  ⚠" after it while the entry has an open conflict.
std::string display_name(const model::FileEntry& entry);

// What assistive technology is told of an entry besides its name: folder or file with its
// size, then what the collaboration service reports (where its content is, whether it is kept
// offline, how it is replicated, with how many it is shared, an open conflict), joined by ". ".
std::string entry_description(const model::FileEntry& entry);

}  // namespace vemo::views
