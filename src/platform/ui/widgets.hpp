#pragma once

// The stock widgets, also reachable as vemo_ui::Button, vemo_ui::NavShell, ….
#include "platform/ui/widget/autocomplete.hpp"
#include "platform/ui/widget/button.hpp"
#include "platform/ui/widget/column.hpp"
#include "platform/ui/widget/context_menu.hpp"
#include "platform/ui/widget/empty_state.hpp"
#include "platform/ui/widget/nav_shell.hpp"
#include "platform/ui/widget/scrollable.hpp"
#include "platform/ui/widget/spacer.hpp"
#include "platform/ui/widget/spinner.hpp"
#include "platform/ui/widget/text.hpp"
#include "platform/ui/widget/text_input.hpp"
#include "platform/ui/widget/toggle_group.hpp"

namespace vemo_ui {
using widget::autocomplete::Autocomplete;
using widget::autocomplete::Completion;
using widget::button::Button;
using widget::button::ButtonStyle;
using widget::column::Column;
using widget::context_menu::AnchorEdge;
using widget::context_menu::ContextMenu;
using widget::context_menu::MenuRow;
using widget::empty_state::EmptyState;
using widget::nav_shell::NavShell;
using widget::scrollable::Scrollable;
using widget::spacer::Spacer;
using widget::spinner::Spinner;
using widget::text::Text;
using widget::text::TextRole;
using widget::text::TextTone;
using widget::text_input::EditOutcome;
using widget::text_input::InputKind;
using widget::text_input::TextInput;
using widget::toggle_group::ToggleGroup;
}  // namespace vemo_ui
