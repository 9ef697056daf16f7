#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Carries a drag of files out of our window to other X11 applications (the XDND protocol,
// version 5, as a source). The drag begins inside the window as the window's own gesture; the
// source is armed with its files, and while the pointer is over another application's window
// with the button held it speaks to that window: enter, position, leave, and on release a drop
// when the window accepted, then it serves the files as `text/uri-list` and `text/plain`.
//
// It talks to the X server over a connection of its own, with a private unmapped window as
// the drag's source, so nothing it does can mix with the toolkit's own X traffic (SDL answers
// every selection request on its windows as a clipboard request). Everything runs on the
// thread that created it: the event loop calls pump() while busy().
struct SDL_Window;

namespace vemo_ui::xdnd {

class Source {
 public:
  // A source for drags out of `own_window` (an X window id) on the display named
  // `display_name` (nullptr: $DISPLAY). Nothing when the display cannot be opened.
  static std::unique_ptr<Source> open(const char* display_name, unsigned long own_window);
  // A source for drags out of this SDL window when it is an X11 window; nothing otherwise
  // (Wayland, the dummy and offscreen drivers).
  static std::unique_ptr<Source> for_window(SDL_Window* window);
  ~Source();
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // A drag of these files has begun inside our window with the primary button held. A drag
  // armed earlier and not yet released is replaced.
  void arm(const std::vector<std::filesystem::path>& paths);
  bool armed() const;
  // The pointer is at these root coordinates with the button still held.
  void pointer_at(int root_x, int root_y);
  // Asks the X server where the pointer is and follows it there; false (and nothing done)
  // when the primary button is no longer held.
  bool follow_pointer();
  // The button went up: a drop on the window under the pointer when it accepted the drag,
  // else a leave. The files stay on offer until the target says it has finished (or gives up).
  void release();
  // Ends the drag without a drop.
  void cancel();
  // Reads and answers what the X server has for us. Does not block.
  void pump();
  // True while a drag is armed or a dropped drag still waits for its target.
  bool busy() const;
  // True while the pointer is over another application's window that takes drags.
  bool over_other_window() const;
  // How long the event loop may sleep before pump() is due again, while busy().
  static constexpr std::chrono::milliseconds poll_interval{10};

 private:
  struct State;
  explicit Source(std::unique_ptr<State> state);
  std::unique_ptr<State> m;
};

// What an X event of the toolkit's own connection says about another application's drag over
// our window: at these root coordinates, or over (left or dropped). Nothing for other events.
struct DragOver {
  bool over = false;
  bool dropped = false;  // when not over: dropped (else it left)
  int root_x = 0;
  int root_y = 0;
};
// `message` is the SDL_SysWMmsg of an SDL_SYSWMEVENT.
std::optional<DragOver> drag_over_from(const void* message);

// The source of the window's drags, when the window is on X11 (set by the event loop that owns
// the window; nullptr otherwise). Only the event loop's thread may use it.
Source* current();
void set_current(Source* source);

// The files as a `text/uri-list` (file URIs, each line ended by CR LF) and as `text/plain`
// (the paths, one per line).
std::string uri_list(const std::vector<std::filesystem::path>& paths);
std::string plain_list(const std::vector<std::filesystem::path>& paths);

}  // namespace vemo_ui::xdnd
