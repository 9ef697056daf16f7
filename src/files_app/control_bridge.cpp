/*
 * Answers JSON control requests that drive the file window. The "op" of each request picks a
 * branch in `handle`, which reads window state, dispatches synthetic key, text, pointer or wheel
 * events into the session, runs frames, saves screenshots or quits. Every reply is an object with
 * "ok" true, or "ok" false and an "error" text. `state_json` gathers what the window shows into
 * one object. `handle_control_request` wraps `handle`, turns JSON read errors into failed replies,
 * and for acting requests that started a load or operations it returns a `DeferredReply` that is
 * polled until they end.
 */
#include "files_app/control_bridge.hpp"

#include <chrono>

#include "i18n/catalog.hpp"
#include "platform/atomic_file/atomic_file.hpp"
#include "platform/ui/clipboard.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace vemo::app {

using nlohmann::json;

namespace {

// Adds "ok": true to any body; with no argument the reply is just {"ok": true}.
json ok(json body = json::object()) {
  body["ok"] = true;
  return body;
}

json fail(const std::string& text) { return {{"ok", false}, {"error", text}}; }

// Every SortKey has a case; a value outside the enumerators falls back to "name".
const char* sort_key_name(model::SortKey key) {
  switch (key) {
    case model::SortKey::Name: return "name";
    case model::SortKey::Size: return "size";
    case model::SortKey::Modified: return "modified";
    case model::SortKey::Type: return "type";
  }
  return "name";
}

// An available action has a null "reason"; an unavailable one carries its code and text there.
json resource_json(const actions::Resource& resource) {
  json actions = json::array();
  for (const auto& a : resource.actions) {
    json parameters = json::array();
    for (const auto& p : a.parameters)
      parameters.push_back({{"name", p.name}, {"title", p.title}, {"default", p.default_value}});
    actions.push_back({{"id", a.id},
                       {"title", a.title},
                       {"kind", a.kind == actions::ActionKind::Effect ? "effect" : "view"},
                       {"available", !a.unavailable.has_value()},
                       {"reason", a.unavailable ? json{{"code", a.unavailable->code}, {"text", a.unavailable->text}} : json()},
                       {"parameters", parameters},
                       {"operation", a.operation},
                       {"destructive", a.destructive}});
  }
  return {{"address", resource.address}, {"kind", resource.kind}, {"title", resource.title}, {"actions", actions}};
}

// An error text becomes a failed reply; a success reports only whether the action was handled.
json outcome_json(const tl::expected<actions::InvokeOutcome, std::string>& outcome) {
  if (!outcome) return fail(outcome.error());
  return ok({{"result", *outcome == actions::InvokeOutcome::Handled ? "handled" : "not_handled"}});
}

// Entries that are not strings are skipped and unknown names are ignored; "primary", "control" and
// "ctrl" all set control, so ["ctrl", "shift"] sets control and shift.
vemo_ui::Modifiers modifiers(const json& request) {
  vemo_ui::Modifiers mods;
  for (const auto& m : request.value("mods", json::array())) {
    if (!m.is_string()) continue;
    const std::string name = m;
    if (name == "shift") mods.shift = true;
    if (name == "primary" || name == "control" || name == "ctrl") mods.control = true;
    if (name == "alt") mods.alt = true;
    if (name == "super") mods.super = true;
  }
  return mods;
}

// Recurses so that the JSON mirrors the accessibility tree; bounds are written as the array [x, y,
// width, height].
json access_json(const vemo_ui::AccessNode& node) {
  json children = json::array();
  for (const auto& child : node.children) children.push_back(access_json(child));
  json out{{"id", node.id},
           {"role", std::string(vemo_ui::role_name(node.role))},
           {"name", node.name},
           {"value", node.value ? json(*node.value) : json()},
           {"description", node.description},
           {"states", vemo_ui::state_names(node.states)},
           {"bounds", {node.bounds.x, node.bounds.y, node.bounds.width, node.bounds.height}},
           {"children", children}};
  // A list's current item, counted from 1, of how many.
  if (node.position) out["position"] = {node.position->first, node.position->second};
  return out;
}

// A missing key or a value that is not a number gives nullopt instead of throwing, so callers can
// require the value or give it a default.
std::optional<double> number(const json& request, const char* key) {
  const auto it = request.find(key);
  if (it == request.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// The open sheet: its texts and its button's label; for a form its choice rows (the options
// and the chosen index), what it says is wrong, and the focused row.
// The version history panel: its title, the versions (what each did), the chosen one, the
// comparison, the detail and diff lines and whether Restore can be pressed.
json history_json(const FileExplorerWidget& app) {
  // A closed panel is written as JSON null.
  const auto& panel = app.history_panel();
  if (!panel) return nullptr;
  json versions = json::array();
  for (const auto& row : panel->rows) versions.push_back({{"id", row.id}, {"label", row.first}, {"current", row.current}});
  return {{"title", panel->title},   {"summary", panel->summary}, {"versions", versions},
          {"selected", panel->selected}, {"compare", panel->compare}, {"lines", panel->lines},
          {"diff", panel->diff},     {"restorable", panel->restorable()}};
}

json sheet_json(const FileExplorerWidget& app) {
  const auto& sheet = app.sheet();
  // With no sheet open the "sheet" field is null.
  if (!sheet) return json();
  const auto& content = sheet->content;
  // The action label is translated when the reply is built, from the label id of the sheet's
  // action; a sheet without an action gives null.
  json out = {{"title", content.title},
              {"summary", content.summary},
              {"details", content.details},
              {"action", content.action ? json(i18n::tr(views::sheet_action_label_id(*content.action))) : json()}};
  // The "choices", "alert" and "focused_choice" keys appear only when the sheet has choice rows.
  if (!content.choices.empty()) {
    json choices = json::array();
    for (const auto& choice : content.choices)
      choices.push_back({{"label", choice.label}, {"options", choice.options}, {"selected", choice.selected}});
    out["choices"] = std::move(choices);
    out["alert"] = content.alert ? json(*content.alert) : json();
    const auto focused = app.sheet_focused_choice();
    out["focused_choice"] = focused ? json(*focused) : json();
  }
  return out;
}

// The open menu: its rows ("-" for a separator), the checked ones, the ones that do something,
// and where it is drawn.
void add_menu_json(const FileExplorerWidget& app, json& state) {
  // With no menu the four keys are still written, as null, so the state always carries them.
  const Menu* menu = app.open_menu();
  if (menu == nullptr) {
    state["menu"] = json();
    state["menu_checked"] = json();
    state["menu_enabled"] = json();
    state["menu_frame"] = json();
    return;
  }
  json labels = json::array(), checked = json::array(), enabled = json::array();
  for (const auto& item : *menu) {
    if (item.kind == MenuItem::Kind::Separator) {
      labels.push_back("-");
      continue;
    }
    labels.push_back(item.label);
    // Only checked check items are listed as checked; an item counts as enabled when it has an
    // action, and separators are never in either list.
    if (item.kind == MenuItem::Kind::Check && item.checked) checked.push_back(item.label);
    if (item.action) enabled.push_back(item.label);
  }
  const vemo_ui::Rect frame = app.open_menu_widget()->frame();
  state["menu"] = std::move(labels);
  state["menu_checked"] = std::move(checked);
  state["menu_enabled"] = std::move(enabled);
  state["menu_frame"] = {{"x", frame.x}, {"y", frame.y}, {"width", frame.width}, {"height", frame.height}};
}

}  // namespace

namespace {

// The rubber band held over the files (window coordinates), or null.
json rubber_band_json(const FileExplorerWidget& app) {
  // The band is null both when there is no file view and when no band is held.
  const auto* view = app.file_view();
  const auto band = view ? view->band_rect() : std::nullopt;
  if (!band) return json();
  return {{"x", band->x}, {"y", band->y}, {"width", band->width}, {"height", band->height}};
}

}  // namespace

// The text on the system clipboard (what a paste into another program would get), or null.
json clipboard_text() {
  // A new clipboard object is made on each call; no text gives null.
  const auto text = vemo_ui::SystemClipboard().text();
  return text ? json(*text) : json();
}

// Paths go through lossy_utf8, so names that are not valid UTF-8 still come out as JSON strings.
json state_json(const FileExplorerWidget& app) {
  json entries = json::array();
  for (const auto& e : app.entries()) entries.push_back(e.name);
  const auto& selection = app.selection();
  json state = ok({{"location", text::lossy_utf8(app.location().native())},
             {"entries", entries},
             {"selection", selection.selected()},
             {"cursor", selection.cursor() ? json(*selection.cursor()) : json()},
             {"rubber_band", rubber_band_json(app)},
             {"status", app.status_text() ? json(*app.status_text()) : json()},
             {"pill", app.pill_text()},
             {"title", app.window_title().value_or("")},
             {"load_error", app.load_error() ? json(*app.load_error()) : json()},
             {"view", app.view_mode() == ViewMode::List ? "list" : "grid"},
             {"sort", {{"key", sort_key_name(app.sort_key())}, {"descending", app.sort_descending()}}},
             {"show_hidden", app.show_hidden()},
             {"item_size_level", app.item_size_level()},
             {"renaming", app.renaming() ? json(app.renaming()->row) : json()},
             {"sheet", sheet_json(app)},
             {"history", history_json(app)},
             {"share_pending", app.sharing_busy()},
             {"clipboard_text", clipboard_text()},
             {"loading", app.loading()},
             {"tooltip", app.tooltip() ? json(*app.tooltip()) : json()},
             {"focus", app.focus_area() == FileExplorerWidget::FocusArea::Places    ? "places"
                       : app.focus_area() == FileExplorerWidget::FocusArea::PathBar ? "path_bar"
                                                                                    : "content"}});
  // The menu and drag keys are added after the main object, so a closed menu or no drag still
  // gives null fields.
  add_menu_json(app, state);
  if (const auto& drag = app.drag()) {
    json items = json::array();
    for (const auto& item : drag->items) items.push_back(text::lossy_utf8(item.native()));
    state["drag"] = {{"items", items}, {"hover", drag->hover ? json(text::lossy_utf8(drag->hover->native())) : json()}};
  } else {
    state["drag"] = json();
  }
  json operations = json::array();
  for (const auto& operation : app.operations()) {
    const auto& p = operation.progress;
    // A cancelled operation reports "cancelling" even while it still runs; otherwise it is
    // "running" or "queued".
    operations.push_back({{"kind", std::string(operation_kind_name(operation.kind))},
                          {"state", operation.cancelled ? "cancelling" : operation.running ? "running" : "queued"},
                          {"count", operation.count},
                          {"items_done", p.items_done},
                          {"items_total", p.items_total},
                          {"bytes_done", p.bytes_done},
                          {"bytes_total", p.bytes_total},
                          {"current", p.current}});
  }
  state["operations"] = std::move(operations);
  return state;
}

namespace {

// An unknown or missing op fails with the op named; a missing op gives "unknown op: ".
ControlReply handle(const json& request, FileExplorerWidget& app, vemo_ui::launch::Session& session) {
  const std::string op = request.value("op", "");
  // Only the "state" op adds the back and forward stacks; `state_json` itself leaves them out.
  if (op == "state") {
    json state = state_json(app);
    json back = json::array(), forward = json::array();
    for (const auto& p : app.back_stack()) back.push_back(text::lossy_utf8(p.native()));
    for (const auto& p : app.forward_stack()) forward.push_back(text::lossy_utf8(p.native()));
    state["back"] = back;
    state["forward"] = forward;
    return state;
  }
  if (op == "resources") {
    json resources = json::array();
    for (const auto& r : app.resources()) resources.push_back(resource_json(r));
    return ok({{"resources", resources}});
  }
  if (op == "invoke") {
    const std::string kind = request.value("kind", "");
    // The kind is checked before anything is invoked, so a bad kind never reaches `invoke`.
    if (kind != "effect" && kind != "view") return fail("kind must be \"effect\" or \"view\"");
    const json args = request.value("args", json::object());
    return outcome_json(app.invoke(request.value("address", ""), request.value("action", ""),
                                   kind == "effect" ? actions::ActionKind::Effect : actions::ActionKind::View, args));
  }
  if (op == "control") {
    std::optional<std::string> argument;
    // A string "argument" is taken first; an unsigned numeric "index" then replaces it with its
    // decimal text, so {"index": 2} passes "2".
    if (request.contains("argument") && request["argument"].is_string()) argument = request["argument"].get<std::string>();
    // The operations' Cancel takes the operation's index as a number too.
    if (request.contains("index") && request["index"].is_number_unsigned())
      argument = std::to_string(request["index"].get<std::size_t>());
    return outcome_json(app.invoke_control(request.value("id", ""), argument));
  }
  if (op == "key") {
    const std::string key = request.value("key", "");
    if (key.empty()) return fail("key is missing");
    // A key press is always followed by its release, so each request is one complete keystroke.
    session.dispatch(vemo_ui::KeyEvent{key, modifiers(request)});
    session.dispatch(vemo_ui::KeyEvent{key, modifiers(request), vemo_ui::KeyState::Released});
    return ok();
  }
  if (op == "text") {
    session.dispatch(vemo_ui::TextInputEvent{request.value("text", "")});
    return ok();
  }
  if (op == "pointer") {
    const auto x = number(request, "x"), y = number(request, "y");
    // Both coordinates are required; the event defaults to move, and any button name other than
    // "secondary" or "middle" becomes the primary button.
    if (!x || !y) return fail("x and y are required");
    const std::string event = request.value("event", "move");
    vemo_ui::PointerEvent pointer;
    pointer.position = {*x, *y};
    pointer.mods = modifiers(request);
    if (event == "move") pointer.action = vemo_ui::PointerAction::Move;
    else if (event == "press") pointer.action = vemo_ui::PointerAction::Press;
    else if (event == "release") pointer.action = vemo_ui::PointerAction::Release;
    else return fail("event must be move, press or release");
    const std::string button = request.value("button", "primary");
    pointer.button = button == "secondary" ? vemo_ui::PointerButton::Secondary
                     : button == "middle"  ? vemo_ui::PointerButton::Middle
                                           : vemo_ui::PointerButton::Primary;
    session.dispatch(pointer);
    return ok();
  }
  if (op == "wheel") {
    const auto x = number(request, "x"), y = number(request, "y");
    if (!x || !y) return fail("x and y are required");
    // A wheel without "dx" or "dy" scrolls by 0 on that axis.
    session.dispatch(vemo_ui::WheelEvent{{*x, *y}, number(request, "dx").value_or(0), number(request, "dy").value_or(0),
                                         modifiers(request)});
    return ok();
  }
  if (op == "frame") {
    int frames = 0;
    // At least one frame runs, and at most 8 while the window still asks for a redraw.
    do {
      session.run_frame();
      ++frames;
    } while (app.needs_redraw() && frames < 8);
    if (!app.load_pending()) return ok({{"frames", frames}});
    // A folder is being read: answer once it is shown (or after a minute, if it hangs).
    // Operations are not waited for; their progress is what the frames show.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The reply is polled until it returns a value, and it holds `app` and `session` by reference,
    // so both must outlive it. `frames` keeps counting from the first loop, so the cap of 64
    // includes the frames already run: after 3 frames, at most 61 more run.
    return DeferredReply{[&app, &session, frames, deadline]() mutable -> std::optional<json> {
      if (app.load_pending() && std::chrono::steady_clock::now() < deadline) return std::nullopt;
      do {
        session.run_frame();
        ++frames;
      } while (app.needs_redraw() && frames < 64);
      return ok({{"frames", frames}});
    }};
  }
  if (op == "a11y") {
    const auto tree = app.accessibility();
    return ok({{"tree", tree ? access_json(*tree) : json()}});
  }
  if (op == "screenshot") {
    const std::string path = request.value("path", "");
    if (path.empty()) return fail("path is missing");
    // A frame runs first, so the picture shows the effect of any request handled since the last
    // frame.
    session.run_frame();
    const auto png = session.screenshot_png();
    if (!png) return fail(png.error());
    // The PNG bytes are viewed as characters and written atomically, creating the parent folders
    // if they are missing.
    const auto written = atomic_file::write_creating_parent(
        path, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
    if (!written) return fail(written.error());
    return ok({{"path", path}});
  }
  if (op == "close") {
    // As the window's close button: with operations running the window asks first.
    const bool closing = app.close_requested();
    if (closing) session.quit();
    return ok({{"closing", closing}});
  }
  // Unlike "close", this ends the session whatever is running.
  if (op == "quit") {
    session.quit();
    return ok();
  }
  return fail("unknown op: " + op);
}

}  // namespace

namespace {

// A request whose effect started a load or file operations is answered once they have ended,
// so that what it did is there when the next request looks: with the first failure among the
// operations it started, else with its own reply.
ControlReply after_background(FileExplorerWidget& app, json reply, std::vector<std::uint64_t> started) {
  // The ten-minute deadline limits only the wait for the load; the wait for operation replies has
  // no limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  return DeferredReply{[&app, reply = std::move(reply), started = std::move(started), deadline,
                        failure = std::optional<json>()]() mutable -> std::optional<json> {
    // Operations are taken in the order they started. The loop stops at the first one that has no
    // reply yet and resumes there at the next poll, because `started` and `failure` live on in the
    // lambda.
    while (!started.empty()) {
      auto outcome = app.take_operation_reply(started.front());
      if (!outcome) return std::nullopt;
      // Only the first failure is kept, and it replaces the request's own reply even when later
      // operations succeed.
      if (!*outcome && !failure) failure = fail(outcome->error());
      started.erase(started.begin());
    }
    if (app.load_pending() && std::chrono::steady_clock::now() < deadline) return std::nullopt;
    return failure ? *failure : reply;
  }};
}

}  // namespace

ControlReply handle_control_request(const json& request, FileExplorerWidget& app, vemo_ui::launch::Session& session) {
  // A field of the wrong JSON type ({"key": 5}) makes the reader throw; that is a bad request,
  // never a reason for the window to end.
  try {
    (void)app.take_started_operations();
    // The count of background starts is compared after `handle` to tell whether this request
    // started a load or any operation.
    const std::uint64_t starts = app.background_starts();
    ControlReply reply = handle(request, app, session);
    auto started = app.take_started_operations();
    const auto* done = std::get_if<json>(&reply);
    // The reply is returned at once when it is already deferred, when nothing was started, or when
    // the load has ended and no operation was taken.
    if (done == nullptr || app.background_starts() == starts || (!app.load_pending() && started.empty())) return reply;
    const std::string op = request.value("op", "");
    // Only ops that act on the window wait; "state", "frame", "screenshot" and the rest answer at
    // once even if something runs.
    const bool acts = op == "invoke" || op == "control" || op == "key" || op == "text" || op == "pointer" || op == "wheel";
    // A failed reply is returned at once, without waiting for what it started.
    if (!acts || !done->value("ok", false)) return reply;
    return after_background(app, *done, std::move(started));
  } catch (const json::exception& error) {
    return fail(std::string("malformed request: ") + error.what());
  }
}

}  // namespace vemo::app
