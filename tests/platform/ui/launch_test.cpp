/*
 * Tests for the launcher: command-line parsing, window placement inside the usable screen area,
 * SDL key names and modifiers, and full runs of `run` on SDL's dummy video driver. Each run fills
 * a Launch with an app id, a persisted-state opener and a widget factory. on_started receives the
 * Host, and its post queues a task that runs with the Session, which can dispatch input, run a
 * frame, take a screenshot and quit so that `run` returns. Probe widgets report what reached them
 * through pointers into the test's locals, and the test checks those after `run` returns.
 */
#include "platform/ui/launch.hpp"

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/ui/clipboard.hpp"
#include "platform/ui/sdl_keys.hpp"
#include "platform/ui/services.hpp"
#include "platform/ui/widgets.hpp"
#include "support/test_dir.hpp"

namespace vemo_ui::launch {
namespace {

// The pointers point into the strings held by args, so args must stay alive and unchanged while
// the result is used; the trailing null follows the argv convention.
std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> out;
  for (auto& a : args) out.push_back(a.data());
  out.push_back(nullptr);
  return out;
}

TEST(LaunchArguments, PathsAndAcceptedFlagsPassUnknownOptionsFail) {
  // args[0] is the program name. The flag before "--" counts as a flag, and every word after "--",
  // even one that looks like an option, is a path.
  std::vector<std::string> args{"files", "a", "--open-share-stdin", "--", "--b", "--open-share-stdin"};
  auto argv = argv_of(args);
  auto r = parse_arguments({"--open-share-stdin"}, static_cast<int>(args.size()), argv.data());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->paths, (std::vector<std::filesystem::path>{"a", "--b", "--open-share-stdin"}));
  EXPECT_EQ(r->flags, (std::vector<std::string>{"--open-share-stdin"}));

  std::vector<std::string> bad{"files", "--bogus"};
  auto bad_argv = argv_of(bad);
  // No flags are accepted here, so any option is unknown.
  auto e = parse_arguments({}, 2, bad_argv.data());
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().kind, LaunchError::Kind::Arguments);
  EXPECT_EQ(e.error().to_string(), "invalid command line: unknown option --bogus");
}

TEST(LaunchPlacement, TheWindowFitsInsideTheUsableAreaAtEveryScale) {
  struct Case {
    Size logical;
    double scale;
    Rect usable;
    WindowPlacement expected;
  };
  const Rect screen{0, 32, 1600, 968};  // a 1600 × 1000 display less a top panel
  // Worked for the first case: 1280 × 800 at scale 1 leaves (1600 − 1280)/2 = 160 on each side and
  // (968 − 800)/2 = 84 above, so y = 32 + 84 = 116. At scale 2 the window would be 2560 × 1600,
  // larger than the area, so it takes the whole area. A 700 × 400 window at scale 2 is 1400 × 800
  // and is centred at x = 100.
  const Case cases[] = {
      {{1280, 800}, 1, screen, {160, 116, 1280, 800}},               // fits: centred
      {{1280, 800}, 2, screen, {0, 32, 1600, 968}},                  // twice as large: the whole area
      {{1280, 800}, 1.5, screen, {0, 32, 1600, 968}},
      {{1280, 800}, 3, {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}},  // a second display to the right
      {{700, 400}, 2, screen, {100, 116, 1400, 800}},
      {{1280, 800}, 2, {}, {0, 0, 2560, 1600}},                      // no usable area known: the size asked
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.logical.width << "x" << c.logical.height << " at " << c.scale);
    const auto placed = place_window(c.logical, c.scale, c.usable);
    EXPECT_EQ(placed, c.expected);
    // With no usable area the size is returned unbounded, so the containment checks apply only
    // when an area is known.
    if (!c.usable.empty()) {
      EXPECT_GE(placed.x, c.usable.x);
      EXPECT_GE(placed.y, c.usable.y);
      EXPECT_LE(placed.x + placed.width, c.usable.right());
      EXPECT_LE(placed.y + placed.height, c.usable.bottom());
    }
  }
}

TEST(SdlKeys, NamesFollowTheW3cKeyValues) {
  const std::pair<SDL_Keycode, const char*> cases[] = {
      {SDLK_RETURN, "Enter"},   {SDLK_KP_ENTER, "Enter"}, {SDLK_ESCAPE, "Escape"}, {SDLK_DOWN, "ArrowDown"},
      {SDLK_BACKSPACE, "Backspace"}, {SDLK_APPLICATION, "ContextMenu"}, {SDLK_F2, "F2"}, {SDLK_a, "a"},
      {SDLK_SLASH, "/"},         {SDLK_SPACE, " "},        {0xe4, "ä"},             {SDLK_PRINTSCREEN, "Unidentified"},
  };
  for (auto [code, name] : cases) EXPECT_EQ(sdl_keys::key_name(code), name);
  // Command and either Control key count as the primary modifier, but Shift and Alt together do
  // not.
  EXPECT_TRUE(sdl_keys::modifiers(KMOD_LGUI).primary());
  EXPECT_TRUE(sdl_keys::modifiers(KMOD_RCTRL).primary());
  EXPECT_FALSE(sdl_keys::modifiers(KMOD_SHIFT | KMOD_ALT).primary());
}

