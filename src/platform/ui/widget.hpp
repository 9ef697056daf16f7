#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/access_node.hpp"
#include "platform/ui/event.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/layout.hpp"

namespace vemo_ui {

class Painter;
class Clipboard;
namespace theme { struct Theme; }

// What `sync` may consult at the start of a frame.
struct FrameContext {
  Instant now;
  const theme::Theme& theme;
  Size viewport;
};

// What event handlers may consult and use.
struct EventContext {
  Instant now;
  const theme::Theme& theme;
  TextRenderer& text;
  Clipboard& clipboard;
  Size viewport;
};

enum class CursorShape { Default, Pointer, Text, Grab, Grabbing, ResizeHorizontal, NotAllowed, Wait };

// How the user interacts with this window, handed to the root once before the first frame
// and again when it changes.
struct InteractionEnvironment {
  Duration multi_click_interval = std::chrono::milliseconds(400);
  bool reduced_motion = false;
  double device_scale = 1.0;
  bool headless = false;  // no display: SDL's dummy or offscreen driver
};

// A control that was invoked (a button pressed, a toggle changed), handed to the application
// by `take_control_invocation`. The argument is the control's value where it has one.
struct ControlInvocation {
  std::string control_id;
  std::optional<std::string> argument;
  bool operator==(const ControlInvocation&) const = default;
};

// The one widget interface. Every operation has a default, and the defaults make a plain
// container: layout stacks the children in a column, drawing, overlays and events go to the
// children, and the root's frame services (animation, wake-up, damage, invocations) are
// gathered over them. A widget overrides what it does itself.
//
// The launcher drives the root once per frame in this order: `sync`, `build_layout`, the
// toolkit's layout, `apply_layout`; once more from `sync` when `take_structure_dirty`
// answers true; then `draw_with_presence` and `draw_overlay`. Input arrives between frames
// through `handle_event`.
class Widget {
 public:
  virtual ~Widget() = default;

  // Stores the environment; the default passes it on to the children.
  virtual void set_interaction_environment(const InteractionEnvironment& env);

  // Per-frame upkeep before layout (only the root is called; it syncs its children itself).
  virtual void sync(FrameContext& ctx);
  // The widget's flex box, with its children's boxes inside.
  virtual LayoutNode build_layout(LayoutContext& ctx);
  // The size the widget asks for when its box is sized by content.
  virtual Size measure(Size available, LayoutContext& ctx);
  // Takes the computed geometry: stores `node.frame` as the bounds and passes each child node
  // to its widget.
  virtual void apply_layout(const LayoutNode& node);
  virtual void draw(Painter& painter);
  virtual EventResult handle_event(const Event& event, EventContext& ctx);

  // Children access. `children_mut` is the one to override; the others derive from it.
  virtual std::vector<const Widget*> children() const;
  virtual void for_each_child(const std::function<void(Widget&)>& fn);
  virtual std::vector<Widget*> children_mut();

  virtual std::string_view type_name() const { return "Widget"; }
  virtual std::string_view key() const { return {}; }
  virtual Rect bounds() const { return m_bounds; }
  virtual CursorShape cursor_shape(Point position) const;

  virtual void set_focus(bool focused);
  virtual bool has_focus() const { return m_focused; }
  virtual bool is_focusable() const { return false; }

  virtual std::optional<AccessNode> accessibility() const;
  // An action on this widget itself ("default", "activate", …); true when it was carried out.
  virtual bool perform_action(std::string_view action);
  // An action on a node of the accessible tree, chosen by the node's id.
  virtual bool perform_semantic_action(std::string_view node_id, std::string_view action);

  // True while a press that began on this widget (or a child) keeps the pointer.
  virtual bool wants_pointer_capture() const;
  // Reads and clears the flags that say the widget tree must be built again this frame.
  virtual bool take_structure_dirty();

  virtual void draw_with_presence(Painter& painter);
  // Drawn after the whole tree: menus, completion lists, pills.
  virtual void draw_overlay(Painter& painter);

  // Frame services the launcher asks the root for.
  virtual bool needs_animation_frame() const;
  // The instant at which the widget needs a frame without input, if any.
  virtual std::optional<Instant> next_wake_up() const;
  virtual bool needs_redraw() const;
  virtual void collect_damage(std::vector<Rect>& damage) const;
  virtual void mark_drawn();
  virtual std::optional<ControlInvocation> take_control_invocation();
  // Drops cached drawing data (the window was hidden or the scale changed).
  virtual void release_scene_cache();
  // The user asked to close the window; false keeps it open (the root asks something first).
  virtual bool close_requested() { return true; }
  // True once the root wants the window closed (after its own question was answered).
  virtual bool wants_to_close() const { return false; }
  // The window's title as the root would have it now; nothing keeps the launcher's.
  virtual std::optional<std::string> window_title() const { return std::nullopt; }
  // Where text typed now would appear (the focused field's caret), so that the input method
  // places its candidate window there; the default asks the children.
  virtual std::optional<Rect> text_input_rect() const;

 protected:
  // Marks the widget as needing a frame; damage is its bounds.
  void request_redraw() { m_needs_redraw = true; }

  Rect m_bounds;
  bool m_focused = false;
  bool m_needs_redraw = true;
};

// Applies each child node to its widget; nodes without a widget are walked through.
void apply_child_nodes(const LayoutNode& node);

}  // namespace vemo_ui
