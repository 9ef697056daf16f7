/*
 * Drags files out of an X11 window to other applications over a private Xlib connection, and
 * reports from the toolkit's own connection when someone else's drag passes over the window. The
 * caller arms a Source with paths, then feeds pointer moves (pointer_at or follow_pointer), then
 * release or cancel, calling pump while busy so replies and timeouts are handled. State tracks one
 * target at a time: enter when the pointer reaches a new drag-aware window, positions paced by the
 * target's status replies, then drop or leave. After a drop the private window keeps the
 * XdndSelection and serves the file list until the target finishes or the timeout expires. A
 * process-wide error handler silences X errors on the private connections only.
 */
#include "platform/ui/xdnd_source.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <glib.h>

#include <array>
#include <mutex>

#include "platform/ui/diag.hpp"

namespace vemo_ui::xdnd {

namespace {

using Clock = std::chrono::steady_clock;

// The protocol version we speak; a target that speaks less gets its own.
constexpr long kVersion = 5;
// A target that takes longer than this to fetch the files and say it has finished is given
// up on; the files stay readable on disk either way.
constexpr auto kFinishTimeout = std::chrono::seconds(10);
// A target that never answers a position is not waited for at release beyond this.
constexpr auto kStatusTimeout = std::chrono::milliseconds(800);

// Xlib reports protocol errors through one handler for the whole process. Errors on our own
// connection (a target window that went away between two messages) are expected and ignored;
// every other connection's go to the handler that was there before.
std::mutex g_handler_mutex;
// Connections opened by Source::open; errors on these are swallowed by on_x_error.
std::vector<Display*> g_own_displays;
// The handler that was installed before ours, which errors on every other connection are passed
// to.
XErrorHandler g_previous_handler = nullptr;
// Ours is installed once per process, on the first registration, and is not removed when displays
// are unregistered.
bool g_handler_installed = false;

// The lock is released before calling the previous handler, so a handler that re-enters this code
// cannot deadlock on g_handler_mutex.
int on_x_error(Display* display, XErrorEvent* event) {
  XErrorHandler previous = nullptr;
  {
    std::lock_guard lock(g_handler_mutex);
    for (Display* own : g_own_displays)
      if (own == display) return 0;
    previous = g_previous_handler;
  }
  return previous != nullptr ? previous(display, event) : 0;
}

// Must run before the connection makes requests that can fail, so their errors land in
// on_x_error's ignore list.
void register_display(Display* display) {
  std::lock_guard lock(g_handler_mutex);
  g_own_displays.push_back(display);
  if (!g_handler_installed) {
    g_previous_handler = XSetErrorHandler(on_x_error);
    g_handler_installed = true;
  }
}

// Removes every entry equal to `display`.
void unregister_display(Display* display) {
  std::lock_guard lock(g_handler_mutex);
  std::erase(g_own_displays, display);
}

}  // namespace

// Paths that glib cannot turn into a file URI are skipped, so the result is empty when none of the
// paths convert, and arm treats that as nothing to drag.
std::string uri_list(const std::vector<std::filesystem::path>& paths) {
  std::string out;
  for (const auto& path : paths) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) continue;  // not absolute
    out += uri;
    out += "\r\n";
    g_free(uri);
  }
  return out;
}

// Paths are joined by newlines with no trailing one, e.g. {"/a", "/b"} gives "/a\n/b"; an empty
// list gives "".
std::string plain_list(const std::vector<std::filesystem::path>& paths) {
  std::string out;
  for (const auto& path : paths) {
    if (!out.empty()) out += '\n';
    out += path.native();
  }
  return out;
}

// Everything one Source knows about its connection and its current drag; all members run on the
// thread that owns the Source.
struct Source::State {
  Display* display = nullptr;
  Window root = None;
  Window own = None;     // the window the drag starts in: never a target of ours
  Window source = None;  // our private window, named in every message

