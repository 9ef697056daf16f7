// The toolkit in a real window: the demo tree under Xvfb, driven with xdotool and captured
// with ImageMagick's import.

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/ui/color.hpp"
#include "platform/ui/image_store.hpp"
#include "platform/ui/theme.hpp"
#include "support/test_dir.hpp"
#include "x_session.hpp"

#include <cairo.h>

namespace vemo::e2e {
namespace {

using namespace std::chrono_literals;

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pixels are stored row by row, so (x, y) is at index y * width + x; at() checks no bounds, so
// callers must keep x and y inside the picture.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB
  std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// Decodes the PNG through the toolkit's image store, then copies it out of the cairo surface.
// Returns nothing when decoding fails.
std::optional<Picture> load_png(const std::filesystem::path& p) {
  auto image = vemo_ui::image_store::Image::from_png(read_file(p));
  if (!image) return std::nullopt;
  Picture pic{image->width(), image->height(), {}};
  cairo_surface_t* s = image->surface();
  // Cairo requires a flush before its raw pixel memory is read, so that pending drawing has landed
  // in it.
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) {
      std::uint32_t v;
      // Rows are addressed by the surface's stride, which may be larger than width * 4. memcpy
      // reads the native-endian 32-bit pixel without an aliasing cast, and the mask drops the
      // upper byte, which holds alpha or nothing in cairo's 32-bit formats.
      std::memcpy(&v, data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, 4);
      pic.rgb.push_back(v & 0xffffff);
    }
  return pic;
}

// Each of the three channels may differ by at most tol. For example, 0x102030 and 0x112030 match
// with tol 1 (red differs by 1) but not with tol 0.
bool close_rgb(std::uint32_t a, std::uint32_t b, int tol) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > tol) return false;
  return true;
}

