#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/file_entry.hpp"
#include "views/sheet/sheet_view.hpp"

namespace vemo::app {

// The sheets whose content is Files' own, built from the catalog in the process locale.
// Pure: they read only what they are given.

// One entry's properties. Each detail line appears only when its data exists, in this order:
// type, location, size, modified, collaborative record, content hash, the media properties
// (dimensions, duration, pages, codec, container), residency, sharing, history.
views::SheetContent properties_sheet(const model::FileEntry& entry);

// The keyboard reference: eleven lines, no button.
views::SheetContent shortcuts_sheet();

// The confirmation of deleting `count` Trash items for good.
views::SheetContent permanent_delete_sheet(std::size_t count);

// The confirmation of emptying a Trash of `count` items.
views::SheetContent empty_trash_sheet(std::size_t count);

// Where one entry's content lives, as its availability record says: storage, policy, replicas
// and transfer, in this order. The entry must carry an availability record.
views::SheetContent availability_sheet(const model::FileEntry& entry);

// The confirmation of removing `count` local copies whose safety the service could not verify.
views::SheetContent destructive_eviction_sheet(std::size_t count);

// A media duration as m:ss below one hour and h:mm:ss from one hour; minutes and seconds
// two digits wide after the first field, parts of a second dropped (65 000 ms → "1:05").
std::string format_duration(std::uint64_t ms);

}  // namespace vemo::app
