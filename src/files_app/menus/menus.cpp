/*
 * Builds the window's menus as lists of rows, each with a label from the translation catalog and
 * an optional message sent when it is chosen. context_menu reads a ContextMenuFacts snapshot and
 * takes one of three branches: archive, trash or ordinary folder. The view, sort, template and
 * place menus take their few inputs directly. Separators are pushed freely between groups, and
 * tidy then removes leading, doubled and trailing ones, so a group that ends up empty leaves no
 * gap.
 */
#include "files_app/menus/menus.hpp"

#include "app_host/sharing_contents.hpp"
#include "i18n/catalog.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace vemo::app {

namespace fs = std::filesystem;
using i18n::tr;

namespace {

// Without a cursor path the Open row is still shown but carries no message.
MenuItem open_row(const ContextMenuFacts& facts) {
  std::optional<Message> action;
  if (facts.cursor_path) action = msg::Open{*facts.cursor_path};
  return MenuItem::plain(tr("files-menu-open"), std::move(action));
}

// These context-menu sort rows are plain, without the check marks that sort_menu puts on the
// current key.
void add_sort_rows(Menu& menu) {
  menu.push_back(MenuItem::plain(tr("files-menu-sort-name"), msg::SetSortKey{model::SortKey::Name}));
  menu.push_back(MenuItem::plain(tr("files-menu-sort-size"), msg::SetSortKey{model::SortKey::Size}));
  menu.push_back(MenuItem::plain(tr("files-menu-sort-type"), msg::SetSortKey{model::SortKey::Type}));
  menu.push_back(MenuItem::plain(tr("files-menu-sort-date"), msg::SetSortKey{model::SortKey::Modified}));
}

// The rows that share the one selected file: per person a direct share and the eight
// combinations of access and expiry; the one-time link and twelve link combinations; the
// composer, which offers every choice in one form.
void add_share_rows(Menu& menu, const ContextMenuFacts& facts) {
  using sharing::ShareExpiry;
  using sharing::SharePermission;
  using sharing::ShareUses;
  // Each person gets 1 + 2 × 4 = 9 rows, and the link part gives 1 + 2 × 3 × 2 = 13. Example: two
  // recipients give 2 × 9 + 13 + 1 composer row = 32 rows between the two separators.
  constexpr SharePermission permissions[] = {SharePermission::View, SharePermission::Edit};
  constexpr ShareExpiry person_expiries[] = {ShareExpiry::Day, ShareExpiry::Week, ShareExpiry::Month, ShareExpiry::Never};
  constexpr ShareExpiry link_expiries[] = {ShareExpiry::Day, ShareExpiry::Week, ShareExpiry::Month};
  menu.push_back(MenuItem::separator());
  for (const auto& person : facts.recipients) {
    menu.push_back(MenuItem::plain(i18n::tr_args("files-share-with", {{"person", person.name}}),
                                   msg::ShareWithPerson{person.key}));
    for (const auto permission : permissions)
      for (const auto expiry : person_expiries) {
        sharing::ShareOptions options;
        options.person_key = person.key;
        options.permission = permission;
        options.expiry = expiry;
        // Person rows never limit uses; only link rows vary them, as one use or up to 10.
        options.uses = ShareUses::none();
        // The devices are looked up when the share starts, from the directory as it is then.
        menu.push_back(MenuItem::plain(i18n::tr_args("files-share-composer-named",
                                                     {{"person", person.name},
                                                      {"permission", permission_choice_text(permission)},
                                                      {"expiry", expiry_choice_text(expiry)}}),
                                       msg::ShareWithOptions{options}));
      }
  }
  menu.push_back(MenuItem::plain(tr("files-copy-one-time-link"), msg::CopyShareLink{}));
  for (const auto permission : permissions)
    for (const auto expiry : link_expiries)
      for (const auto uses : {ShareUses::one(), ShareUses::bounded(10)}) {
        sharing::ShareOptions options;
        options.link = true;
        options.permission = permission;
        options.expiry = expiry;
        options.uses = uses;
        menu.push_back(MenuItem::plain(i18n::tr_args("files-share-composer-link",
                                                     {{"permission", permission_choice_text(permission)},
                                                      {"expiry", expiry_choice_text(expiry)},
                                                      {"uses", uses_choice_text(uses)}}),
                                       msg::ShareWithOptions{options}));
      }
  // Requires facts.share_to to be set; context_menu calls this only when it is.
  menu.push_back(MenuItem::plain(tr("files-share-composer-open"), msg::OpenShareComposer{*facts.share_to}));
  menu.push_back(MenuItem::separator());
}

}  // namespace

