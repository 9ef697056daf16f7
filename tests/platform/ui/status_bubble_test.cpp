#include "platform/ui/status_bubble.hpp"

#include <gtest/gtest.h>

namespace vemo_ui::status_bubble {
namespace {

using namespace std::chrono_literals;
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
  for (const auto& p : {Point{0s, 1, false}, Point{StatusBubble::kHold - 1ms, 1, false},
                        Point{StatusBubble::kHold + half_fade, 0.5, true},
                        Point{StatusBubble::kHold + StatusBubble::kFade, 0, false}, Point{60s, 0, false}}) {
    EXPECT_NEAR(b.alpha(t0 + p.at), p.alpha, 1e-9);
    EXPECT_EQ(b.is_visible(t0 + p.at), p.alpha > 0);
    EXPECT_EQ(b.needs_frame(t0 + p.at), p.alpha > 0);
    EXPECT_EQ(b.is_fading(t0 + p.at), p.fading);
  }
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
  EXPECT_FALSE(b.needs_frame(t0 + 30s));
  EXPECT_EQ(b.next_change(t0 + 30s), std::nullopt);
  b.set_hover(false, t0 + 30s);
  EXPECT_EQ(b.alpha(t0 + 30s + StatusBubble::kHold - 1ms), 1);
  EXPECT_EQ(b.alpha(t0 + 30s + StatusBubble::kHold + StatusBubble::kFade), 0);
}

TEST(StatusBubble, HoverBeforeAnyPokeShowsNothing) {
  StatusBubble b;
  b.set_hover(true, t0);
  EXPECT_EQ(b.alpha(t0), 0);
  b.set_hover(false, t0 + 1s);
  EXPECT_EQ(b.alpha(t0 + 1s), 0);
}

}  // namespace
}  // namespace vemo_ui::status_bubble
