// file-explorer: the Files window, or with --shots one picture of it rendered offscreen.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>
#include <variant>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "files_app/control_bridge.hpp"
#include "files_app/file_explorer.hpp"
#include "i18n/catalog.hpp"
#include "main/options.hpp"
#include "main/shots.hpp"
#include "platform/actions/control_server.hpp"
#include "platform/atomic_file/atomic_file.hpp"
#include "platform/dbus/file_manager1.hpp"
#include "platform/dbus/file_uri.hpp"
#include "platform/logging/logging.hpp"
#include "platform/ui/diag.hpp"
#include "platform/ui/launch.hpp"
#include "platform/ui/offscreen.hpp"
#include "platform/ui/theme.hpp"

namespace {

using vemo::app::FileExplorerWidget;

constexpr const char* app_id = "org.vemo.file-explorer";

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The control socket, served while the window is up.
struct ControlLink {
  std::unique_ptr<vemo::control::ControlServer> server;
  FileExplorerWidget* app = nullptr;
  // Requests whose reply waits for a load or an operation they started.
  struct Waiting {
    vemo::control::ControlServer::Request request;
    vemo::app::DeferredReply reply;
  };
  std::vector<Waiting> waiting;
  // The FileManager1 service on the session bus, while the window is up.
  std::unique_ptr<vemo::dbus::FileManager1> file_manager;
};

void serve_waiting(ControlLink& link) {
  for (auto it = link.waiting.begin(); it != link.waiting.end();) {
    if (it->request.abandoned()) {
      it = link.waiting.erase(it);
      continue;
    }
    if (auto reply = it->reply.ready()) {
      it->request.reply(std::move(*reply));
      it = link.waiting.erase(it);
    } else {
      ++it;
    }
  }
}

void serve_requests(ControlLink& link, vemo_ui::launch::Session& session) {
  if (!link.server || link.app == nullptr) return;
  for (auto& request : link.server->take_requests()) {
    if (request.abandoned()) continue;  // its client has gone: dropped unrun, like its lines not yet read
    auto reply = vemo::app::handle_control_request(request.body(), *link.app, session);
    // Read without converting: an "op" of another type was refused above, and a throw here would
    // drop the other clients' requests taken in this batch.
    const auto op = request.body().find("op");
    const bool ending = op != request.body().end() &&
                        (*op == "quit" || (*op == "close" && reply.index() == 0 &&
                                           std::get<nlohmann::json>(reply).value("closing", false)));
    if (!ending) session.run_frame();
    if (auto* deferred = std::get_if<vemo::app::DeferredReply>(&reply)) {
      link.waiting.push_back({std::move(request), std::move(*deferred)});
      continue;
    }
    request.reply(std::move(std::get<nlohmann::json>(reply)));
  }
  serve_waiting(link);
}

// A worker's result is waiting: apply it, draw it, and answer whoever waited for it.
void take_background(ControlLink& link, vemo_ui::launch::Session& session) {
  if (link.app == nullptr) return;
  link.app->poll_background();
  if (!link.waiting.empty()) {
    session.run_frame();
    serve_waiting(link);
  }
}

int run_window(int argc, char** argv) {
  auto link = std::make_shared<ControlLink>();
  vemo_ui::launch::Launch launch;
  launch.app_id = app_id;
  launch.title = "Files";
  launch.default_window_size = [] {
    // Without a display the window has no natural size: 1280 × 800 unless asked otherwise.
    if (const auto size = env("VEMO_FILES_WINDOW_SIZE")) {
      const auto parsed = vemo::app::parse_canvas_size(*size);
      if (parsed.width > 0 && parsed.height > 0)
        return vemo_ui::Size{static_cast<double>(parsed.width), static_cast<double>(parsed.height)};
    }
    return vemo_ui::Size{1280, 800};
  };
  launch.persisted_state = [](const vemo_ui::persist::OpenRequest& request) {
    vemo_ui::persist::Document document = vemo_ui::persist::open(request);
    const std::string actor = vemo::app::choose_actor(env("QUICK_APP_ID"), env("VEMO_USER_ID"), document.actor_hex());
    vemo_ui::diag::write_line("persisted state actor: " + actor);
    document.set_actor(std::vector<std::uint8_t>(actor.begin(), actor.end()));
    return document;
  };
  launch.factory = [link](const vemo_ui::launch::LaunchRequest& request)
      -> tl::expected<std::unique_ptr<vemo_ui::Widget>, std::string> {
    auto app = std::make_unique<FileExplorerWidget>(vemo::app::AppEnvironment::from_process(), vemo_ui::Clock::now());
    if (!request.paths.empty()) {
      std::filesystem::path first = request.paths.front();
      // The desktop's menu entry hands over file:// URIs; other URIs are paths with a colon.
      if (vemo::dbus::is_file_uri(first.native())) {
        auto local = vemo::dbus::path_from_file_uri(first.native());
        if (!local) return tl::unexpected(local.error());
        first = std::move(*local);
      }
      if (first.empty()) return tl::unexpected(std::string("cannot make an empty path absolute"));
      std::error_code error;
      const auto absolute = std::filesystem::absolute(first, error);
      if (error) return tl::unexpected(error.message());
      app->navigate(absolute);
    }
    link->app = app.get();
    return app;
  };
  launch.on_started = [link](std::shared_ptr<vemo_ui::launch::Host> host) {
    std::weak_ptr<vemo_ui::launch::Host> weak_host = host;
    // Finished loads and operations wake the window at once instead of waiting for its poll.
    if (link->app != nullptr)
      link->app->set_waker([weak_host, link] {
        if (auto h = weak_host.lock()) h->post([link](vemo_ui::launch::Session& session) { take_background(*link, session); });
      });
    // Other programs ask through the session bus to be shown folders and files.
    if (link->app != nullptr) {
      link->file_manager = vemo::dbus::FileManager1::start_on_session_bus(link->app->waker());
      if (link->file_manager) link->app->set_desktop_requests(link->file_manager->requests());
    }
    const auto path = vemo::control::default_socket_path();
    if (!path) {
      spdlog::error("control socket unavailable: {}", path.error());
      return;
    }
    auto server = vemo::control::ControlServer::start(*path, [weak_host, link] {
      if (auto h = weak_host.lock()) h->post([link](vemo_ui::launch::Session& session) { serve_requests(*link, session); });
    });
    if (!server) {
      spdlog::error("control socket unavailable: {}", server.error());
      return;
    }
    spdlog::info("control socket: {}", (*server)->path().native());
    link->server = std::move(*server);
  };
  auto result = vemo_ui::launch::run(std::move(launch), argc, argv);
  link->waiting.clear();
  link->server.reset();
  link->file_manager.reset();
  if (!result) {
    std::cerr << "file-explorer: " << result.error() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const vemo::app::Options options(std::vector<std::string>(argv + 1, argv + argc));
  switch (vemo::app::requested(options)) {
    case vemo::app::Request::Help: std::cout << vemo::app::help_text() << std::flush; return std::cout ? 0 : 1;
    case vemo::app::Request::Version: std::cout << vemo::app::version_text() << std::flush; return std::cout ? 0 : 1;
    case vemo::app::Request::Run: break;
  }
  vemo::logging::init("files");
  if (const auto output = options.value("--shots")) return vemo::app::run_shots(options, *output);
  // Without a display SDL would only say that no video device is available.
  if (!vemo::app::display_reachable(env("DISPLAY"), env("WAYLAND_DISPLAY"), env("SDL_VIDEODRIVER"))) {
    std::cerr << vemo::i18n::tr("files-no-display") << "\n";
    return 1;
  }
  // A trailing --shots without a value counts as absent: drop it before the launcher sees it.
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i)
    if (!(i == argc - 1 && i > 0 && std::string_view(argv[i]) == "--shots")) arguments.push_back(argv[i]);
  arguments.push_back(nullptr);
  return run_window(static_cast<int>(arguments.size()) - 1, arguments.data());
}