// Drops separators at the start, separators that follow another separator, and a final one.
// Example: [sep, A, sep, sep, B, sep] becomes [A, sep, B]. An all-separator menu becomes empty.
Menu tidy(Menu menu) {
  Menu out;
  for (auto& item : menu) {
    if (item.kind == MenuItem::Kind::Separator && (out.empty() || out.back().kind == MenuItem::Kind::Separator)) continue;
    out.push_back(std::move(item));
  }
  if (!out.empty() && out.back().kind == MenuItem::Kind::Separator) out.pop_back();
  return out;
}

namespace {

// Each conflict adds three rows, or four when it is reviewable. Keep-current sends the current
// version, while use-other, merge review and keep-both send the other version.
void add_history_rows(Menu& menu, const model::HistoryOffer& offer, const std::filesystem::path& path) {
  using collab_types::ConflictStrategy;
  menu.push_back(MenuItem::plain(tr("files-version-history"), msg::OpenVersionHistory{path}));
  if (offer.previous_version)
    menu.push_back(MenuItem::plain(tr("files-restore-previous"), msg::RestoreVersion{*offer.previous_version}));
  for (const auto& c : offer.conflicts) {
    menu.push_back(MenuItem::plain(i18n::tr_args("files-resolve-keep-current", {{"conflict", c.label}}),
                                   msg::ResolveConflict{ConflictStrategy::KeepCurrent, c.conflict_id, c.current_version}));
    menu.push_back(
        MenuItem::plain(i18n::tr_args("files-resolve-use-other", {{"conflict", c.label}, {"device", c.device}}),
                        msg::ResolveConflict{ConflictStrategy::UseOther, c.conflict_id, c.other_version}));
    if (c.reviewable)
      menu.push_back(MenuItem::plain(tr("files-merge-review-menu"),
                                     msg::OpenMergeReview{c.conflict_id, c.other_version, c.device}));
    menu.push_back(MenuItem::plain(tr("files-strategy-keep-both"),
                                   msg::ResolveConflict{ConflictStrategy::KeepBoth, c.conflict_id, c.other_version}));
  }
}

}  // namespace

