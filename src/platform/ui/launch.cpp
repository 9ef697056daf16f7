#include "platform/ui/launch.hpp"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include "platform/ui/clipboard.hpp"
#include "platform/ui/diag.hpp"
#include "platform/ui/frame.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/sdl_keys.hpp"
#include "platform/ui/services.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/ui/xdnd_source.hpp"

namespace vemo_ui::launch {

std::string LaunchError::to_string() const {
  switch (kind) {
    case Kind::Arguments: return "invalid command line: " + message;
    case Kind::Video: return "cannot start the display connection: " + message;
    case Kind::Window: return "cannot open the window: " + message;
    case Kind::Factory: return "cannot start the application: " + message;
  }
  return message;
}

std::ostream& operator<<(std::ostream& out, const LaunchError& error) { return out << error.to_string(); }

WindowPlacement place_window(Size logical, double scale, Rect usable) {
  const auto whole = [](double v) {
    return std::isfinite(v) ? static_cast<int>(std::clamp(std::lround(v), 1L, 1L << 20)) : 1;
  };
  int width = whole(logical.width * scale), height = whole(logical.height * scale);
  if (usable.empty() || !std::isfinite(usable.width) || !std::isfinite(usable.height))
    return {static_cast<int>(usable.x), static_cast<int>(usable.y), width, height};
  const int ux = static_cast<int>(usable.x), uy = static_cast<int>(usable.y);
  const int uw = whole(std::floor(usable.width)), uh = whole(std::floor(usable.height));
  width = std::min(width, uw);
  height = std::min(height, uh);
  return {ux + (uw - width) / 2, uy + (uh - height) / 2, width, height};
}

tl::expected<LaunchRequest, LaunchError> parse_arguments(const std::vector<std::string>& extra_flags,
                                                         int argc, char** argv) {
  LaunchRequest request;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] != nullptr ? argv[i] : "";
    if (!options_done && arg == "--") {
      options_done = true;
      continue;
    }
    if (!options_done && arg.size() > 1 && arg[0] == '-') {
      if (std::find(extra_flags.begin(), extra_flags.end(), arg) == extra_flags.end())
        return tl::unexpected(LaunchError{LaunchError::Kind::Arguments, "unknown option " + arg});
      if (std::find(request.flags.begin(), request.flags.end(), arg) == request.flags.end())
        request.flags.push_back(arg);
      continue;
    }
    request.paths.emplace_back(arg);
  }
  return request;
}

namespace {

using namespace std::chrono_literals;
constexpr Duration kFrameInterval = 16ms;

struct HostQueue final : Host {
  std::mutex mutex;
  std::deque<std::function<void(Session&)>> tasks;
  Uint32 wake_event = 0;
  bool closed = false;

  void post(std::function<void(Session&)> task) override {
    {
      std::lock_guard lock(mutex);
      if (closed) return;
      tasks.push_back(std::move(task));
    }
    SDL_Event e{};
    e.type = wake_event;
    SDL_PushEvent(&e);
  }

