/*
 * Renders small widget trees with the offscreen renderer and checks the resulting pixels. Fill,
 * Throws and BreaksCanvas are test widgets that paint a block, throw mid-draw, or break the cairo
 * context. RenderTest captures diagnostic lines in SetUp and restores the earlier sink in
 * TearDown. The tests cover colours and text placement, device scale, failures isolated by
 * render_resilient, canvas size limits, icon bounds, extension-based icon choice, theme lookup and
 * scaling, and cover-scaled image painting.
 */
#include <cairo.h>

#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/ui/diag.hpp"
#include "platform/ui/frame.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/image_store.hpp"
#include "platform/ui/offscreen.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/theme.hpp"
#include "platform/ui/widgets.hpp"

namespace vemo_ui {
namespace {

// A block of one colour, sized by the layout.
class Fill final : public Widget {
 public:
  // Both lengths default to flex, so an unsized Fill takes all the room the layout gives it.
  explicit Fill(Color c, Length w = Length::flex(), Length h = Length::flex()) : m_color(c), m_w(w), m_h(h) {}
  LayoutNode build_layout(LayoutContext&) override { return LayoutNode::leaf(this, m_w, m_h); }
  // Paints its whole laid-out bounds, which the layout sets in m_bounds before draw.
  void draw(Painter& p) override { p.fill_rect(m_bounds, m_color); }

