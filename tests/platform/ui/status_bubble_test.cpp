/*
 * Checks the status bubble's timing and sizing using only times the test passes in. A poke shows
 * the bubble fully opaque for kHold, and then its alpha falls linearly to zero over kFade. Poking
 * again, or ending a hover, restarts the hold, and a hover before any poke shows nothing. Each
 * point asks alpha, is_visible, needs_frame, is_fading and next_change about the same instant, so
 * they must agree. pill_size is checked for padding around the measured label at several text
 * scales.
 */
#include "platform/ui/status_bubble.hpp"

#include <gtest/gtest.h>

#include "platform/ui/text_renderer.hpp"
#include "platform/ui/theme.hpp"

namespace vemo_ui::status_bubble {
namespace {

using namespace std::chrono_literals;
// A fixed instant well past the clock's zero; every call takes its time from here, so no real
// clock is read.
const Instant t0 = Instant{} + 1000s;

TEST(StatusBubble, HoldsThenFadesLinearlyOnTheInjectedClock) {
  StatusBubble b;
  EXPECT_EQ(b.alpha(t0), 0);
  EXPECT_FALSE(b.is_visible(t0));
  EXPECT_FALSE(b.needs_frame(t0));
  b.poke(t0);
  const Duration half_fade = StatusBubble::kFade / 2;
  struct Point {
    Duration at;
    double alpha;
    bool fading;
  };
  // Worked points: alpha stays 1 until just before kHold, is 0.5 halfway through the fade, and is
  // 0 and no longer fading once kHold + kFade has passed; a frame is needed only while something
  // is visible.
  for (const auto& p : {Point{0s, 1, false}, Point{StatusBubble::kHold - 1ms, 1, false},
                        Point{StatusBubble::kHold + half_fade, 0.5, true},
                        Point{StatusBubble::kHold + StatusBubble::kFade, 0, false}, Point{60s, 0, false}}) {
    EXPECT_NEAR(b.alpha(t0 + p.at), p.alpha, 1e-9);
    EXPECT_EQ(b.is_visible(t0 + p.at), p.alpha > 0);
    EXPECT_EQ(b.needs_frame(t0 + p.at), p.alpha > 0);
    EXPECT_EQ(b.is_fading(t0 + p.at), p.fading);
  }
  // next_change points at the end of the current phase: the end of the hold while holding, the end
  // of the fade while fading, and nothing once hidden.
  EXPECT_EQ(b.next_change(t0 + 1s), t0 + StatusBubble::kHold);
  EXPECT_EQ(b.next_change(t0 + StatusBubble::kHold + 1ms), t0 + StatusBubble::kHold + StatusBubble::kFade);
  EXPECT_EQ(b.next_change(t0 + StatusBubble::kHold + StatusBubble::kFade), std::nullopt);
}

TEST(StatusBubble, PokingAgainRestartsTheHold) {
  StatusBubble b;
  b.poke(t0);
  b.poke(t0 + 2s);
  EXPECT_EQ(b.alpha(t0 + 2s + StatusBubble::kHold - 1ms), 1);
  EXPECT_EQ(b.alpha(t0 + 2s + StatusBubble::kHold + StatusBubble::kFade), 0);
}

TEST(StatusBubble, HoverKeepsItOpaqueAndLeavingStartsTheHoldAgain) {
  StatusBubble b;
  b.poke(t0);
  b.set_hover(true, t0 + 1s);
  EXPECT_EQ(b.alpha(t0 + 30s), 1);
  // A hovered bubble does not change, so it asks for no frames and no wake-up time.
  EXPECT_FALSE(b.needs_frame(t0 + 30s));
  EXPECT_EQ(b.next_change(t0 + 30s), std::nullopt);
  b.set_hover(false, t0 + 30s);
  EXPECT_EQ(b.alpha(t0 + 30s + StatusBubble::kHold - 1ms), 1);
  EXPECT_EQ(b.alpha(t0 + 30s + StatusBubble::kHold + StatusBubble::kFade), 0);
}

TEST(StatusBubble, HoverBeforeAnyPokeShowsNothing) {
  StatusBubble b;
  // Hover only holds a bubble that is already showing; it never shows one by itself.
  b.set_hover(true, t0);
  EXPECT_EQ(b.alpha(t0), 0);
  b.set_hover(false, t0 + 1s);
  EXPECT_EQ(b.alpha(t0 + 1s), 0);
}

// The pill's text fits inside it at every text scale, with room on every side that grows
// with larger text.
TEST(StatusBubble, PillHoldsItsTextAtEveryTextScale) {
  TextRenderer text;
  const std::string label = "128 items, 3 selected (4.2 MB)";
  for (const double t : {0.5, 1.0, 1.5, 2.0, 3.0, 4.0}) {
    SCOPED_TRACE(::testing::Message() << "text scale " << t);
    const Theme theme = Theme::dark().with_text_scale(t);
    // The text is measured at 12 * text_scale, so at 24 for scale 2, and the pill must exceed it
    // by 12 * f on each side across and 6 * f on each side down.
    const double size = 12 * theme.text_scale, f = theme.text_length_scale();
    const TextMetrics m = text.measure(label, TextStyle{.size = size});
    const Size pill = StatusBubble::pill_size(text, label, size, f);
    EXPECT_GE(pill.width, m.width + 2 * 12 * f);
    EXPECT_GE(pill.height, m.height + 2 * 6 * f);
  }
}

}  // namespace
}  // namespace vemo_ui::status_bubble
