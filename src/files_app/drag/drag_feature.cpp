// Drag and drop and the rubber band: entries dragged inside the window or handed to other
// applications, files other applications drop, and the band's selection.

#include "files_app/drag/drag_feature.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "i18n/catalog.hpp"
#include "platform/text/lossy_utf8.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/services.hpp"
#include "platform/ui/theme.hpp"

namespace vemo::app {

namespace fs = std::filesystem;

namespace {

// The parent of `location`, where there is one.
std::optional<fs::path> parent_of(const fs::path& location) {
  // None when there is no parent component and at the root, whose parent_path is itself ("/" gives
  // "/"), so Up over the root takes no drop.
  if (!location.has_parent_path() || location.parent_path() == location) return std::nullopt;
  return location.parent_path();
}

}  // namespace

// Refills the remembered paths from the host's selected indices; an index at or past the end of
// the current entries is skipped rather than read.
void DragFeature::remember_selection() {
  m_selection.clear();
  const auto& entries = m_host.entries();
  for (std::size_t i : m_host.selection().selected())
    if (i < entries.size()) m_selection.push_back(entries[i].path.fs());
}

// Only records where a drag could begin; returning false leaves the view unmarked, since nothing
// on screen has changed yet.
bool DragFeature::apply(const msg::PressItem& m) {
  m_candidate = views::DragCandidate{m.path, m.is_folder, m.position};
  return false;
}

bool DragFeature::apply(const msg::StartDrag& m) {
  if (m_drag) return false;
  m_candidate.reset();
  // A drag from one entry of several selected carries them all.
  std::vector<fs::path> items = std::exchange(m_selection, {});
  // The remembered selection is taken and left empty: dragging b while {a, b} was selected carries
  // both, dragging c carries only c.
  if (std::find(items.begin(), items.end(), m.path) == items.end()) items = {m.path};
  spdlog::debug("drag begins");
  // When the platform starts its own file drag, the items travel with it and no in-window Drag is
  // kept, so route_pointer and drop stay idle.
  if (vemo_ui::dnd::start_file_drag(items)) {
    spdlog::debug("carrying the drag out of this app as a client drag");
    return false;
  }
  m_drag = Drag{std::move(items), m.path, m.is_folder, std::nullopt};
  return true;
}

std::optional<fs::path> DragFeature::drop_target_at(vemo_ui::Point p, const DropZones& zones) const {
  if (!m_drag) return std::nullopt;
  const auto dragged = [&](const fs::path& path) {
    return std::find(m_drag->items.begin(), m_drag->items.end(), path) != m_drag->items.end();
  };
  // Folders of the view count only where the view shows them.
  if (zones.content.contains(p) && !zones.content_covered && zones.folders)
    for (const auto& target : *zones.folders)
      if (target.rect.contains(p) && !dragged(target.folder)) return target.folder;
  // Up offers the location's parent, which parent_of gives as none at the root.
  if (zones.up.contains(p)) return parent_of(m_host.location());
  return std::nullopt;
}

std::optional<fs::path> DragFeature::folder_at(vemo_ui::Point p, const DropZones& zones) {
  if (!zones.content.contains(p) || zones.content_covered || !zones.folders) return std::nullopt;
  for (const auto& target : *zones.folders)
    if (target.rect.contains(p)) return target.folder;
  return std::nullopt;
}

std::optional<bool> DragFeature::route_pointer(const vemo_ui::Event& event, const DropZones& zones) {
  if (!m_drag) return std::nullopt;
  const auto* p = std::get_if<vemo_ui::PointerEvent>(&event);
  if (p == nullptr) return std::nullopt;  // the wheel still scrolls, keys still work
  if (p->action == vemo_ui::PointerAction::Move) {
    m_drag->hover = drop_target_at(p->position, zones);
  } else if (p->action == vemo_ui::PointerAction::Release && p->button == vemo_ui::PointerButton::Primary) {
    drop(p->position, zones);
    return true;
  }
  // Other presses and releases do nothing while entries are dragged.
  return false;
}

void DragFeature::drop(vemo_ui::Point p, const DropZones& zones) {
  // Found before m_drag is reset, because drop_target_at gives none once no drag runs.
  const auto target = drop_target_at(p, zones);
  const bool over_places = zones.places && zones.places->contains(p);
  const Drag drag = std::move(*m_drag);
  m_drag.reset();
  // A folder target moves all items; otherwise, over the places, one dragged folder becomes a
  // favourite; a drop anywhere else asks nothing.
  if (target) m_host.post(msg::MoveToFolder{drag.items, *target});
  else if (over_places && drag.items.size() == 1 && drag.origin_is_folder && !drag.origin.empty())
    m_host.post(msg::AddFavorite{drag.origin});
}

bool DragFeature::outside_drag_over(std::optional<vemo_ui::Point> at, const DropZones& zones, bool refused) {
  // Where the drop would go: a folder under the pointer; nothing where drops are refused.
  std::optional<fs::path> hover;
  if (at && !refused) hover = folder_at(*at, zones);
  // An unchanged folder returns false, so a drag moving within one folder asks no redraw on each
  // move.
  if (hover == m_outside_hover) return false;
  m_outside_hover = std::move(hover);
  return true;
}

void DragFeature::files_dropped(std::vector<fs::path> paths, vemo_ui::Point at, bool move, const DropZones& zones) {
  m_outside_hover.reset();
  m_host.post(msg::DropFiles{std::move(paths), folder_at(at, zones), move});
}

bool DragFeature::apply(const msg::BeginBand&) {
  // Each SelectBand recomputes from this base rather than from the previous band's result.
  m_band_base = m_host.selection();
  // The band begins: a click before it and one after never make a double click.
  m_host.select(m_host.selection());
  m_candidate.reset();
  return false;
}

bool DragFeature::apply(const msg::SelectBand& m) {
  // A band over another listing than this one (the folder was read again) selects nothing.
  if (m.block.count != m_host.entries().size()) return false;
  // A band whose BeginBand was not seen takes the present selection as its base.
  if (!m_band_base) m_band_base = m_host.selection();
  auto selection = views::band_selection(*m_band_base, m.block, m.mode, m.cursor);
  if (selection == m_host.selection()) return false;
  m_host.select(std::move(selection));
  return true;
}

bool DragFeature::apply(const msg::EndBand& m) {
  // Base and scroll clock are cleared on every end. Only a cancelled band restores its base,
  // truncated to the current entry count in case the listing got shorter meanwhile.
  const auto base = std::exchange(m_band_base, std::nullopt);
  m_band_scrolled_at.reset();
  if (!m.cancelled || !base || *base == m_host.selection()) return false;
  vemo_ui::SelectionModel restored = *base;
  restored.truncate(m_host.entries().size());
  m_host.select(std::move(restored));
  return true;
}

double DragFeature::band_scroll_step(double speed, vemo_ui::Instant now) {
  // A zero speed stops the clock, so the next scroll starts again with a step of 0.
  if (speed == 0) {
    m_band_scrolled_at.reset();
    return 0;
  }
  const auto last = std::exchange(m_band_scrolled_at, now);
  if (!last) return 0;
  // Example: at 600 units a second with frames 16 ms apart each step is 9.6; after a 200 ms stall
  // the gap is clamped to 0.05 s, giving 30, and a clock that went backwards gives 0.
  const double seconds = std::clamp(std::chrono::duration<double>(now - *last).count(), 0.0, 0.05);
  return speed * seconds;
}

void DragFeature::draw_highlight(vemo_ui::Painter& painter, const DropZones& zones, const fs::path& folder) const {
  // The folder's own rectangle if it is visible, else the Up button when the folder is the
  // location's parent; a folder shown nowhere gets no highlight.
  std::optional<vemo_ui::Rect> area;
  if (zones.folders)
    for (const auto& target : *zones.folders)
      if (target.folder == folder) {
        area = target.rect;
        break;
      }
  if (!area && m_host.location().has_parent_path() && folder == m_host.location().parent_path()) area = zones.up;
  if (!area) return;
  const auto& colors = painter.theme().colors;
  const vemo_ui::Rect box = area->inset(6, 2);
  // Half the shorter side, at most 8: a 100 by 20 box gets 8, a 100 by 12 box gets 6.
  const double radius = std::min(std::min(box.width, box.height) / 2, 8.0);
  painter.fill_rounded(box, radius, colors.accent.faded(0.25));
  painter.stroke_rounded(box, radius, colors.accent, 2);
}

void DragFeature::draw(vemo_ui::Painter& painter, const DropZones& zones, std::optional<vemo_ui::Point> pointer) const {
  // The outside drag's highlight is drawn only while no drag of entries runs, whose own hover
  // takes its place.
  if (m_outside_hover && !m_drag) draw_highlight(painter, zones, *m_outside_hover);
  if (!m_drag) return;
  const auto& theme = painter.theme();
  const auto& colors = theme.colors;
  if (m_drag->hover) draw_highlight(painter, zones, *m_drag->hover);
  if (!pointer) return;
  const double px = pointer->x, py = pointer->y;
  std::string label;
  // One item shows its file name, or the whole path when the filename is empty; more show a
  // translated count.
  if (m_drag->items.size() < 2) {
    label = text::lossy_utf8(m_drag->origin.filename().empty() ? m_drag->origin.native() : m_drag->origin.filename().native());
  } else {
    label = i18n::tr_args("files-drag-items", {{"count", m_drag->items.size()}});
  }
  const vemo_ui::TextStyle body{theme.body_size()};
  const auto metrics = painter.measure_text(label, body);
  // The chip sits 14 right of and 6 below the pointer, 30 high and 44 wider than the label: a
  // 100-wide label spans px + 14 to px + 158.
  const vemo_ui::Rect box = vemo_ui::Rect::from_edges(px + 14, py + 6, px + 14 + metrics.width + 44, py + 36);
  painter.fill_rounded(box, theme.radii.control, colors.surface);
  painter.stroke_rounded(box, theme.radii.control, colors.border, 1);
  std::error_code error;
  // A failed check reads as false, so an origin that no longer exists is drawn with a file icon.
  const bool folder = fs::is_directory(m_drag->origin, error);
  vemo_ui::icons::draw_icon(painter, vemo_ui::icons::icon_for_path(m_drag->origin, folder), {px + 24, py + 13}, 1.5,
                            colors.accent);
  painter.draw_text(label, {px + 48, box.y + (box.height - metrics.height) / 2 - 0.2 * body.size}, body, colors.text);
}

}  // namespace vemo::app