  std::deque<std::function<void(Session&)>> take() {
    std::lock_guard lock(mutex);
    return std::exchange(tasks, {});
  }
};


SDL_SystemCursor sdl_cursor(CursorShape shape) {
  switch (shape) {
    case CursorShape::Pointer: return SDL_SYSTEM_CURSOR_HAND;
    case CursorShape::Text: return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorShape::Grab: case CursorShape::Grabbing: return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorShape::ResizeHorizontal: return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorShape::NotAllowed: return SDL_SYSTEM_CURSOR_NO;
    case CursorShape::Wait: return SDL_SYSTEM_CURSOR_WAIT;
    case CursorShape::Default: break;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

std::optional<PointerButton> pointer_button(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return PointerButton::Primary;
    case SDL_BUTTON_RIGHT: return PointerButton::Secondary;
    case SDL_BUTTON_MIDDLE: return PointerButton::Middle;
    default: return std::nullopt;
  }
}

class WindowSession final : public Session {
 public:
  WindowSession(SDL_Window* window, Launch& launch, std::unique_ptr<Widget> root)
      : m_window(window), m_launch(launch), m_root(std::move(root)), m_theme(launch.theme),
        m_text(TextRenderer::shared()), m_env_scale(ui_scale_from_environment()) {}

  ~WindowSession() override {
    if (xdnd::current() == m_xdnd.get()) xdnd::set_current(nullptr);
    if (m_canvas != nullptr) cairo_surface_destroy(m_canvas);
    for (auto& [shape, cursor] : m_cursors) SDL_FreeCursor(cursor);
  }

  Widget& root() override { return *m_root; }
  Size logical_size() const override { return m_logical; }
  const Theme& theme() const override { return m_theme; }
  void quit() override { m_quit = true; }

  void dispatch(const Event& event) override {
    EventContext ctx{Clock::now(), m_theme, m_text, m_clipboard, m_logical};
    try {
      m_root->handle_event(event, ctx);
    } catch (const std::exception& e) {
      diag::write_line(std::string("input: the application failed to handle an event: ") + e.what());
    }
    if (const auto* p = std::get_if<PointerEvent>(&event)) update_cursor(p->position);
    while (auto invocation = m_root->take_control_invocation()) {
      if (m_launch.on_control_invocation) m_launch.on_control_invocation(*this, *invocation);
    }
  }

  // A wake-up with nothing else to do: only `sync`, which may find that nothing changed (a
  // periodic re-read of an unchanged folder). Answers whether a frame must be drawn after all.
  bool tick() {
    const Instant now = Clock::now();
    m_last_frame = now;  // this wake-up is served
    try {
      FrameContext fc{now, m_theme, m_logical};
      m_root->sync(fc);
    } catch (const std::exception& e) {
      diag::write_line(std::string("frame: sync failed: ") + e.what());
      return true;
    }
    return m_root->take_structure_dirty() || m_root->needs_redraw() || m_root->needs_animation_frame();
  }

  void run_frame() override {
    update_geometry();
    const Instant now = Clock::now();
    m_last_frame = now;
    const bool animating_before = m_root->needs_animation_frame();
    try {
      frame::layout(*m_root, m_theme, m_text, m_logical, now);
    } catch (const std::exception& e) {
      diag::write_line(std::string("frame: layout failed: ") + e.what());
    }
    {
      cairo_t* cr = cairo_create(m_canvas);
      const Color bg = m_theme.colors.window_background;
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_rgba(cr, bg.r, bg.g, bg.b, 1);
      cairo_paint(cr);
      cairo_destroy(cr);
      Painter painter(m_canvas, m_scale, m_theme, m_text, now);
      frame::draw(*m_root, painter);
    }
    present();
    if (auto title = m_root->window_title(); title && *title != m_title) {
      m_title = *title;
      SDL_SetWindowTitle(m_window, m_title.c_str());
    }
    // Asked before or after: an animation that ended while this frame was drawn (its last
    // picture drawn with the instant of the frame's start) still gets the frame that shows
    // its end state.
    m_animating = animating_before || m_root->needs_animation_frame();
    update_text_input_rect();
  }

  tl::expected<std::vector<std::uint8_t>, std::string> screenshot_png() const override {
    if (m_canvas == nullptr) return tl::unexpected(std::string("no frame has been drawn"));
    std::vector<std::uint8_t> out;
    auto append = [](void* closure, const unsigned char* data, unsigned int length) {
      auto* v = static_cast<std::vector<std::uint8_t>*>(closure);
      v->insert(v->end(), data, data + length);
      return CAIRO_STATUS_SUCCESS;
    };
    if (cairo_surface_write_to_png_stream(m_canvas, append, &out) != CAIRO_STATUS_SUCCESS)
      return tl::unexpected(std::string("cannot encode PNG"));
    return out;
  }

  // Translates one SDL event; true when it calls for a frame.
  bool handle_sdl(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        // The window's close button asks the root first; a signal (SIGTERM, SIGINT) does not.
        if (std::exchange(m_close_from_window, false) && !m_root->close_requested()) return true;
        m_quit = true;
        return false;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED: dispatch(FocusEvent{true}); return true;
          case SDL_WINDOWEVENT_FOCUS_LOST: dispatch(FocusEvent{false}); return true;
          case SDL_WINDOWEVENT_LEAVE: dispatch(PointerLeaveEvent{}); return true;
          case SDL_WINDOWEVENT_HIDDEN: m_root->release_scene_cache(); return false;
          case SDL_WINDOWEVENT_CLOSE: m_close_from_window = true; return false;
          case SDL_WINDOWEVENT_SIZE_CHANGED: case SDL_WINDOWEVENT_RESIZED: case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN: case SDL_WINDOWEVENT_RESTORED: case SDL_WINDOWEVENT_MAXIMIZED:
            return true;
          default: return false;
        }
      case SDL_KEYDOWN: case SDL_KEYUP:
        dispatch(KeyEvent{sdl_keys::key_name(e.key.keysym.sym), sdl_keys::modifiers(e.key.keysym.mod),
                          e.type == SDL_KEYDOWN ? KeyState::Pressed : KeyState::Released, e.key.repeat != 0});
        return true;
      case SDL_TEXTINPUT: dispatch(TextInputEvent{e.text.text}); return true;
      case SDL_TEXTEDITING: dispatch(TextEditingEvent{e.edit.text, e.edit.start}); return true;
      case SDL_MOUSEMOTION:
        follow_drag_out();
        dispatch(PointerEvent{PointerAction::Move, pointer_point(e.motion.x, e.motion.y), PointerButton::Primary,
                              sdl_keys::modifiers(SDL_GetModState()), 0});
        return true;
      case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: {
        auto button = pointer_button(e.button.button);
        if (!button) return false;
        // Where the button went up over another application's window, the drop is that
        // window's: this window sees the release outside itself.
        const Point at = pointer_point(e.button.x, e.button.y);
        if (e.type == SDL_MOUSEBUTTONUP && *button == PointerButton::Primary && m_xdnd && m_xdnd->armed())
          m_xdnd->release();
        dispatch(PointerEvent{e.type == SDL_MOUSEBUTTONDOWN ? PointerAction::Press : PointerAction::Release, at,
                              *button, sdl_keys::modifiers(SDL_GetModState()), e.button.clicks});
        return true;
      }
      case SDL_MOUSEWHEEL: {
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        const double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
        // SDL's y is positive away from the user; ours is positive towards the content's end.
        dispatch(WheelEvent{to_logical(mx, my), flip * e.wheel.preciseX, -flip * e.wheel.preciseY,
                            sdl_keys::modifiers(SDL_GetModState())});
        return true;
      }
      // Another application's drag over the window (X11 only, see enable_drags_out).
      case SDL_SYSWMEVENT: {
        if (e.syswm.msg == nullptr) return false;
        const auto over = xdnd::drag_over_from(e.syswm.msg);
        if (!over) return false;
        if (!over->over) {
          if (!over->dropped) m_drag_over_root.reset();
          dispatch(DragOverEvent{std::nullopt});
          return true;
        }
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(m_window, &wx, &wy);
        m_drag_over_root = {over->root_x, over->root_y};
        dispatch(DragOverEvent{to_logical(over->root_x - wx, over->root_y - wy)});
        return true;
      }
      // A drop of files from another application: its paths one by one, then its end.
      case SDL_DROPBEGIN: m_dropped.clear(); return false;
      case SDL_DROPFILE:
        if (e.drop.file != nullptr) {
          m_dropped.emplace_back(e.drop.file);
          SDL_free(e.drop.file);
        }
        return false;
      case SDL_DROPTEXT:
        if (e.drop.file != nullptr) SDL_free(e.drop.file);
        return false;
      case SDL_DROPCOMPLETE: {
        if (m_dropped.empty()) return false;
        // The drop's point: the last position the drag's source told us (X11), else where
        // the pointer is now.
        int gx = 0, gy = 0, wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        if (m_drag_over_root) std::tie(gx, gy) = *std::exchange(m_drag_over_root, std::nullopt);
        SDL_GetWindowPosition(m_window, &wx, &wy);
        dispatch(FilesDroppedEvent{std::exchange(m_dropped, {}), to_logical(gx - wx, gy - wy),
                                   sdl_keys::modifiers(SDL_GetModState())});
        return true;
      }
      default: return false;
    }
  }