// The launcher runs without a display on SDL's dummy driver: the window opens, a task posted
// from another thread delivers input and takes a screenshot, and quitting ends `run`.
struct EnvProbe final : Widget {
  // Points at an optional owned by the test, which then shows whether the environment was set and
  // to what.
  std::optional<InteractionEnvironment>* seen;
  void set_interaction_environment(const InteractionEnvironment& env) override { *seen = env; }
};

TEST(Launch, RunsHeadlessOnTheDummyDriver) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  vemo::testing::TestDir state;
  // XDG_STATE_HOME points at a temporary directory, so persisted state is written there instead of
  // the user's state directory.
  setenv("XDG_STATE_HOME", state.path().c_str(), 1);

  Button* button = nullptr;
  int clicks = 0;
  std::vector<ControlInvocation> handed;
  std::optional<std::size_t> png_size;
  Size seen;
  std::string actor;
  std::optional<InteractionEnvironment> env;
  std::optional<std::string> clipboard;

  Launch launch;
  launch.app_id = "org.vemo.LaunchTest";
  launch.title = "test";
  // The session later reports exactly this size as its logical size.
  launch.default_window_size = [] { return Size{320, 200}; };
  launch.persisted_state = [&](const persist::OpenRequest& r) {
    auto doc = persist::open(r);
    // The actor is four bytes, the ASCII codes of "test"; actor_hex renders them as 74657374, and
    // the factory reads that back through the request.
    doc.set_actor({'t', 'e', 's', 't'});
    return doc;
  };
  launch.factory = [&](const LaunchRequest& request) -> tl::expected<std::unique_ptr<Widget>, std::string> {
    actor = request.persisted != nullptr ? request.persisted->actor_hex() : "";
    auto root = std::make_unique<Column>();
    button = &root->push(std::make_unique<Button>("Go"));
    // The button sits at the top left of the column at 100 × 40, so the point (20, 20) used below
    // lands on it.
    button->with_id("test.go").with_size(100, 40).on_action([&] { ++clicks; });
    root->push(std::make_unique<EnvProbe>()).seen = &env;
    return root;
  };
  launch.on_control_invocation = [&](Session&, const ControlInvocation& inv) { handed.push_back(inv); };
  launch.on_started = [&](std::shared_ptr<Host> host) {
    // The task is posted from a separate thread and runs with the session; its final quit is what
    // ends `run`.
    std::thread([host, &png_size, &seen, &clipboard] {
      host->post([&](Session& s) {
        seen = s.logical_size();
        s.dispatch(PointerEvent{PointerAction::Press, {20, 20}, PointerButton::Primary, {}, 1});
        s.dispatch(PointerEvent{PointerAction::Release, {20, 20}, PointerButton::Primary, {}, 1});
        // The screenshot is taken after a frame has run, and its PNG must be more than 100 bytes.
        s.run_frame();
        if (auto png = s.screenshot_png()) png_size = png->size();
        // The copy is read back through SystemClipboard while the window still exists; after `run`
        // the same copy fails.
        if (text_selection::clipboard_copy("/home/u/Report.odt")) clipboard = SystemClipboard().text();
        s.quit();
      });
    }).detach();
  };
  std::string program = "launch_test";
  char* argv[] = {program.data(), nullptr};
  auto result = run(std::move(launch), 1, argv);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(seen, (Size{320, 200}));
  EXPECT_EQ(clicks, 1);
  // The button's id reaches on_control_invocation exactly once, with no value.
  EXPECT_EQ(handed, (std::vector<ControlInvocation>{{"test.go", std::nullopt}}));
  ASSERT_TRUE(png_size);
  EXPECT_GT(*png_size, 100u);
  EXPECT_EQ(actor, "74657374");
  ASSERT_TRUE(env) << "the environment reaches the children before the first frame";
  EXPECT_TRUE(env->headless);
  EXPECT_EQ(clipboard, "/home/u/Report.odt");
  EXPECT_FALSE(text_selection::clipboard_copy("x")) << "no clipboard once the window is gone";
}

// An animation whose last step is taken while a frame is drawn: the launcher must draw one
// more frame (the end state) by itself, with no input arriving.
struct EndsDuringAFrame final : Widget {
  int* draws;
  // Frames are requested only before the third draw. The fourth draw has to come from the launcher
  // on its own, and it pushes SDL_QUIT to end the run.
  bool needs_animation_frame() const override { return *draws < 3; }
  void draw(Painter&) override {
    if (++*draws == 4) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  }
};