Menu context_menu(const ContextMenuFacts& facts) {
  const std::size_t n = facts.selected;
  Menu menu;
  // Inside an archive: only opening and extracting.
  if (facts.in_archive) {
    if (n >= 1) {
      menu.push_back(open_row(facts));
      menu.push_back(MenuItem::separator());
    }
    menu.push_back(MenuItem::plain(tr("files-archive-extract"), msg::ExtractArchive{}));
    return tidy(std::move(menu));
  }
  // With nothing selected, tidy drops the leading separator, so the trash menu is only Empty
  // Trash.
  if (facts.in_trash) {
    if (n >= 1) {
      menu.push_back(open_row(facts));
      menu.push_back(MenuItem::separator());
      menu.push_back(MenuItem::plain(tr("files-menu-restore"), msg::RestoreFromTrash{}));
      menu.push_back(MenuItem::plain(tr("files-menu-delete-permanently"), msg::RequestPermanentDelete{}));
    }
    menu.push_back(MenuItem::separator());
    menu.push_back(MenuItem::plain(tr("files-menu-empty-trash"), msg::RequestEmptyTrash{}));
    return tidy(std::move(menu));
  }
  if (n >= 1) {
    menu.push_back(open_row(facts));
    menu.push_back(MenuItem::plain(tr("files-menu-rename"), msg::BeginRename{}));
    menu.push_back(MenuItem::separator());
    menu.push_back(MenuItem::plain(tr("files-menu-cut"), msg::Cut{}));
    menu.push_back(MenuItem::plain(tr("files-menu-copy"), msg::Copy{}));
    // Send to Nearby Device (one entry) comes before these, the availability rows after.
    if (facts.selection_has_archive) menu.push_back(MenuItem::plain(tr("files-archive-extract-here"), msg::ExtractHere{}));
    menu.push_back(MenuItem::plain(tr("files-archive-compress"), msg::Compress{}));
    // The separator before the availability group is pushed only when at least one of its rows
    // follows.
    const bool availability_rows = facts.can_keep_offline || facts.can_use_automatic || facts.pinned_by_parent_only ||
                                   facts.can_free_local_space || facts.can_retry_download;
    if (availability_rows) menu.push_back(MenuItem::separator());
    if (facts.can_keep_offline) menu.push_back(MenuItem::plain(tr("files-keep-offline"), msg::KeepOffline{}));
    if (facts.can_use_automatic)
      menu.push_back(MenuItem::plain(tr("files-use-automatic-storage"), msg::UseAutomaticStorage{}));
    else if (facts.pinned_by_parent_only)
      menu.push_back(MenuItem::plain(tr("files-pinned-by-parent"), std::nullopt));
    if (facts.can_free_local_space) menu.push_back(MenuItem::plain(tr("files-free-local-space"), msg::FreeLocalSpace{}));
    if (facts.can_retry_download) menu.push_back(MenuItem::plain(tr("files-retry-download"), msg::RetryDownload{}));
    if (n == 1 && facts.cursor_path)
      menu.push_back(MenuItem::plain(tr("files-menu-properties"), msg::ShowProperties{*facts.cursor_path}));
    if (n == 1 && facts.share_to) add_share_rows(menu, facts);
    if (n == 1 && facts.sharing_sheet)
      menu.push_back(MenuItem::plain(tr("files-sharing-access"), msg::ShowSharing{*facts.sharing_sheet}));
    if (n == 1 && facts.single_with_availability)
      menu.push_back(
          MenuItem::plain(tr("files-availability-title-short"), msg::ShowAvailability{*facts.single_with_availability}));
    if (n == 1)
      for (const auto& grant : facts.revocable)
        menu.push_back(MenuItem::plain(i18n::tr_args("files-revoke-subject", {{"subject", grant.subject}}),
                                       msg::RevokeGrant{grant.grant_id}));
    // After these: the history rows of one collaborative entry.
    if (n == 1 && facts.history) add_history_rows(menu, *facts.history, facts.history_path);
  }
  // From here on, rows appear with or without a selection. Example: with nothing selected, no
  // clipboard and no templates, the menu is New Folder, the favourite row if any, the hidden
  // toggle, the four sort rows and the terminal row, each group divided by separators.
  if (facts.clipboard_has_paths) menu.push_back(MenuItem::plain(tr("files-menu-paste"), msg::Paste{}));
  menu.push_back(MenuItem::separator());
  menu.push_back(MenuItem::plain(tr("files-menu-new-folder"), msg::NewFolder{}));
  if (facts.has_templates) menu.push_back(MenuItem::plain(tr("files-menu-new-file"), msg::OpenTemplateMenu{}));
  if (n >= 1) {
    menu.push_back(MenuItem::separator());
    menu.push_back(MenuItem::plain(tr("files-menu-move-trash"), msg::MoveToTrash{}));
  }
  // One selected folder offers adding it as a favourite, and in that case the location's own
  // remove row is not offered even when the location is a favourite.
  if (n == 1 && facts.single_selected_folder) {
    menu.push_back(MenuItem::separator());
    menu.push_back(MenuItem::plain(tr("files-menu-add-favourite"), msg::AddFavorite{*facts.single_selected_folder}));
  } else if (facts.location_is_favourite) {
    menu.push_back(MenuItem::separator());
    menu.push_back(MenuItem::plain(tr("files-menu-remove-favourite"), msg::RemoveFavorite{facts.location}));
  }
  menu.push_back(MenuItem::separator());
  menu.push_back(
      MenuItem::plain(tr(facts.show_hidden ? "files-menu-hide-hidden" : "files-menu-show-hidden"), msg::ToggleHidden{}));
  menu.push_back(MenuItem::separator());
  add_sort_rows(menu);
  menu.push_back(MenuItem::separator());
  menu.push_back(MenuItem::plain(tr("files-menu-open-terminal"), msg::OpenTerminal{}));
  return tidy(std::move(menu));
}

