#include "main/shots.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string_view>
#include <thread>

#include "files_app/file_explorer.hpp"
#include "i18n/catalog.hpp"
#include "main/shot_fixtures.hpp"
#include "platform/atomic_file/atomic_file.hpp"
#include "platform/ui/launch.hpp"
#include "platform/ui/offscreen.hpp"
#include "platform/ui/theme.hpp"

namespace vemo::app {

namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The platform's folder for temporary files.
std::filesystem::path temporary_folder() {
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp == '/') return tmp;
  return "/tmp";
}

// A trip archive to browse: a few photos and documents in folders, and a note at the top.
// The old one goes first; the new one is this user's alone. When it cannot be made (another
// user's file holds the name in a shared temporary folder) nothing there is shown.
std::optional<std::filesystem::path> make_archive_fixture() {
  const auto path = temporary_folder() / "vemo-files-archive-demo.zip";
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::cerr << "file-explorer: demo archive not made: " << path.native() << ": " << std::strerror(errno) << "\n";
    return std::nullopt;
  }
  struct archive* zip = archive_write_new();
  archive_write_set_format_zip(zip);
  if (archive_write_open_fd(zip, fd) == ARCHIVE_OK) {
    const std::pair<const char*, std::string_view> entries[] = {
        {"Photos/Coast/IMG_2048.jpg", "photo"},     {"Photos/Coast/IMG_2051.jpg", "photo"},
        {"Documents/Itinerary.pdf", "document"},    {"Documents/Packing list.txt", "list"},
        {"Read me.txt", "A trip archive"},
    };
    for (const auto& [name, content] : entries) {
      struct archive_entry* entry = archive_entry_new();
      archive_entry_set_pathname(entry, name);
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, 0644);
      archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
      archive_entry_set_mtime(entry, 1781431200, 0);  // the same date in every picture
      if (archive_write_header(zip, entry) == ARCHIVE_OK) archive_write_data(zip, content.data(), content.size());
      archive_entry_free(entry);
    }
  }
  archive_write_close(zip);
  archive_write_free(zip);
  ::close(fd);
  return path;
}

// The folder or archive a scenario prepares, when it prepares one. A folder whose files carry
// the collaboration service's attributes becomes the only workspace root, so that they are
// read (and the application starts there). A file that could not be made is told on standard
// error and left out; a folder or archive that could not be made is told there too, and the
// picture shows the plain folder instead (whatever holds the name in a shared temporary folder
// is not ours to show).
std::optional<std::filesystem::path> prepare(std::string_view scenario) {
  if (scenario == "archive" || scenario == "archive-menu") return make_archive_fixture();
  using Make = tl::expected<fixtures::Fixture, std::string> (*)(const std::filesystem::path&);
  struct Prepared {
    std::string_view scenario;
    const char* folder;
    Make make;
    bool workspace;
  };
  static constexpr Prepared folders[] = {
      {"sync", fixtures::sync_folder, fixtures::make_sync_fixture, true},
      {"thumbnails", fixtures::thumbnails_folder, fixtures::make_thumbnails_fixture, false},
      {"thumbnails-fs", fixtures::thumbnails_fs_folder, fixtures::make_thumbnails_fs_fixture, true},
      {"history", fixtures::history_folder, fixtures::make_history_fixture, true},
  };
  for (const auto& prepared : folders) {
    if (prepared.scenario != scenario) continue;
    const auto folder = temporary_folder() / prepared.folder;
    const auto made = prepared.make(temporary_folder());
    if (!made) {
      // Whatever holds the name is not ours to show.
      std::cerr << "file-explorer: demo folder not made: " << made.error() << "\n";
      return std::nullopt;
    }
    for (const auto& failure : made->failures) std::cerr << "file-explorer: demo file not made: " << failure << "\n";
    if (prepared.workspace) ::setenv("VEMO_WORKSPACE_ROOTS", folder.c_str(), 1);
    return folder;
  }
  return std::nullopt;
}

// Scenarios that show thumbnails: they wait for every requested one.
bool shows_thumbnails(std::string_view scenario) { return scenario == "thumbnails" || scenario == "thumbnails-fs"; }

// Changes made before the first frame.
void adjust(FileExplorerWidget& app, std::string_view scenario) {
  if (scenario == "grid" || shows_thumbnails(scenario)) app.update(msg::SetViewMode{ViewMode::Grid});
  if (scenario == "select") {
    app.update(msg::PressRow{7});
    app.update(msg::PressRow{8, true});
    app.set_status_pinned(true);
  }
  if (scenario == "status") app.set_status_pinned(true);
  if (scenario == "rename") {
    app.update(msg::PressRow{3});
    app.update(msg::BeginRename{});
  }
  if (scenario == "loading") app.show_loading_state();
  if (scenario == "error")
    app.show_load_error(i18n::tr_args("files-directory-read-failed", {{"error", "Permission denied"}}));
  if (scenario == "undo-trash") app.set_undo_record({"/shot-only-trash-entry"});
}