// Each channel in 0..1 is scaled to 0..255 and rounded: 0.5 gives lround(127.5) = 128.
std::uint32_t rgb_of(vemo_ui::Color c) {
  auto ch = [](double v) { return static_cast<std::uint32_t>(std::lround(v * 255)); };
  return (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

// Counts the pixels within 2 per channel of the colour. An area reaching past the picture gives 0,
// so an empty Picture from a failed capture counts nothing.
int count_colour(const Picture& p, vemo_ui::Rect area, std::uint32_t colour) {
  if (area.right() > p.width || area.bottom() > p.height) return 0;
  int n = 0;
  for (int y = static_cast<int>(area.y); y < static_cast<int>(area.bottom()); ++y)
    for (int x = static_cast<int>(area.x); x < static_cast<int>(area.right()); ++x)
      if (close_rgb(p.at(x, y), colour, 2)) ++n;
  return n;
}

class UiWindow : public ::testing::Test {
 protected:
  // A missing Xvfb skips the test, while a missing xdotool or import fails it. The server optional
  // stays empty if start fails, and the ASSERT then ends the test.
  void SetUp() override {
    if (!find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    // scripts/install-deps brings these with Xvfb: their absence is a broken setup.
    for (const char* tool : {"xdotool", "import"}) ASSERT_TRUE(find_program(tool)) << tool << " is not installed";
    // XServer has no move assignment, so it can only enter the optional by move construction
    // through emplace.
    if (auto started = XServer::start()) server.emplace(std::move(*started));
    ASSERT_TRUE(server) << "Xvfb did not start";
  }

  // Runs on this test's private display; run_command discards the command's standard error.
  CommandResult x(const std::string& command) { return run_command(server->display(), command); }
  // Captures the window into a PNG in the test directory, overwriting any earlier file with that
  // name. The 20 s timeout bounds a hung import. Any failure is recorded as non-fatal and returns
  // an empty Picture, which the callers' size and count checks reject.
  Picture capture(const std::string& window, const std::string& name) {
    const auto file = dir.path() / name;
    EXPECT_EQ(x("timeout 20 import -window " + window + " png:" + file.string()).status, 0);
    auto pic = load_png(file);
    EXPECT_TRUE(pic) << "cannot read " << file;
    return pic.value_or(Picture{});
  }

  std::optional<XServer> server;
  testing::TestDir dir;
};

TEST_F(UiWindow, DemoWindowMatchesOffscreenReactsToClicksAndKeysAndIdlesWithoutCpu) {
  const auto out = dir.path() / "stdout";
  // The demo runs in the background with its standard output in a file, which wait_for_line later
  // polls for the demo's log lines.
  Child demo(server->display(), {UI_DEMO_PATH, "--size", "960x600"}, out);
  // --sync makes xdotool wait until a window with exactly this title exists, capped by timeout 30.
  // The window ids are printed one per line, and the first one is used.
  const auto found = x("timeout 30 xdotool search --sync --name '^Toolkit demo$'");
  ASSERT_EQ(found.status, 0) << "the window did not appear";
  const std::string window = found.out.substr(0, found.out.find('\n'));
  x("xdotool mousemove 0 0");  // keep the pointer off the window: no hover

  // Once the status pill has faded, the window shows exactly the offscreen picture. The
  // window is captured until it does (or 15 s pass), so a slow start cannot fail the test.
  const auto offscreen_file = dir.path() / "offscreen.png";
  // The same program renders its settled frame offscreen at the same size, to serve as the
  // reference picture.
  ASSERT_EQ(run_command(server->display(), std::string(UI_DEMO_PATH) + " --png " + offscreen_file.string() +
                                              " --size 960x600 --settled").status,
            0);
  const auto drawn = load_png(offscreen_file);
  ASSERT_TRUE(drawn);
  ASSERT_EQ(drawn->width, 960);
  ASSERT_EQ(drawn->height, 600);
  // Returns -1 on any size mismatch, including the empty picture from a failed capture, so the
  // loop never mistakes such a capture for a match. Colours must agree within 1 per channel.
  auto differing_pixels = [&](const Picture& shown) {
    if (shown.width != drawn->width || shown.height != drawn->height) return -1;
    int n = 0;
    for (int y = 0; y < shown.height; ++y)
      for (int xx = 0; xx < shown.width; ++xx)
        if (!close_rgb(shown.at(xx, y), drawn->at(xx, y), 1)) ++n;
    return n;
  };
  std::this_thread::sleep_for(3000ms);
  Picture shown;
  int differing = -1;
  // Captures every 500 ms until no pixel differs or 15 s pass. shown keeps the last capture, which
  // the toolbar check below reuses as the picture taken before the click.
  for (const auto deadline = std::chrono::steady_clock::now() + 15s;
       differing != 0 && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(500ms)) {
    shown = capture(window, "window.png");
    differing = differing_pixels(shown);
  }
  EXPECT_EQ(differing, 0) << "window and offscreen pictures differ";
  if (differing != 0) {
    // Keep both pictures for whoever looks at the failure.
    const auto keep = std::filesystem::temp_directory_path() / ("ui-e2e-" + std::to_string(::getpid()));
    std::filesystem::create_directories(keep);
    std::filesystem::copy_file(dir.path() / "window.png", keep / "window.png");
    std::filesystem::copy_file(offscreen_file, keep / "offscreen.png");
    ADD_FAILURE() << "pictures kept in " << keep;
  }

  // Idle: the window sleeps in the event wait.
  const long before = demo.cpu_ticks();
  std::this_thread::sleep_for(3s);
  const long idle_ticks = demo.cpu_ticks() - before;
  // The tick count is also stored as a property in gtest's XML report.
  RecordProperty("idle_cpu_ticks_over_3s", static_cast<int>(idle_ticks));
  std::cout << "idle window: " << idle_ticks << " CPU ticks in 3 s\n";
  EXPECT_LE(idle_ticks, 5) << "an idle window must not use CPU (ticks of " << sysconf(_SC_CLK_TCK) << " Hz)";

  // A click on "Paint" flips the swatch from the accent to the danger colour.
  const auto theme = vemo_ui::Theme::dark();
  // The toolbar strip is the top 400 by 48 pixels of the window. The first check runs on the
  // capture from before the click, where no danger colour may appear.
  const vemo_ui::Rect toolbar{0, 0, 400, 48};
  EXPECT_EQ(count_colour(shown, toolbar, rgb_of(theme.colors.danger)), 0);
  x("xdotool mousemove --window " + window + " 82 24 click 1");
  // The demo's log line confirms the click arrived, so the polling after it tests only whether the
  // screen was redrawn.
  ASSERT_TRUE(wait_for_line(out, "Swatch: danger", 10s));
  int danger_pixels = 0;
  // Captures every 100 ms until the toolbar holds more than 500 danger-coloured pixels, for at
  // most 10 s.
  for (const auto deadline = std::chrono::steady_clock::now() + 10s;
       danger_pixels <= 500 && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(100ms))
    danger_pixels = count_colour(capture(window, "painted.png"), toolbar, rgb_of(theme.colors.danger));
  EXPECT_GT(danger_pixels, 500) << "the swatch did not change colour on screen";

  // Typing into the field and pressing Enter commits the text.
  x("xdotool mousemove --window " + window + " 400 24 click 1");
  // A 30 ms delay separates the keystrokes.
  x("xdotool type --delay 30 hello");
  x("xdotool key Return");
  EXPECT_TRUE(wait_for_line(out, "commit demo.input: hello", 10s));

  // Sends SIGTERM and requires a clean exit within 30 s; after that the demo is killed and the
  // result is nothing.
  const auto ended = demo.wait_exit(30s, Child::Signal::Terminate);
  EXPECT_TRUE(exited_cleanly(ended)) << "ui-demo " << describe_exit(ended);
}

}  // namespace
}  // namespace vemo::e2e