// In compact mode the leading rows stand in for toolbar controls, and they stay even inside an
// archive. Unlike the context menu, hidden files here are a check row rather than a changing
// label.
Menu view_menu(const ViewMenuFacts& facts) {
  Menu menu;
  if (facts.compact) {
    // The controls that a narrow toolbar leaves out.
    if (facts.can_forward) {
      menu.push_back(MenuItem::plain(tr("files-forward"), msg::Forward{}));
      menu.push_back(MenuItem::separator());
    }
    menu.push_back(MenuItem::check(tr("files-view-list"), facts.mode == ViewMode::List, msg::SetViewMode{ViewMode::List}));
    menu.push_back(MenuItem::check(tr("files-view-grid"), facts.mode == ViewMode::Grid, msg::SetViewMode{ViewMode::Grid}));
    menu.push_back(MenuItem::separator());
    menu.push_back(MenuItem::plain(tr("files-sort-by"), msg::OpenSortMenu{}));
    menu.push_back(MenuItem::separator());
  }
  // Inside an archive the rest is the archive's Extract row alone.
  if (facts.in_archive) {
    menu.push_back(MenuItem::plain(tr("files-archive-extract"), msg::ExtractArchive{}));
    return tidy(std::move(menu));
  }
  menu.push_back(MenuItem::plain(tr("files-menu-new-folder"), msg::NewFolder{}));
  if (facts.has_templates) menu.push_back(MenuItem::plain(tr("files-menu-new-file"), msg::OpenTemplateMenu{}));
  if (facts.has_undo_record) {
    menu.push_back(MenuItem::separator());
    menu.push_back(MenuItem::plain(tr("files-undo-move-trash"), msg::UndoTrash{}));
  }
  menu.push_back(MenuItem::separator());
  menu.push_back(MenuItem::check(tr("files-menu-show-hidden"), facts.show_hidden, msg::ToggleHidden{}));
  if (facts.in_trash) {
    menu.push_back(MenuItem::separator());
    menu.push_back(MenuItem::plain(tr("files-menu-empty-trash"), msg::RequestEmptyTrash{}));
  }
  menu.push_back(MenuItem::separator());
  menu.push_back(MenuItem::plain(tr("files-menu-open-terminal"), msg::OpenTerminal{}));
  menu.push_back(MenuItem::separator());
  menu.push_back(MenuItem::plain(tr("files-shortcuts-title"), msg::ShowShortcuts{}));
  return tidy(std::move(menu));
}

// No separator can lead, double or trail here, so the menu is returned without tidy. One key row
// and one direction row are checked.
Menu sort_menu(model::SortKey key, bool descending) {
  using model::SortKey;
  Menu menu;
  menu.push_back(MenuItem::check(tr("files-sort-name"), key == SortKey::Name, msg::SetSortKey{SortKey::Name}));
  menu.push_back(MenuItem::check(tr("files-sort-size"), key == SortKey::Size, msg::SetSortKey{SortKey::Size}));
  menu.push_back(MenuItem::check(tr("files-sort-type"), key == SortKey::Type, msg::SetSortKey{SortKey::Type}));
  menu.push_back(MenuItem::check(tr("files-sort-date"), key == SortKey::Modified, msg::SetSortKey{SortKey::Modified}));
  menu.push_back(MenuItem::separator());
  menu.push_back(MenuItem::check(tr("files-sort-ascending"), !descending,
                                 msg::SetSortDirection{model::SortDirection::Ascending}));
  menu.push_back(MenuItem::check(tr("files-sort-descending"), descending,
                                 msg::SetSortDirection{model::SortDirection::Descending}));
  return menu;
}

// Labels come from the file name converted lossily to UTF-8, so a name that is not valid UTF-8
// still gets a row. The message carries the full path. With no templates the menu is empty.
Menu template_menu(const std::vector<fs::path>& templates) {
  Menu menu;
  for (const auto& path : templates)
    menu.push_back(MenuItem::plain(text::lossy_utf8(path.filename().native()), msg::NewFromTemplate{path}));
  return menu;
}

// Open navigates to the place. Remove is offered only for a favourite, so a place that is not a
// favourite gets a one-row menu.
Menu place_menu(const fs::path& place, bool is_favourite) {
  Menu menu;
  menu.push_back(MenuItem::plain(tr("files-menu-open"), msg::Navigate{place}));
  if (is_favourite) {
    menu.push_back(MenuItem::separator());
    menu.push_back(MenuItem::plain(tr("files-menu-remove-favourite"), msg::RemoveFavorite{place}));
  }
  return menu;
}

}  // namespace vemo::app