TEST(Launch, DrawsTheEndStateOfAnAnimationWithoutInput) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  int draws = 0;
  Launch launch;
  launch.app_id = "org.vemo.LaunchTest";
  launch.persisted_state = [](const persist::OpenRequest& r) { return persist::Document::in_memory(r.app_id); };
  launch.factory = [&](const LaunchRequest&) -> tl::expected<std::unique_ptr<Widget>, std::string> {
    auto root = std::make_unique<EndsDuringAFrame>();
    root->draws = &draws;
    return root;
  };
  // Only a safety net so that a missing frame fails instead of hanging.
  launch.on_started = [](std::shared_ptr<Host> host) {
    std::thread([host] {
      // After twenty seconds the posted quit ends `run` even if the fourth frame never comes, and
      // the draw count then fails the check.
      std::this_thread::sleep_for(std::chrono::seconds(20));
      host->post([](Session& s) { s.quit(); });
    }).detach();
  };
  std::string program = "launch_test";
  char* argv[] = {program.data(), nullptr};
  ASSERT_TRUE(run(std::move(launch), 1, argv));
  EXPECT_EQ(draws, 4);
}

// A drop from another application arrives as its files one by one and then its end: the
// root gets them as one event once the drop is complete, and nothing of a text drop.
struct DropProbe final : Widget {
  std::vector<FilesDroppedEvent>* drops;
  EventResult handle_event(const Event& event, EventContext&) override {
    // Only the combined files event is recorded, but every event is reported Handled.
    if (const auto* dropped = std::get_if<FilesDroppedEvent>(&event)) drops->push_back(*dropped);
    return EventResult::Handled;
  }
};

TEST(Launch, FilesDroppedByAnotherApplicationArriveAsOneEvent) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::vector<FilesDroppedEvent> drops;
  Launch launch;
  launch.app_id = "org.vemo.LaunchTest";
  launch.persisted_state = [](const persist::OpenRequest& r) { return persist::Document::in_memory(r.app_id); };
  launch.factory = [&](const LaunchRequest&) -> tl::expected<std::unique_ptr<Widget>, std::string> {
    auto root = std::make_unique<DropProbe>();
    root->drops = &drops;
    return root;
  };
  launch.on_started = [](std::shared_ptr<Host> host) {
    host->post([](Session& s) {
      // SDL_strdup gives each event its own copy, because SDL hands drop strings to the receiver
      // to free.
      const auto push = [](Uint32 type, const char* file) {
        SDL_Event e{};
        e.type = type;
        e.drop.file = file != nullptr ? SDL_strdup(file) : nullptr;
        SDL_PushEvent(&e);
      };
      // The first drop holds two files with a text item between them and then its end; the text is
      // left out of the event.
      push(SDL_DROPBEGIN, nullptr);
      push(SDL_DROPFILE, "/home/u/photo one.jpg");
      push(SDL_DROPTEXT, "some text");
      push(SDL_DROPFILE, "/home/u/notes.txt");
      push(SDL_DROPCOMPLETE, nullptr);
      push(SDL_DROPBEGIN, nullptr);
      push(SDL_DROPCOMPLETE, nullptr);  // an empty drop is nothing
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      // The quit is queued behind the drops, so `run` stops once they have been handled.
      SDL_PushEvent(&quit);
      (void)s;
    });
  };
  std::string program = "launch_test";
  char* argv[] = {program.data(), nullptr};
  ASSERT_TRUE(run(std::move(launch), 1, argv));
  ASSERT_EQ(drops.size(), 1u);
  // The paths keep their order and their spaces, and the empty second drop added no event.
  EXPECT_EQ(drops[0].paths, (std::vector<std::string>{"/home/u/photo one.jpg", "/home/u/notes.txt"}));
}

TEST(Launch, FactoryFailureIsAPrintableError) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  Launch launch;
  launch.app_id = "org.vemo.LaunchTest";
  launch.persisted_state = [](const persist::OpenRequest& r) { return persist::Document::in_memory(r.app_id); };
  launch.factory = [](const LaunchRequest&) -> tl::expected<std::unique_ptr<Widget>, std::string> {
    // The factory's message is carried into the launch error.
    return tl::unexpected(std::string("cannot make an empty path absolute"));
  };
  std::string program = "launch_test";
  char* argv[] = {program.data(), nullptr};
  auto result = run(std::move(launch), 1, argv);
  ASSERT_FALSE(result);
  // to_string puts the launcher's prefix in front of the factory's message.
  EXPECT_EQ(result.error().to_string(), "cannot start the application: cannot make an empty path absolute");
}

}  // namespace
}  // namespace vemo_ui::launch