// Actions that need the first layout (where the toolbar's buttons and the rows are).
void act(FileExplorerWidget& app, std::string_view scenario, vemo_ui::Size size) {
  using vemo_ui::PointerAction;
  // The first layout decides whether the places lie beside the folder or over it (and puts
  // them away when over it): only then can they be laid open.
  if (scenario == "places") app.snap_places_open();
  if (scenario == "menu" || scenario == "archive-menu" || scenario == "undo-trash") app.update(msg::OpenViewMenu{});
  if (scenario == "context-menu") {
    const vemo_ui::Point at{0.45 * size.width, 0.34 * size.height};
    app.deliver(vemo_ui::PointerEvent{PointerAction::Move, at}, size);
    app.update(msg::OpenContextMenu{at});
  }
  if (scenario == "select")
    app.deliver(vemo_ui::PointerEvent{PointerAction::Move, {560, 0.35 * size.height}}, size);
  if (scenario == "reorder") app.update(msg::MoveFavorite{4, 1});
  if (scenario == "history") {
    // The file with history selected and its version history panel open.
    const auto& entries = app.entries();
    const auto file = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return static_cast<bool>(e.history); });
    if (file != entries.end()) {
      const auto path = file->path.fs();
      app.update(msg::PressRow{static_cast<std::size_t>(file - entries.begin())});
      app.update(msg::OpenVersionHistory{path});
      (void)app.settle(std::chrono::seconds(5));  // the preview is read on a worker
    }
  }
  if (scenario == "share-composer") {
    // The share composer for the first file, with the trusted people the environment names.
    const auto& entries = app.entries();
    const auto file = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return !e.is_dir; });
    if (file != entries.end()) app.update(msg::OpenShareComposer{file->path.fs()});
  }
  if (scenario == "pin") {
    // The folder held over the places, where letting go would make it a favourite.
    const auto& entries = app.entries();
    const auto folder = std::find_if(entries.begin(), entries.end(),
                                     [](const auto& e) { return e.is_dir && e.name == "Development"; });
    if (folder != entries.end()) {
      const vemo_ui::Point at{150, 300};
      app.update(msg::StartDrag{folder->path.fs(), true, at});
      app.deliver(vemo_ui::PointerEvent{PointerAction::Move, at}, size);
    }
  }
  if (scenario == "dropmove" && app.file_view() != nullptr) {
    // The first file is dropped on the first folder, and moves there.
    const auto& entries = app.entries();
    const auto file = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return !e.is_dir; });
    const auto folder = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.is_dir; });
    if (file != entries.end() && folder != entries.end()) {
      const vemo_ui::Rect target = app.file_view()->geometry().item_rect(static_cast<std::size_t>(folder - entries.begin()));
      const vemo_ui::Point at{target.x + std::min(target.width / 2, 120.0), target.center().y};
      app.update(msg::StartDrag{file->path.fs(), false, at});
      app.deliver(vemo_ui::PointerEvent{PointerAction::Move, at}, size);
      app.deliver(vemo_ui::PointerEvent{PointerAction::Release, at}, size);
    }
  }
}

}  // namespace

int run_shots(const Options& options, const std::string& output) {
  const auto size = parse_canvas_size(options.value("--size").value_or(""));
  const float text_scale = parse_text_scale(options.value("--text-scale").value_or(""));
  const std::string scenario = options.value("--scenario").value_or("");

  const auto prepared = prepare(scenario);
  AppEnvironment environment = AppEnvironment::from_process();
  environment.config_dir.reset();  // pictures never read or write settings
  const vemo_ui::Instant now = vemo_ui::Clock::now();
  FileExplorerWidget app(environment, now);
  app.set_wait_for_background(true);  // a picture shows the folder read, not its loading
  if (prepared) app.navigate(*prepared);
  else if (const auto path = options.value("--path")) app.navigate(*path);
  adjust(app, scenario);

  vemo_ui::Theme theme = vemo_ui::Theme::named(env("VEMO_SHOTS_THEME").value_or("")).value_or(vemo_ui::Theme::dark());
  const std::string reduce = env("VEMO_SHOTS_REDUCE_MOTION").value_or("");
  theme = theme.with_text_scale(text_scale).with_reduced_motion(reduce == "1" || reduce == "true" || reduce == "TRUE");

  // The picture has the pixels asked for; with an extra device scale the window inside is laid
  // out at that size divided by the scale, as on a screen of that density.
  auto renderer = vemo_ui::offscreen::OffscreenRenderer::create(static_cast<int>(size.width), static_cast<int>(size.height),
                                                                vemo_ui::launch::ui_scale_from_environment());
  if (!renderer) {
    std::cerr << "file-explorer: " << renderer.error() << "\n";
    return 1;
  }
  renderer->render_resilient(app, theme, now);  // the first frame settles the layout and asks for thumbnails
  act(app, scenario, renderer->logical_size());
  // Thumbnails are made on other threads. The thumbnail scenarios wait for all of them (within
  // reason: a file on a hung mount must not hold the picture forever) and run the frame again,
  // which asks for any that only that frame shows; the others give them a few seconds.
  const auto wait_for_thumbnails = [&](std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (app.thumbnails_pending() > 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  if (shows_thumbnails(scenario)) {
    wait_for_thumbnails(std::chrono::seconds(30));
    renderer->render_resilient(app, theme, now);
    wait_for_thumbnails(std::chrono::seconds(30));
  } else {
    wait_for_thumbnails(std::chrono::seconds(5));
  }
  renderer->render_resilient(app, theme, now);  // the frame that is kept
  const auto png = renderer->encode_png();
  if (!png) {
    std::cerr << "file-explorer: " << png.error() << "\n";
    return 1;
  }
  const auto written = atomic_file::write_creating_parent(
      output, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  if (!written) {
    // A picture that cannot be written is a failed run, reported rather than aborted.
    std::cerr << "file-explorer: atomically publish png: " << written.error() << "\n";
    return 1;
  }
  std::printf("file-explorer: wrote shot to %s\n", output.c_str());
  return 0;
}

}  // namespace vemo::app