  // Drags of files out of this window to other applications, where the window is on X11.
  void enable_drags_out() {
    m_xdnd = xdnd::Source::for_window(m_window);
    if (!m_xdnd) return;
    xdnd::set_current(m_xdnd.get());
    // The window-system events tell where another application's drag is over the window.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }
  xdnd::Source* drag_source() { return m_xdnd.get(); }

  bool quit_requested() const { return m_quit; }
  // True when the root asked for animation frames at the start or the end of the last frame.
  // An animation that has just ended gets one more frame, so its final state is what stays
  // on screen.
  bool animating() const { return m_animating; }
  Instant last_frame() const { return m_last_frame; }

 private:
  // Follows an armed drag with the pointer in root coordinates, while the button is held.
  void follow_drag_out() {
    // Asked of the X server itself: SDL's global pointer position is cached and goes stale
    // while the pointer is outside the window.
    if (m_xdnd && m_xdnd->armed() && !m_xdnd->follow_pointer()) m_xdnd->cancel();  // the release went elsewhere
  }

  // A pointer position in the window's logical units; far outside the window while a drag
  // is over another application's window, even where that window lies on top of this one.
  Point pointer_point(int x, int y) const {
    if (m_xdnd && m_xdnd->over_other_window()) return {-1.0e6, -1.0e6};
    return to_logical(x, y);
  }

  Point to_logical(int x, int y) const {
    int ww = 1, wh = 1;
    SDL_GetWindowSize(m_window, &ww, &wh);
    const double px_per_window = ww > 0 ? static_cast<double>(m_pixel_width) / ww : 1.0;
    return {x * px_per_window / m_scale, y * px_per_window / m_scale};
  }

  void update_geometry() {
    SDL_Surface* surface = SDL_GetWindowSurface(m_window);
    int pw = surface != nullptr ? surface->w : 0;
    int ph = surface != nullptr ? surface->h : 0;
    if (pw <= 0 || ph <= 0) SDL_GetWindowSizeInPixels(m_window, &pw, &ph);
    pw = std::max(pw, 1);
    ph = std::max(ph, 1);
    int ww = 1, wh = 1;
    SDL_GetWindowSize(m_window, &ww, &wh);
    const double scale = (ww > 0 ? static_cast<double>(pw) / ww : 1.0) * m_env_scale;
    if (m_canvas == nullptr || pw != m_pixel_width || ph != m_pixel_height || scale != m_scale) {
      if (m_canvas != nullptr) cairo_surface_destroy(m_canvas);
      m_canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
      m_pixel_width = pw;
      m_pixel_height = ph;
      if (scale != m_scale) m_root->release_scene_cache();
      m_scale = scale;
    }
    m_logical = {pw / m_scale, ph / m_scale};
  }

  void present() {
    SDL_Surface* surface = SDL_GetWindowSurface(m_window);
    if (surface == nullptr) return;
    cairo_surface_flush(m_canvas);
    const int w = std::min(surface->w, m_pixel_width);
    const int h = std::min(surface->h, m_pixel_height);
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, cairo_image_surface_get_data(m_canvas),
                      cairo_image_surface_get_stride(m_canvas), surface->format->format, surface->pixels,
                      surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(m_window);
  }

  void update_text_input_rect() {
    const auto r = m_root->text_input_rect();
    if (r == m_text_rect) return;
    m_text_rect = r;
    if (!r) return;
    // SDL wants window coordinates.
    int ww = 1, wh = 1;
    SDL_GetWindowSize(m_window, &ww, &wh);
    const double to_window = m_scale * (m_pixel_width > 0 ? static_cast<double>(ww) / m_pixel_width : 1.0);
    SDL_Rect rect{static_cast<int>(r->x * to_window), static_cast<int>(r->y * to_window),
                  std::max(1, static_cast<int>(r->width * to_window)), static_cast<int>(r->height * to_window)};
    SDL_SetTextInputRect(&rect);
  }

  void update_cursor(Point position) {
    const CursorShape shape = m_root->cursor_shape(position);
    if (shape == m_cursor_shape) return;
    m_cursor_shape = shape;
    SDL_Cursor*& cursor = m_cursors[shape];
    if (cursor == nullptr) cursor = SDL_CreateSystemCursor(sdl_cursor(shape));
    if (cursor != nullptr) SDL_SetCursor(cursor);
  }

  SDL_Window* m_window;
  Launch& m_launch;
  std::unique_ptr<Widget> m_root;
  Theme m_theme;
  TextRenderer& m_text;
  SystemClipboard m_clipboard;
  double m_env_scale;
  double m_scale = 0;
  cairo_surface_t* m_canvas = nullptr;
  int m_pixel_width = 0;
  int m_pixel_height = 0;
  Size m_logical;
  bool m_quit = false;
  bool m_close_from_window = false;  // the close button was pressed; its SDL_QUIT follows
  std::vector<std::string> m_dropped;  // the paths of a drop that is still arriving
  bool m_animating = false;
  Instant m_last_frame{};
  CursorShape m_cursor_shape = CursorShape::Default;
  std::optional<Rect> m_text_rect;
  std::map<CursorShape, SDL_Cursor*> m_cursors;
  std::string m_title;
  std::unique_ptr<xdnd::Source> m_xdnd;
  std::optional<std::pair<int, int>> m_drag_over_root;  // where another application's drag was last
};

struct SdlVideo {
  ~SdlVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

int wait_timeout_ms(WindowSession& session, Instant now) {
  std::optional<Duration> wait;
  Widget& root = session.root();
  if (session.animating() || root.needs_animation_frame() || root.needs_redraw())
    wait = std::max(Duration::zero(), kFrameInterval - (now - session.last_frame()));
  // A wake-up instant that an earlier frame already served is not waited for again, so a
  // root that never advances it cannot spin the loop.
  if (auto wake = root.next_wake_up(); wake && *wake > session.last_frame()) {
    const Duration until = std::max(Duration::zero(), *wake - now);
    wait = wait ? std::min(*wait, until) : until;
  }
  if (!wait) return -1;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*wait).count());
}

}  // namespace