  // Atoms.
  Atom aware = None, proxy = None, enter = None, position = None, status = None, leave = None,
       drop = None, finished = None, selection = None, action_copy = None, uri_list_type = None,
       plain_type = None, utf8_string = None, targets = None;

  // The drag.
  bool armed = false;
  std::string uris, plain;  // what is on offer; kept until the target has finished
  bool owns_selection = false;

  // The window under the pointer that takes drags, and where its messages go.
  Window target = None;
  // The target's XdndProxy window when it names one, else the target itself; every message for the
  // target is sent here.
  Window deliver_to = None;
  // The smaller of the target's advertised version and kVersion, as found by aware_window_at.
  long target_version = 0;
  // Whether the target's last status said it would take a drop at the last position sent.
  bool accepted = false;
  // True from each position sent until the target's status arrives; only one position is in flight
  // at a time.
  bool awaiting_status = false;
  // When the last position was sent; pump measures kStatusTimeout from here once a release is
  // pending.
  Clock::time_point status_asked{};
  // The newest position seen while a status was outstanding; later moves overwrite it, so only the
  // latest is sent when the status arrives.
  std::optional<std::pair<int, int>> unsent_position;
  std::pair<int, int> last_position{0, 0};

  bool release_pending = false;  // released while a status was outstanding
  bool dropped = false;          // waiting for the target to finish
  // Set at the drop to now + kFinishTimeout; pump withdraws the files after it.
  Clock::time_point drop_deadline{};

  // Always a format-32 message of five longs. With an empty event mask and no propagation, X
  // delivers it to the client that created `to`.
  void send(Window to, Atom type, std::array<long, 5> data) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (std::size_t i = 0; i < data.size(); ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(display, to, False, NoEventMask, &event);
  }

