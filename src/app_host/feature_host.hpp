#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app_host/message.hpp"
#include "app_host/open_sheet.hpp"
#include "app_host/operations.hpp"
#include "fileops/archive.hpp"
#include "fileops/transfer_progress.hpp"
#include "model/file_entry.hpp"
#include "platform/actions/resource.hpp"
#include "platform/identity/identity_directory.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/selection_model.hpp"

namespace vemo::app {

class FeatureHost;

// What a long operation leaves to be done on the interface thread once its work has ended.
using OperationApply = std::function<void(FeatureHost&)>;
// The work of a long operation, run on the operation worker with its progress and Cancel.
using OperationWork = std::function<OperationApply(fileops::TransferProgress&)>;

// The one interface the window gives every feature: everything a feature may touch outside
// its own state. Features never reach one another directly; what one asks of another it posts
// as a message, and the window routes it to its owner.
//
// All of it is for the interface thread only; workers reach the window through waker().
class FeatureHost {
 public:
  // ---- the status line and messages
  // Replaces the status with the first 512 characters of `text`.
  virtual void set_status(std::string_view text) = 0;
  // Applies a message as a view or a key would: its owner handles it. True when anything changed.
  virtual bool post(const Message& message) = 0;
  // What is shown changed: lay out and draw again at the next frame.
  virtual void changed() = 0;
  // What is drawn changed but not where things are: draw again at the next frame.
  virtual void redraw() = 0;
  // The time of the frame being handled.
  virtual vemo_ui::Instant now() const = 0;

  // ---- the shown location, its listing and the selection
  virtual const std::filesystem::path& location() const = 0;
  // Where the location lies in an archive browsed as a folder; none outside archives.
  virtual const std::optional<fileops::ArchiveLocation>& archive() const = 0;
  // True while the shown location is the Trash's folder, whose items are only restored or
  // deleted for good.
  virtual bool is_trash() const = 0;
  virtual const std::vector<model::FileEntry>& entries() const = 0;
  virtual const vemo_ui::SelectionModel& selection() const = 0;
  // Selects the listed entry at `row` alone and puts the cursor on it.
  virtual void select_only(std::size_t row) = 0;
  // Replaces the selection, as a gesture other than a click does: a click before it and one
  // after never make a double click.
  virtual void select(vemo_ui::SelectionModel selection) = 0;
  // Changes the listed entry for `path` in place (records the service published again);
  // nothing when the folder does not list it any more.
  virtual void update_entry(const std::filesystem::path& path, const std::function<void(model::FileEntry&)>& change) = 0;
  // Reads the shown folder again in place, keeping the selection (after a request to the service).
  virtual void reread_in_place() = 0;
  // Sorts the listing again as the view settings now say, keeping the selection.
  virtual void resort() = 0;

  // ---- what the window knows of the desktop, fixed at start or refreshed by the window
  virtual const std::vector<std::filesystem::path>& roots() const = 0;
  // The people this user trusts, as last loaded.
  virtual const identity::IdentityDirectory& identities() const = 0;

  // ---- menus and the sheet
  virtual void close_menus() = 0;
  // Opens `sheet` in place of any other, closing the menus (a sheet is modal).
  virtual void open_sheet(OpenSheet sheet) = 0;
  virtual void close_sheet() = 0;
  // The open sheet, to read or to change what its button needs; none when no sheet is open.
  virtual OpenSheet* current_sheet() = 0;
  // Shows new content in the open sheet, keeping its focus.
  virtual void set_sheet_content(views::SheetContent content) = 0;

  // ---- background work
  // Counts a request started on a worker, for automation that waits for what it started.
  virtual void background_started() = 0;
  // Wakes the interface thread from any thread.
  virtual std::function<void()> waker() const = 0;

  // ---- long operations (one after another on the operation worker)
  // Queues `work` handling `count` items; what it returns is applied here when it ends.
  virtual std::uint64_t start_operation(OperationKind kind, std::size_t count, OperationWork work) = 0;
  // While an operation's outcome is applied: what an automation request that started it is
  // answered with.
  virtual void set_operation_reply(tl::expected<actions::InvokeOutcome, std::string> reply) = 0;
  // Reads the shown folder again when it is one of `folders`, then selects `select` (the first
  // one gets the cursor and is scrolled into view).
  virtual void reload_after_operation(const std::vector<std::filesystem::path>& folders,
                                      std::vector<std::filesystem::path> select = {}) = 0;

 protected:
  ~FeatureHost() = default;
};

// What the window asks of every feature each frame. A feature owns its state and the
// messages that are its own (as `bool apply(const msg::…&)` overloads the window routes to).
class Feature {
 public:
  virtual ~Feature() = default;
  // Takes what the feature's workers have finished; called at the start of every frame.
  virtual void poll() {}
  // True while work of the feature runs on a worker or its result waits to be taken.
  virtual bool busy() const { return false; }
  // When the window is to look again for the feature's results (nothing: no need).
  virtual std::optional<vemo_ui::Instant> next_wake_up(vemo_ui::Instant now) const {
    return busy() ? std::optional<vemo_ui::Instant>(now + std::chrono::milliseconds(40)) : std::nullopt;
  }
};

}  // namespace vemo::app
