/*
 * Tests command-line parsing and the decisions built on it. Options looks values and flags up by
 * name. parse_canvas_size and parse_text_scale fall back to defaults on text they refuse.
 * choose_actor picks an actor name, requested chooses between help, version and a normal run, and
 * display_reachable reads the display variables.
 */
#include "main/options.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace vemo::app {
namespace {

TEST(Options, BothFormsFirstMatchWinsTrailingFlagIsAbsent) {
  const struct {
    std::vector<std::string> arguments;
    std::optional<std::string> size;
  } cases[] = {
      {{"--size", "800x600"}, "800x600"},
      {{"--size=800x600"}, "800x600"},
      {{"--size=640x480", "--size", "800x600"}, "640x480"},
      {{"--size", "800x600", "--size=1x1"}, "800x600"},
      {{"--size"}, std::nullopt},
      {{"--sizes=1x1"}, std::nullopt},
      {{"--size="}, ""},
      {{"--size", "--path"}, "--path"},
      {{}, std::nullopt},
  };
  // Both the "--size VALUE" and "--size=VALUE" forms count, and the first one wins. A trailing
  // "--size" with nothing after it has no value. "--sizes" does not match. "--size=" gives an
  // empty value. The next argument is taken even when it looks like an option.
  for (const auto& c : cases) EXPECT_EQ(Options(c.arguments).value("--size"), c.size) << ::testing::PrintToString(c.arguments);
  // --shots at the very end has no value, just like --size.
  EXPECT_FALSE(Options({"--shots"}).value("--shots"));
  // A flag is found after positional arguments, not only before them.
  EXPECT_TRUE(Options({"a", "--open-share-stdin"}).has_flag("--open-share-stdin"));
}

TEST(Options, CanvasSize) {
  const struct {
    const char* text;
    CanvasSize size;
  } cases[] = {
      {"640X480", {640, 480}}, {"640x480", {640, 480}}, {"0x0", {0, 0}},     {"640", {1200, 720}},
      {"0x", {1200, 720}},     {"x5", {1200, 720}},     {"-1x5", {1200, 720}}, {"4294967296x1", {1200, 720}},
      {"+2x3", {2, 3}},        {" 2x3", {1200, 720}},   {"2x3x4", {1200, 720}},
  };
  // Accepts two unsigned decimal numbers joined by x or X, a leading plus included; leading
  // blanks, a third part, a missing side, a minus sign or 4294967296 give the 1200×720 default.
  for (const auto& c : cases) EXPECT_EQ(parse_canvas_size(c.text), c.size) << c.text;
}

TEST(Options, TextScale) {
  const struct {
    const char* text;
    float scale;
  } cases[] = {{"4", 4.0f}, {"0.5", 0.5f}, {"1.25", 1.25f}, {"4.01", 1.0f}, {"0.4", 1.0f},
               {"NaN", 1.0f}, {"abc", 1.0f}, {"inf", 1.0f}, {"", 1.0f},     {"2x", 1.0f}};
  // Accepted scales run from 0.5 to 4 inclusive; anything outside that range, NaN, infinity, empty
  // text or trailing characters give 1.0.
  for (const auto& c : cases) EXPECT_EQ(parse_text_scale(c.text), c.scale) << c.text;
}

TEST(Options, ActorChoice) {
  // A non-empty first argument is used as it is; otherwise "files-" plus the second argument, or,
  // when that is empty too, the first twelve characters of the third.
  EXPECT_EQ(choose_actor("quick.app", "u1", "0123456789abcdef"), "quick.app");
  EXPECT_EQ(choose_actor("", "u1", "0123456789abcdef"), "files-u1");
  EXPECT_EQ(choose_actor(std::nullopt, "", "0123456789abcdef"), "files-0123456789ab");
}

TEST(Options, HelpOrVersionBeforeTheEndOfOptions) {
  const struct {
    std::vector<std::string> arguments;
    Request request;
  } cases[] = {
      {{}, Request::Run},
      {{"/tmp"}, Request::Run},
      {{"--version", "--help"}, Request::Version},
      {{"/tmp", "-h", "--version"}, Request::Help},
      {{"--", "--help"}, Request::Run},
      {{"--shots", "out.png", "--version"}, Request::Version},
  };
  // The first help or version option, in argument order, decides, even after other options and
  // their values; after "--" neither counts.
  for (const auto& c : cases)
    EXPECT_EQ(requested(Options(c.arguments)), c.request) << ::testing::PrintToString(c.arguments);
}

TEST(Options, ADisplayIsReachableThroughAnyOfItsVariables) {
  const std::optional<std::string> none, empty = "", set = ":0";
  // Empty values count as unset, and any single non-empty variable makes a display reachable.
  EXPECT_FALSE(display_reachable(none, none, none));
  EXPECT_FALSE(display_reachable(empty, empty, empty));
  EXPECT_TRUE(display_reachable(set, none, none));
  EXPECT_TRUE(display_reachable(none, std::string("wayland-0"), none));
  EXPECT_TRUE(display_reachable(empty, none, std::string("dummy")));
}

}  // namespace
}  // namespace vemo::app