 private:
  Color m_color;
  Length m_w, m_h;
};

class Throws final : public Widget {
 public:
  // A fixed 50 × 50 leaf still takes its place in a Column even though its drawing never
  // completes.
  LayoutNode build_layout(LayoutContext&) override { return LayoutNode::leaf(this, Length::fixed(50), Length::fixed(50)); }
  void draw(Painter& p) override {
    p.push_clip({0, 0, 1, 1});  // left pushed: the painter must unwind it
    throw std::runtime_error("broken widget");
  }
  // The diagnostic line for this failure must contain this name.
  std::string_view type_name() const override { return "Throws"; }
};

// Leaves the canvas context in an error state, as a bad path or matrix does.
class BreaksCanvas final : public Widget {
 public:
  LayoutNode build_layout(LayoutContext&) override { return LayoutNode::leaf(this, Length::fixed(50), Length::fixed(50)); }
  void draw(Painter& p) override {
    // A zero scale gives cairo a singular matrix, so the context enters an error state and the
    // rectangle and fill that follow draw nothing.
    cairo_scale(p.cairo(), 0, 0);
    cairo_rectangle(p.cairo(), 0, 0, 10, 10);
    cairo_fill(p.cairo());
  }
};

// Only r, g and b are compared; alpha is ignored. The default tolerance is two steps of an 8-bit
// channel.
bool near(Color a, Color b, double tol = 2.0 / 255) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// Counts pixels of a rectangle (device pixels) whose colour is close to `c`.
int count_near(const offscreen::OffscreenRenderer& r, Rect area, Color c, double tol) {
  int n = 0;
  // Coordinates are truncated to int, and the ranges stop before bottom() and right(), so a {0,
  // 40, 160, 24} rectangle covers rows 40 to 63.
  for (int y = static_cast<int>(area.y); y < static_cast<int>(area.bottom()); ++y)
    for (int x = static_cast<int>(area.x); x < static_cast<int>(area.right()); ++x)
      if (near(r.pixel(x, y), c, tol)) ++n;
  return n;
}

// Each test starts with the light theme and an empty lines vector, which the installed sink fills.
struct RenderTest : ::testing::Test {
  Theme theme = Theme::light();
  diag::Sink previous;
  std::vector<std::string> lines;
  void SetUp() override {
    previous = diag::set_sink([this](std::string_view l) { lines.emplace_back(l); });
  }
  // Restoring the earlier sink keeps the capturing lambda, which points at this fixture, from
  // outliving it.
  void TearDown() override { diag::set_sink(previous); }
};

TEST_F(RenderTest, SmallTreeRendersAtTheRequestedSizeWithItsColoursAndText) {
  const Color red = Color::hex(0xd02020);
  Column root;
  // The column stacks a 40-high red block, then the title line, then a Spacer that takes what is
  // left.
  root.push(std::make_unique<Fill>(red, Length::flex(), Length::fixed(40)));
  root.push(std::make_unique<Text>("Hello, Files", TextRole::Title));
  root.push(std::make_unique<Spacer>());

  auto r = offscreen::OffscreenRenderer::create(320, 200);
  ASSERT_TRUE(r);
  const auto report = r->render_resilient(root, theme);
  EXPECT_EQ(report.failures, 0);
  EXPECT_EQ(r->width(), 320);
  EXPECT_EQ(r->height(), 200);
  EXPECT_TRUE(near(r->pixel(5, 5), red));
  // Row 39 is the last row of the 40-high block and is red across the full width. Row 41 lies in
  // the text line, where x = 300 shows the background.
  EXPECT_TRUE(near(r->pixel(300, 39), red));
  EXPECT_TRUE(near(r->pixel(300, 41), theme.colors.window_background)) << "the text line is not full width";
  EXPECT_TRUE(near(r->pixel(5, 190), theme.colors.window_background));
  // The title's glyphs: solid text-coloured pixels inside its line, none right of it.
  const Rect text_line{0, 40, 160, 24};
  // The looser 0.08 tolerance admits the solid cores of anti-aliased glyphs; more than 40 such
  // pixels means the title was drawn.
  EXPECT_GT(count_near(*r, text_line, theme.colors.text, 0.08), 40);
  EXPECT_EQ(count_near(*r, {200, 40, 120, 24}, theme.colors.text, 0.08), 0);

  // The PNG round trip checks that the encoded image keeps the 320 × 200 canvas size.
  auto png = r->encode_png();
  ASSERT_TRUE(png);
  auto decoded = image_store::Image::from_png(*png);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->width(), 320);
  EXPECT_EQ(decoded->height(), 200);
}

TEST_F(RenderTest, DeviceScaleDrawsTheSameLayoutWithMorePixels) {
  Column root;
  root.push(std::make_unique<Fill>(Color::hex(0x2060d0), Length::fixed(10), Length::fixed(10)));
  // At scale 2.0 the 200 × 100 device canvas is 100 × 50 logical, so the 10 × 10 block covers
  // device pixels 0 to 19.
  auto r = offscreen::OffscreenRenderer::create(200, 100, 2.0);
  ASSERT_TRUE(r);
  r->render_resilient(root, theme);
  // Pixel 19 is the last device pixel of the block; pixel 21 is past it.
  EXPECT_TRUE(near(r->pixel(19, 19), Color::hex(0x2060d0)));
  EXPECT_TRUE(near(r->pixel(21, 21), theme.colors.window_background));
  EXPECT_EQ(r->logical_size(), (Size{100, 50}));
}

TEST_F(RenderTest, AFailingWidgetDoesNotStopTheFrame) {
  const Color green = Color::hex(0x20a040);
  Column root;
  root.push(std::make_unique<Throws>());
  root.push(std::make_unique<BreaksCanvas>());
  // Throws and BreaksCanvas take 50 each, so the 30-high green block spans y 100 to 130, and row
  // 115 falls inside it.
  root.push(std::make_unique<Fill>(green, Length::flex(), Length::fixed(30)));
  auto r = offscreen::OffscreenRenderer::create(100, 160);
  ASSERT_TRUE(r);
  const auto report = r->render_resilient(root, theme);
  // The exception and the broken canvas are each counted as one failure.
  EXPECT_EQ(report.failures, 2);
  // Green here shows that the clip left pushed by Throws was unwound and that the canvas error did
  // not spread to later siblings.
  EXPECT_TRUE(near(r->pixel(50, 115), green)) << "the sibling after the failures is drawn, unclipped";
  ASSERT_FALSE(lines.empty());
  // The first diagnostic line names the throwing widget by its type_name.
  EXPECT_NE(lines.front().find("Throws"), std::string::npos);
}

TEST_F(RenderTest, CanvasSizeOutOfRangeIsAnError) {
  // Zero width, negative height, a 40000-wide canvas and a zero device scale are all rejected.
  EXPECT_FALSE(offscreen::OffscreenRenderer::create(0, 10));
  EXPECT_FALSE(offscreen::OffscreenRenderer::create(10, -1));
  EXPECT_FALSE(offscreen::OffscreenRenderer::create(40000, 10));
  EXPECT_FALSE(offscreen::OffscreenRenderer::create(10, 10, 0));
}

// Every glyph draws something inside its square and nothing outside it.
TEST_F(RenderTest, EveryIconDrawsInsideItsSquare) {
  std::vector<icons::Icon> all{icons::Icon::folder()};
  // Adds one file icon for each category from 0 up to kFileCategoryCount.
  for (int i = 0; i < icons::kFileCategoryCount; ++i) all.push_back(icons::Icon::file(static_cast<icons::FileCategory>(i)));
  // The fixed upper bounds 9, 6 and 4 decide how many place, toolbar and badge icons are checked.
  for (unsigned i = 0; i <= 9; ++i) all.push_back(icons::Icon::place(i));
  for (int i = 0; i <= 6; ++i) all.push_back(icons::Icon::toolbar(static_cast<icons::ToolbarIcon>(i)));
  for (int i = 0; i <= 4; ++i) all.push_back(icons::Icon::badge(static_cast<icons::SyncBadge>(i)));
  const Color ink = Color::hex(0x000000);
  for (const auto& icon : all) {
    auto r = offscreen::OffscreenRenderer::create(48, 48);
    ASSERT_TRUE(r);
    // One does not override build_layout, so it takes Widget's own layout. It draws the icon at
    // (12, 12) with scale 2.0, inside the square that the checks below examine, 12 to 36 on each
    // axis.
    struct One final : Widget {
      icons::Icon icon;
      void draw(Painter& p) override { icons::draw_icon(p, icon, {12, 12}, 2.0, Color::hex(0x000000)); }
    } w;
    w.icon = icon;
    r->render_resilient(w, Theme::light());
    // Counts every pixel that differs from the background, so ink of any shade, anti-aliased edges
    // included, adds to inside.
    const int inside = 48 * 48 - count_near(*r, {0, 0, 48, 48}, Theme::light().colors.window_background, 0.02);
    // The wide 0.5 tolerance also accepts partly covered edge pixels as ink.
    EXPECT_GT(count_near(*r, {12, 12, 24, 24}, ink, 0.5), 8) << int(icon.kind) << "/" << int(icon.code);
    // With a 0.9 tolerance almost any darkened pixel counts, so the ten rows above the square must
    // stay untouched.
    EXPECT_EQ(count_near(*r, {0, 0, 48, 10}, ink, 0.9), 0) << int(icon.kind) << "/" << int(icon.code);
    EXPECT_GT(inside, 8);
  }
}

TEST(Icons, PathIconsFollowTheLastExtension) {
  struct Case {
    const char* path;
    bool dir;
    icons::Icon icon;
  };
  const Case cases[] = {
      {"/a/photo.JPG", false, icons::Icon::file(icons::FileCategory::Image)},
      {"/a/archive.tar.gz", false, icons::Icon::file(icons::FileCategory::Archive)},
      {"/a/notes.md", false, icons::Icon::file(icons::FileCategory::Text)},
      {"/a/.bashrc", false, icons::Icon::file(icons::FileCategory::Generic)},
      {"/a/trailing.", false, icons::Icon::file(icons::FileCategory::Generic)},
      {"/a/photos.png", true, icons::Icon::folder()},
  };
  // The extension is taken after the last dot without regard to case, so .JPG is an image and
  // .tar.gz an archive. A leading-dot name and a trailing dot count as no extension. A directory
  // is a folder whatever its name.
  for (const auto& c : cases) EXPECT_EQ(icons::icon_for_path(c.path, c.dir), c.icon) << c.path;
}

TEST(ThemeTest, NamesScalesAndColours) {
  // Lookup ignores case; an unknown name gives nothing.
  EXPECT_EQ(Theme::named("LIGHT")->name, "light");
  EXPECT_EQ(Theme::named("dark")->name, "dark");
  EXPECT_FALSE(Theme::named("solarized"));
  EXPECT_TRUE(Theme::dark().is_dark());
  EXPECT_FALSE(Theme::light().is_dark());
  // Scaling text by 2 gives the dark theme a body size of 26.
  EXPECT_DOUBLE_EQ(Theme::dark().with_text_scale(2).body_size(), 26);
  // The scale is clamped: 0.1 becomes 0.5 and 9 becomes 4.
  EXPECT_DOUBLE_EQ(Theme::dark().with_text_scale(0.1).text_scale, 0.5);
  EXPECT_DOUBLE_EQ(Theme::dark().with_text_scale(9).text_scale, 4);
  // Lifting moves away from the colour's own darkness in both themes.
  const Color dark = Theme::dark().colors.surface;
  const Color light = Theme::light().colors.surface;
  // lift brightens dark colours and darkens light ones, and a larger amount moves further.
  // hairline_on picks a light line on dark and a dark line on light.
  EXPECT_GT(Colors::lift(dark, 0.72).luminance(), dark.luminance());
  EXPECT_LT(Colors::lift(light, 0.72).luminance(), light.luminance());
  EXPECT_GT(Colors::lift(dark, 0.72).luminance(), Colors::lift(dark, 0.35).luminance());
  EXPECT_GT(Colors::hairline_on(dark).luminance(), 0.5);
  EXPECT_LT(Colors::hairline_on(light).luminance(), 0.5);
}

TEST_F(RenderTest, ImageCoverFillsTheTargetCroppingTheLongerSide) {
  // A 4 × 2 picture: left half red, right half blue, painted into a 20 × 20 square.
  std::vector<std::uint8_t> px(4 * 2 * 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      // Each pixel is written as one native 32-bit ARGB word: 0xffff0000 is opaque red and
      // 0xff0000ff opaque blue.
      const std::uint32_t v = x < 2 ? 0xffff0000u : 0xff0000ffu;
      std::memcpy(&px[(y * 4 + x) * 4], &v, 4);
    }
  // The stride of 16 is 4 pixels × 4 bytes.
  auto image = image_store::Image::from_argb32(px.data(), 4, 2, 16);
  ASSERT_TRUE(image);
  struct Cover final : Widget {
    const image_store::Image* image;
    // Covering 20 × 20 scales the 4 × 2 picture to 40 × 20, so only part of its width fits. Red
    // must show at the target's left and blue at its right.
    void draw(Painter& p) override { image_store::paint_image_cover(p, *image, {10, 10, 20, 20}, 0); }
  } w;
  w.image = &*image;
  auto r = offscreen::OffscreenRenderer::create(40, 40);
  ASSERT_TRUE(r);
  r->render_resilient(w, theme);
  EXPECT_TRUE(near(r->pixel(11, 11), Color::hex(0xff0000), 0.1));
  EXPECT_TRUE(near(r->pixel(28, 28), Color::hex(0x0000ff), 0.1));
  // Points just left of and above the target show that the crop stays inside it.
  EXPECT_TRUE(near(r->pixel(8, 20), theme.colors.window_background)) << "nothing outside the target";
  EXPECT_TRUE(near(r->pixel(20, 8), theme.colors.window_background));
}

}  // namespace
}  // namespace vemo_ui