tl::expected<void, LaunchError> run(Launch launch, int argc, char** argv) {
  auto request = parse_arguments(launch.extra_flags, argc, argv);
  if (!request) return tl::unexpected(request.error());

  // The window class (X11) and application id (Wayland) follow the application id.
  if (!launch.app_id.empty()) {
    setenv("SDL_VIDEO_X11_WMCLASS", launch.app_id.c_str(), 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", launch.app_id.c_str(), 0);
  }
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Every pixel is painted with cairo into the window's surface: SDL's plain framebuffer path
  // puts it on screen without loading a (software) GL stack, which cost about 100 MB resident
  // and most of the idle CPU. The environment can still ask for the accelerated path.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return tl::unexpected(LaunchError{LaunchError::Kind::Video, SDL_GetError()});
  SdlVideo video_guard;

  persist::OpenRequest open_request{launch.app_id, std::nullopt};
  persist::Document persisted =
      launch.persisted_state ? launch.persisted_state(open_request) : persist::open(open_request);
  request->persisted = &persisted;

  if (!launch.factory)
    return tl::unexpected(LaunchError{LaunchError::Kind::Factory, "no factory was given"});
  tl::expected<std::unique_ptr<Widget>, std::string> root = tl::unexpected(std::string());
  try {
    root = launch.factory(*request);
  } catch (const std::exception& e) {
    return tl::unexpected(LaunchError{LaunchError::Kind::Factory, e.what()});
  }
  if (!root) return tl::unexpected(LaunchError{LaunchError::Kind::Factory, root.error()});
  if (!*root) return tl::unexpected(LaunchError{LaunchError::Kind::Factory, "the factory returned no widget"});

  Size size = launch.default_window_size ? launch.default_window_size() : Size{1280, 800};
  if (!(size.width >= 1) || !(size.height >= 1)) size = {1280, 800};
  const double scale = ui_scale_from_environment();
  // The window opens on the first display, inside what panels and docks leave of it. A
  // headless driver's display is made up: there the size asked for stands.
  const char* video_driver = SDL_GetCurrentVideoDriver();
  const std::string video_driver_name = video_driver != nullptr ? video_driver : "";
  const bool headless_driver = video_driver_name == "dummy" || video_driver_name == "offscreen";
  SDL_Rect usable_bounds{};
  const Rect usable = !headless_driver && SDL_GetDisplayUsableBounds(0, &usable_bounds) == 0
                          ? Rect{static_cast<double>(usable_bounds.x), static_cast<double>(usable_bounds.y),
                                 static_cast<double>(usable_bounds.w), static_cast<double>(usable_bounds.h)}
                          : Rect{};
  const WindowPlacement placement = place_window(size, scale, usable);
  const bool placed = !usable.empty();
  SDL_Window* window = SDL_CreateWindow(
      launch.title.c_str(), placed ? placement.x : SDL_WINDOWPOS_CENTERED,
      placed ? placement.y : SDL_WINDOWPOS_CENTERED, placement.width, placement.height,
      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) return tl::unexpected(LaunchError{LaunchError::Kind::Window, SDL_GetError()});

  auto host = std::make_shared<HostQueue>();
  host->wake_event = SDL_RegisterEvents(1);
  {
    WindowSession session(window, launch, std::move(*root));
    int ww = 1, wh = 1, pw = 1, ph = 1;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GetWindowSizeInPixels(window, &pw, &ph);
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string driver_name = driver != nullptr ? driver : "";
    session.root().set_interaction_environment(InteractionEnvironment{
        .multi_click_interval = gesture::multi_click_interval(),
        .reduced_motion = launch.theme.reduced_motion,
        .device_scale = (ww > 0 ? static_cast<double>(pw) / ww : 1.0) * scale,
        .headless = driver_name == "dummy" || driver_name == "offscreen",
    });
    SDL_StartTextInput();
    session.enable_drags_out();
    session.run_frame();
    if (launch.on_started) launch.on_started(host);

    while (!session.quit_requested()) {
      int timeout = wait_timeout_ms(session, Clock::now());
      // A drag out of the window talks to another application between our own events.
      xdnd::Source* drag_source = session.drag_source();
      if (drag_source != nullptr && drag_source->busy()) {
        const int poll = static_cast<int>(xdnd::Source::poll_interval.count());
        timeout = timeout < 0 ? poll : std::min(timeout, poll);
      }
      SDL_Event event;
      const bool got = timeout < 0 ? SDL_WaitEvent(&event) == 1 : SDL_WaitEventTimeout(&event, timeout) == 1;
      bool frame_needed = false;
      if (got) {
        frame_needed = session.handle_sdl(event) || frame_needed;
        while (SDL_PollEvent(&event) == 1) frame_needed = session.handle_sdl(event) || frame_needed;
      }
      if (drag_source != nullptr) drag_source->pump();
      for (auto& task : host->take()) {
        try {
          task(session);
        } catch (const std::exception& e) {
          diag::write_line(std::string("host: a posted task failed: ") + e.what());
        }
        frame_needed = true;
      }
      if (session.root().wants_to_close()) session.quit();
      if (session.quit_requested()) break;
      const Instant now = Clock::now();
      Widget& r = session.root();
      if (session.animating() || r.needs_animation_frame() || r.needs_redraw()) frame_needed = frame_needed || now - session.last_frame() >= kFrameInterval;
      // A wake-up alone (a periodic re-read, say) draws only when it changed something: at
      // rest nothing is drawn.
      if (!frame_needed) {
        if (auto wake = r.next_wake_up(); wake && *wake > session.last_frame() && *wake <= now)
          frame_needed = session.tick();
      }
      if (frame_needed) session.run_frame();
    }
    std::lock_guard lock(host->mutex);
    host->closed = true;
    host->tasks.clear();
  }
  SDL_DestroyWindow(window);
  return {};
}

double ui_scale_from_environment() {
  const char* v = std::getenv("VEMO_UI_SCALE");
  if (v == nullptr) return 1.0;
  char* end = nullptr;
  const double s = std::strtod(v, &end);
  if (end == v || *end != '\0' || !(s >= 1.0 && s <= 4.0)) return 1.0;
  return s;
}

}  // namespace vemo_ui::launch
