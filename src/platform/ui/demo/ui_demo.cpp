// ui-demo: the toolkit's demo tree in a window, or rendered offscreen to a PNG.
//
//   ui-demo                                   opens the window; actions are printed, one a line
//   ui-demo --png out.png [--size 960x600] [--theme light] [--scale 2] [--settled]
//
// --settled draws the picture as the window looks once the status pill has faded (a second
// frame ten seconds after the first).
// Both paths draw the same tree with the same code, so a window captured at the same size
// shows the same pixels as the PNG.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/ui/demo/demo_tree.hpp"
#include "platform/ui/launch.hpp"
#include "platform/ui/offscreen.hpp"
#include "platform/ui/theme.hpp"

namespace {

bool parse_size(const std::string& text, int& w, int& h) {
  const auto x = text.find('x');
  if (x == std::string::npos) return false;
  try {
    w = std::stoi(text.substr(0, x));
    h = std::stoi(text.substr(x + 1));
  } catch (...) {
    return false;
  }
  return w > 0 && h > 0;
}

int usage() {
  std::cerr << "usage: ui-demo [--size WxH] [--theme dark|light] [--png OUT.png [--scale S] [--settled]]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string png;
  std::string theme_name = "dark";
  int width = 960, height = 600;
  double scale = 1.0;
  bool settled = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--png") png = value();
    else if (arg == "--settled") settled = true;
    else if (arg == "--theme") theme_name = value();
    else if (arg == "--size") {
      if (!parse_size(value(), width, height)) return usage();
    } else if (arg == "--scale") {
      scale = std::atof(value().c_str());
      if (!(scale > 0)) return usage();
    } else {
      return usage();
    }
  }
  const vemo_ui::Theme theme = vemo_ui::Theme::named(theme_name).value_or(vemo_ui::Theme::dark());

  if (!png.empty()) {
    auto renderer = vemo_ui::offscreen::OffscreenRenderer::create(static_cast<int>(width * scale),
                                                                  static_cast<int>(height * scale), scale);
    if (!renderer) {
      std::cerr << "ui-demo: " << renderer.error() << "\n";
      return 1;
    }
    vemo_ui::demo::DemoRoot root([](const std::string&) {});
    const vemo_ui::Instant start = vemo_ui::Clock::now();
    renderer->render_resilient(root, theme, start);
    if (settled) renderer->render_resilient(root, theme, start + std::chrono::seconds(10));
    auto bytes = renderer->encode_png();
    if (!bytes) {
      std::cerr << "ui-demo: " << bytes.error() << "\n";
      return 1;
    }
    std::ofstream out(png, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    if (!out) {
      std::cerr << "ui-demo: cannot write " << png << "\n";
      return 1;
    }
    return 0;
  }

  vemo_ui::launch::Launch launch;
  launch.app_id = "org.vemo.UiDemo";
  launch.title = "Toolkit demo";
  launch.theme = theme;
  launch.default_window_size = [&] { return vemo_ui::Size{static_cast<double>(width), static_cast<double>(height)}; };
  launch.factory = [](const vemo_ui::launch::LaunchRequest&)
      -> tl::expected<std::unique_ptr<vemo_ui::Widget>, std::string> {
    return std::make_unique<vemo_ui::demo::DemoRoot>([](const std::string& line) {
      std::cout << line << std::endl;
    });
  };
  // The demo keeps no state between runs.
  launch.persisted_state = [](const vemo_ui::persist::OpenRequest& r) {
    return vemo_ui::persist::Document::in_memory(r.app_id);
  };
  char* only_program[] = {argv[0], nullptr};
  auto result = vemo_ui::launch::run(std::move(launch), 1, only_program);
  if (!result) {
    std::cerr << "ui-demo: " << result.error() << "\n";
    return 1;
  }
  return 0;
}
