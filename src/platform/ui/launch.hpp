#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "platform/ui/event.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/persist.hpp"
#include "platform/ui/theme.hpp"
#include "platform/ui/widget.hpp"

namespace vemo_ui::launch {

// What the program was asked to open, handed to the factory.
struct LaunchRequest {
  std::vector<std::filesystem::path> paths;  // positional arguments, as given
  std::vector<std::string> flags;            // accepted extra flags that were present
  // The persisted-state document opened before the factory runs; owned by the launcher and
  // alive until `run` returns.
  persist::Document* persisted = nullptr;
};

struct LaunchError {
  enum class Kind { Arguments, Video, Window, Factory };
  Kind kind = Kind::Video;
  std::string message;
  // "cannot open the window: …", ready for standard error.
  std::string to_string() const;
};
std::ostream& operator<<(std::ostream& out, const LaunchError& error);

// The interface thread's view of a running window, for tasks posted from other threads
// (automation, tests). Everything here runs between frames.
class Session {
 public:
  virtual ~Session() = default;
  virtual Widget& root() = 0;
  // Delivers one input event as if it came from the window system.
  virtual void dispatch(const Event& event) = 0;
  // Runs one frame now (layout and drawing), needed or not.
  virtual void run_frame() = 0;
  virtual Size logical_size() const = 0;
  virtual const Theme& theme() const = 0;
  // The last drawn frame as PNG.
  virtual tl::expected<std::vector<std::uint8_t>, std::string> screenshot_png() const = 0;
  virtual void quit() = 0;
};

// Posts work to the interface thread from any thread; it runs before the next frame. Posting
// after the window closed does nothing.
class Host {
 public:
  virtual ~Host() = default;
  virtual void post(std::function<void(Session&)> task) = 0;
};

struct Launch {
  std::string app_id;  // reverse-DNS; also the window class and the state folder's name
  std::string title;
  std::vector<std::string> extra_flags;  // "--open-share-stdin": let through to the factory
  std::function<tl::expected<std::unique_ptr<Widget>, std::string>(const LaunchRequest&)> factory;
  std::function<Size()> default_window_size;  // logical pixels; 1280 × 800 when absent
  // Opens the persisted-state document; `persist::open` when absent.
  std::function<persist::Document(const persist::OpenRequest&)> persisted_state;
  Theme theme = Theme::dark();
  // Called once on the interface thread when the window is up, with a handle that other
  // threads may keep to post work.
  std::function<void(std::shared_ptr<Host>)> on_started;
  // Receives every control invocation the root hands over after input.
  std::function<void(Session&, const ControlInvocation&)> on_control_invocation;
};

// Where a new window opens, in the window system's coordinates: `logical` (the window's size
// at scale 1) times `scale`, rounded, made no larger than the usable area (the display less
// panels and docks) and centred in it. Without a usable area (empty) the size is kept and the
// position is the area's origin. Always at least 1 × 1.
struct WindowPlacement {
  int x = 0;
  int y = 0;
  int width = 1;
  int height = 1;
  bool operator==(const WindowPlacement&) const = default;
};
WindowPlacement place_window(Size logical, double scale, Rect usable);

// Opens the window and runs the event loop until the window is closed. Arguments are the
// process's (argv[0] first). The window follows SDL's video driver, so SDL_VIDEODRIVER=dummy
// or offscreen runs it without a display. Frames run only when input, damage, an animation or
// the root's next wake-up instant need one; an idle window sleeps in the window system's
// event wait.
//
// The device scale is the window system's (drawable over window size) times VEMO_UI_SCALE
// when that is set to a number from 1 to 4.
tl::expected<void, LaunchError> run(Launch launch, int argc, char** argv);

// VEMO_UI_SCALE when it is a number from 1 to 4; else 1.
double ui_scale_from_environment();

// The positional paths and accepted flags of a command line; unknown options are an error.
tl::expected<LaunchRequest, LaunchError> parse_arguments(const std::vector<std::string>& extra_flags,
                                                         int argc, char** argv);

}  // namespace vemo_ui::launch