  // The XDND version a window speaks, 0 when it takes no drags.
  long aware_version(Window w) const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long version = 0;
    if (XGetWindowProperty(display, w, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_ATOM && format == 32 && count == 1 && data != nullptr)
      version = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr) XFree(data);
    return version;
  }

  // The XdndProxy window named on `w`, or None when the property is absent or malformed.
  Window proxy_of(Window w) const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window result = None;
    if (XGetWindowProperty(display, w, proxy, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data != nullptr)
      result = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr) XFree(data);
    return result;
  }

  // The outermost window under the root point that takes drags, descending from the root
  // through the windows that contain it (a window manager's frame, then the client).
  std::pair<Window, long> aware_window_at(int x, int y) const {
    Window w = root;
    for (int depth = 0; depth < 32; ++depth) {
      int wx = 0, wy = 0;
      Window child = None;
      if (!XTranslateCoordinates(display, root, w, x, y, &wx, &wy, &child)) break;
      if (w != root) {
        if (const long version = aware_version(w); version >= 3) return {w, std::min(version, kVersion)};
      }
      if (child == None) break;
      w = child;
    }
    return {None, 0};
  }

  // XSetSelectionOwner does not report whether it succeeded, so ownership is read back from the
  // server.
  void take_selection() {
    if (owns_selection) return;
    XSetSelectionOwner(display, selection, source, CurrentTime);
    owns_selection = XGetSelectionOwner(display, selection) == source;
  }

  // Root x goes in the high 16 bits and y in the low 16, e.g. (300, 200) becomes 300 * 65536 + 200
  // = 19661000. Only the copy action is proposed.
  void send_position(int x, int y) {
    send(deliver_to, position,
         {static_cast<long>(source), 0, (static_cast<long>(x) << 16) | (y & 0xffff), CurrentTime,
          static_cast<long>(action_copy)});
    awaiting_status = true;
    status_asked = Clock::now();
  }

  // A leave is sent only when there is a target; either way all per-target state is reset,
  // including any queued position.
  void leave_target() {
    if (target != None) send(deliver_to, leave, {static_cast<long>(source), 0, 0, 0, 0});
    target = deliver_to = None;
    target_version = 0;
    accepted = awaiting_status = false;
    unsent_position.reset();
  }

  // Called for each pointer move while armed.
  void move_to(int x, int y) {
    last_position = {x, y};
    auto [w, version] = aware_window_at(x, y);
    if (w == own) w = None;  // our own window: the window's own drag handles it
    // Entering a new window (or none) first leaves the old one, so a target always receives leave
    // before another window receives enter.
    if (w != target) {
      leave_target();
      if (w == None) return;
      take_selection();
      // Without the XdndSelection no target is entered, since it could not fetch the files.
      if (!owns_selection) return;
      target = w;
      target_version = version;
      const Window p = proxy_of(w);
      deliver_to = p != None ? p : w;
      // The version goes in the top byte of the second long. Its low bit stays clear, so the three
      // types in the remaining longs are the whole offer.
      send(deliver_to, enter,
           {static_cast<long>(source), version << 24, static_cast<long>(uri_list_type), static_cast<long>(plain_type),
            static_cast<long>(utf8_string)});
    }
    // Positions are paced by status replies: at most one is outstanding, the rest wait in
    // unsent_position.
    if (awaiting_status) unsent_position = std::make_pair(x, y);
    else send_position(x, y);
  }

  // Called on release, directly or once a pending status arrives or times out.
  void finish_release() {
    release_pending = false;
    // The drop goes out only if the last status accepted; the files then stay in uris and plain
    // for the selection requests that follow.
    if (target != None && accepted) {
      send(deliver_to, drop, {static_cast<long>(source), 0, CurrentTime, 0, 0});
      dropped = true;
      drop_deadline = Clock::now() + kFinishTimeout;
      target = None;  // the drop is the last message it gets from us
      awaiting_status = false;
      unsent_position.reset();
    } else {
      // No drop: the target gets a leave and the offer is withdrawn at once.
      leave_target();
      uris.clear();
      plain.clear();
    }
  }

  // A reply with property None tells the requestor the conversion was refused; that happens for
  // another selection, an unknown target, or when nothing is on offer.
  void answer_selection_request(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    // A requestor that names no property gets the data in a property named after the target.
    const Atom property = request.property != None ? request.property : request.target;
    if (request.selection == selection && !uris.empty()) {
      if (request.target == targets) {
        // The list of types this selection converts to, TARGETS included.
        const std::array<Atom, 4> offered{targets, uri_list_type, plain_type, utf8_string};
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered.data()), offered.size());
        reply.xselection.property = property;
      } else if (request.target == uri_list_type || request.target == plain_type ||
                 request.target == utf8_string) {
        // Both text/plain and UTF8_STRING get the newline-separated paths; only text/uri-list gets
        // the URIs.
        const std::string& text = request.target == uri_list_type ? uris : plain;
        XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        reply.xselection.property = property;
      }
    }
    // A SelectionNotify is sent for every request, refused or not, so the requestor is never left
    // waiting.
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
  }

  void handle(const XEvent& event) {
    if (event.type == SelectionRequest) {
      answer_selection_request(event.xselectionrequest);
    } else if (event.type == SelectionClear) {
      if (event.xselectionclear.selection == selection) owns_selection = false;
    } else if (event.type == ClientMessage && event.xclient.format == 32) {
      // XDND client messages carry the sending window in the first long.
      const Window from = static_cast<Window>(event.xclient.data.l[0]);
      // Status from any window other than the current target is ignored, so a stale reply from a
      // window already left cannot change `accepted`.
      if (event.xclient.message_type == status && from == target && target != None) {
        // Bit 0 of the second long is the target's accept flag.
        accepted = (event.xclient.data.l[1] & 1) != 0;
        awaiting_status = false;
        // A release deferred by release() completes now that the answer is known.
        if (release_pending) {
          finish_release();
        } else if (unsent_position) {
          const auto [x, y] = *unsent_position;
          unsent_position.reset();
          send_position(x, y);
        }
      } else if (event.xclient.message_type == finished && dropped) {
        dropped = false;
        uris.clear();
        plain.clear();
      }
    }
  }
};

