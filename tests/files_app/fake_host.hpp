#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_host/feature_host.hpp"
#include "model/collab_attributes.hpp"

namespace vemo::app::testing {

// A small stand-in for the window, for testing one feature at a time: it holds a listing and
// a selection the test sets, records what the feature asked of it (statuses, messages, sheets,
// operations, reloads) and runs long operations at once on the calling thread.
class FakeHost final : public FeatureHost {
 public:
  // ---- set up by the test
  std::filesystem::path shown_location = "/";
  std::optional<fileops::ArchiveLocation> shown_archive;
  bool shown_trash = false;  // the shown location is the Trash's folder
  std::vector<model::FileEntry> listing;
  vemo_ui::SelectionModel selected;
  std::vector<std::filesystem::path> workspace_roots;
  identity::IdentityDirectory people;
  vemo_ui::Instant clock = vemo_ui::Clock::now();
  // What a posted message does; nothing (and false) when unset.
  std::function<bool(const Message&)> on_post;

  // ---- what the feature did
  std::vector<std::string> statuses;
  std::vector<Message> posted;
  std::optional<OpenSheet> sheet;
  int sheets_opened = 0;
  int menus_closed = 0;
  int rereads = 0;
  int resorts = 0;
  int changes = 0;
  int background = 0;
  std::vector<OperationKind> operations;
  std::vector<tl::expected<actions::InvokeOutcome, std::string>> replies;
  struct Reload {
    std::vector<std::filesystem::path> folders;
    std::vector<std::filesystem::path> select;
  };
  std::vector<Reload> reloads;

  // Lists `paths` (read as a folder reading would, records included) and selects `select`.
  void list(const std::vector<std::filesystem::path>& paths, std::vector<std::size_t> select = {}) {
    listing.clear();
    for (const auto& path : paths) {
      model::FileEntry entry;
      entry.path = os::RawPath(path);
      entry.name = path.filename().string();
      model::read_collab_attributes(entry);
      listing.push_back(std::move(entry));
    }
    selected.assign(std::move(select), std::nullopt);
  }
  std::string status() const { return statuses.empty() ? std::string() : statuses.back(); }
  // Calls `poll` of `feature` until it is no longer busy (at most a few seconds).
  template <class F>
  void settle(F& feature) {
    for (int i = 0; i < 2500 && feature.busy(); ++i) {
      feature.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    feature.poll();
  }

  // ---- FeatureHost
  void set_status(std::string_view text) override { statuses.emplace_back(text); }
  bool post(const Message& message) override {
    posted.push_back(message);
    return on_post ? on_post(message) : false;
  }
  void changed() override { ++changes; }
  void redraw() override { ++changes; }
  vemo_ui::Instant now() const override { return clock; }
  const std::filesystem::path& location() const override { return shown_location; }
  const std::optional<fileops::ArchiveLocation>& archive() const override { return shown_archive; }
  bool is_trash() const override { return shown_trash; }
  const std::vector<model::FileEntry>& entries() const override { return listing; }
  const vemo_ui::SelectionModel& selection() const override { return selected; }
  void select_only(std::size_t row) override { selected.select_only(row); }
  void select(vemo_ui::SelectionModel selection) override { selected = std::move(selection); }
  void update_entry(const std::filesystem::path& path, const std::function<void(model::FileEntry&)>& change) override {
    for (auto& entry : listing)
      if (entry.path.fs() == path) change(entry);
  }
  void reread_in_place() override { ++rereads; }
  void resort() override { ++resorts; }
  const std::vector<std::filesystem::path>& roots() const override { return workspace_roots; }
  const identity::IdentityDirectory& identities() const override { return people; }
  void close_menus() override { ++menus_closed; }
  void open_sheet(OpenSheet opened) override {
    sheet = std::move(opened);
    ++sheets_opened;
  }
  void close_sheet() override { sheet.reset(); }
  OpenSheet* current_sheet() override { return sheet ? &*sheet : nullptr; }
  void set_sheet_content(views::SheetContent content) override {
    if (sheet) sheet->content = std::move(content);
  }
  void background_started() override { ++background; }
  std::function<void()> waker() const override {
    return [] {};
  }
  std::uint64_t start_operation(OperationKind kind, std::size_t, OperationWork work) override {
    operations.push_back(kind);
    fileops::TransferProgress progress;
    OperationApply apply = work(progress);
    apply(*this);
    return operations.size();
  }
  void set_operation_reply(tl::expected<actions::InvokeOutcome, std::string> reply) override {
    replies.push_back(std::move(reply));
  }
  void reload_after_operation(const std::vector<std::filesystem::path>& folders,
                              std::vector<std::filesystem::path> select) override {
    reloads.push_back({folders, std::move(select)});
  }
};

}  // namespace vemo::app::testing