namespace {
// Set through set_current by the event loop; read through current().
Source* g_current = nullptr;
}  // namespace

// Works on SDL's own connection, not the Source's, and recognises only three XDND message types.
std::optional<DragOver> drag_over_from(const void* message) {
  const auto& wm = *static_cast<const SDL_SysWMmsg*>(message);
  if (wm.subsystem != SDL_SYSWM_X11) return std::nullopt;
  const XEvent& event = wm.msg.x11.event;
  if (event.type != ClientMessage || event.xclient.format != 32) return std::nullopt;
  // One display per process: its atoms are asked for once.
  static Display* atoms_of = nullptr;
  static Atom position = None, leave = None, drop = None;
  if (atoms_of != event.xclient.display) {
    atoms_of = event.xclient.display;
    position = XInternAtom(atoms_of, "XdndPosition", False);
    leave = XInternAtom(atoms_of, "XdndLeave", False);
    drop = XInternAtom(atoms_of, "XdndDrop", False);
  }
  const Atom type = event.xclient.message_type;
  if (type == position) {
    // Unpacks root coordinates as send_position packs them: 19661000 gives x = 300, y = 200.
    const long packed = event.xclient.data.l[2];
    return DragOver{.over = true, .root_x = static_cast<int>((packed >> 16) & 0xffff),
                    .root_y = static_cast<int>(packed & 0xffff)};
  }
  // Leave and drop both end the drag over our window; `dropped` tells them apart.
  if (type == leave || type == drop) return DragOver{.over = false, .dropped = type == drop};
  return std::nullopt;
}

Source* current() { return g_current; }
void set_current(Source* source) { g_current = source; }

// Opens a second connection to the same display SDL uses, so the drag's traffic stays apart from
// SDL's.
std::unique_ptr<Source> Source::for_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return nullptr;
  // The SDL window's X id becomes `own`, which move_to never treats as a target.
  return open(XDisplayString(info.info.x11.display), info.info.x11.window);
}

Source::Source(std::unique_ptr<State> state) : m(std::move(state)) {}

std::unique_ptr<Source> Source::open(const char* display_name, unsigned long own_window) {
  Display* display = XOpenDisplay(display_name);
  if (display == nullptr) return nullptr;
  // Registered before any request is made, so errors from the setup below are ignored as well.
  register_display(display);
  auto state = std::make_unique<State>();
  state->display = display;
  state->root = DefaultRootWindow(display);
  state->own = own_window;
  XSetWindowAttributes attributes{};
  // An override-redirect window is not managed by the window manager. Created InputOnly at (-100,
  // -100) and never mapped, it exists only to own the selection and sign messages.
  attributes.override_redirect = True;
  state->source = XCreateWindow(display, state->root, -100, -100, 1, 1, 0, CopyFromParent, InputOnly,
                                CopyFromParent, CWOverrideRedirect, &attributes);
  // The order of these names fixes the indices read back below.
  const std::array<const char*, 14> names{
      "XdndAware",  "XdndProxy",       "XdndEnter",     "XdndPosition",      "XdndStatus",
      "XdndLeave",  "XdndDrop",        "XdndFinished",  "XdndSelection",     "XdndActionCopy",
      "text/uri-list", "text/plain",   "UTF8_STRING",   "TARGETS"};
  std::array<Atom, 14> atoms{};
  // All fourteen atoms are interned in one request.
  XInternAtoms(display, const_cast<char**>(names.data()), static_cast<int>(names.size()), False, atoms.data());
  auto& s = *state;
  s.aware = atoms[0];
  s.proxy = atoms[1];
  s.enter = atoms[2];
  s.position = atoms[3];
  s.status = atoms[4];
  s.leave = atoms[5];
  s.drop = atoms[6];
  s.finished = atoms[7];
  s.selection = atoms[8];
  s.action_copy = atoms[9];
  s.uri_list_type = atoms[10];
  s.plain_type = atoms[11];
  s.utf8_string = atoms[12];
  s.targets = atoms[13];
  // Flushes the window creation and atom requests before the Source is returned.
  XFlush(display);
  return std::unique_ptr<Source>(new Source(std::move(state)));
}

// A target still entered is sent a leave first; the selection goes with the window.
Source::~Source() {
  if (m->target != None) m->leave_target();
  XDestroyWindow(m->display, m->source);
  XCloseDisplay(m->display);
  unregister_display(m->display);
}

// cancel first ends any earlier drag, including one waiting for finished. The drag is armed only
// if at least one path became a URI; if every path is relative, nothing is armed.
void Source::arm(const std::vector<std::filesystem::path>& paths) {
  cancel();
  m->uris = uri_list(paths);
  m->plain = plain_list(paths);
  m->armed = !m->uris.empty();
}

bool Source::armed() const { return m->armed; }

// Ignored unless armed, so moves after release or cancel send nothing.
void Source::pointer_at(int root_x, int root_y) {
  if (!m->armed) return;
  m->move_to(root_x, root_y);
  XFlush(m->display);
}

// Lets the event loop track the pointer while it is outside our window, where SDL reports no
// motion.
bool Source::follow_pointer() {
  if (!m->armed) return false;
  Window root = None, child = None;
  int x = 0, y = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  // Button1Mask clear means the button is already up; the caller is left to call release.
  if (!XQueryPointer(m->display, m->root, &root, &child, &x, &y, &wx, &wy, &mask) || (mask & Button1Mask) == 0)
    return false;
  m->move_to(x, y);
  XFlush(m->display);
  return true;
}

// Disarms at once. Any drop or leave is sent now, or when the outstanding status arrives, or when
// pump gives up waiting for it.
void Source::release() {
  if (!m->armed) return;
  m->armed = false;
  // Releasing with a position still unanswered would drop on an unknown verdict, so the release
  // waits for the target's status.
  if (m->target != None && m->awaiting_status) {
    // The target has not yet said whether it takes the drag where it is now: wait for it.
    m->release_pending = true;
  } else {
    m->finish_release();
  }
  XFlush(m->display);
}

// Also forgets a finished drop still waiting for its target, so the files are withdrawn even if
// that target later asks for them.
void Source::cancel() {
  m->armed = false;
  m->release_pending = false;
  m->dropped = false;
  m->leave_target();
  m->uris.clear();
  m->plain.clear();
  XFlush(m->display);
}

// Drains every queued event without blocking, then applies both timeouts.
void Source::pump() {
  while (XPending(m->display) > 0) {
    XEvent event;
    XNextEvent(m->display, &event);
    m->handle(event);
  }
  const auto now = Clock::now();
  // A target silent for kStatusTimeout after the last position is treated as having refused: it
  // gets a leave instead of a drop.
  if (m->release_pending && now - m->status_asked > kStatusTimeout) {
    m->accepted = false;
    m->finish_release();
  }
  // When the deadline passes, the offer is withdrawn and the failure logged.
  if (m->dropped && now > m->drop_deadline) {
    diag::write_line("drag: the drop target did not finish; the drag is given up");
    m->dropped = false;
    m->uris.clear();
    m->plain.clear();
  }
  XFlush(m->display);
}

// True while armed, while a release waits for a status, and while a drop waits for finished.
bool Source::busy() const { return m->armed || m->release_pending || m->dropped; }

// Only a window found by aware_window_at that is not `own` ever becomes the target.
bool Source::over_other_window() const { return m->target != None; }

}  // namespace vemo_ui::xdnd
