#pragma once
// What the note editor page hands the editor engine: the block builders in the page's tight
// configuration with their placeholders, the to-do checkbox with its deep toggle, the "[[" note
// link shortcut and the wrapper that silences a page's commands while its tab is hidden. The
// application's own blocks join through `appBlockBuilders()`; later extensions add entries to
// the map or the lists that `PageShortcutOptions` gives.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/blocks/app_block_builders.h"

#include "app/blocks/rich_block_services.h"
#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/editor_component/service/shortcuts/character_shortcut_event.h"
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

class AppLocalizations;
struct MarkStyle;
class EditorState;
class Selection;
struct TesselEditorSettings;

struct PageBuilderOptions {
  // The message table of the page (placeholders read it each time).
  std::function<const AppLocalizations &()> l10n;
  // Current look of checked to-do text.
  std::function<bool()> strikethroughDone;
  std::function<bool()> dimChecked;
  std::function<QColor()> onSurface;
  std::function<QColor()> primary;
  std::function<QColor()> outline;
  // A Markdown note gets the reduced slash menu and no bracket checkbox.
  bool markdown = false;
  // The application's blocks with the user's settings; none: their defaults.
  std::optional<AppBlockOptions> blockOptions;
  // The mark style of Ctrl+M; empty: the default mark.
  std::function<MarkStyle()> markStyle;
  // The page's view: the parent of the dialogs its keys open.
  std::function<QWidget *()> view;
  // Whether a checked to-do sinks below the to-dos that follow it (read at each tap).
  std::function<bool()> sinkCheckedTodos;
  // What the math, location, attachment, diagram and board blocks use from around the page.
  RichBlockServices richBlocks;
};

// The padding of a block in the tight configuration: 14 above and 2 below for a heading that is
// not directly inside a spanning-table cell; none otherwise.
QMarginsF tightPadding(const Node &node);

// A tight copy of a builder's configuration: its indent padding and the given placeholder kept.
BlockComponentConfiguration tightConfiguration(const BlockComponentConfiguration &base,
                                               BlockComponentConfiguration::Text placeholder = {});

// Sets "checked" on `todo` and on every to-do below it, at any depth, in one transaction.
void setTodoCheckedDeep(EditorState &state, const NodePtr &todo, bool checked);

// The page's builder map: the standard and application builders, the text blocks tight with
// their placeholders, the to-do with the page's checkbox and look.
void pageBlockBuilders(TesselEditorSettings &settings, const PageBuilderOptions &options);


// A command that answers "ignored" while `isActive` gives false, so the key goes on.
CommandShortcutEventPtr onlyWhenActive(const CommandShortcutEventPtr &event, std::function<bool()> isActive);

// "note link on [[": a "[" typed right after a "[" removes that one and opens the note link flow.
// `insertNoteLink` gives none while no link flow is available (read-only page, no slot).
using InsertNoteLink = std::function<void(EditorState &state, const Selection &selection)>;
CharacterShortcutEventPtr noteLinkBracketShortcut(std::function<InsertNoteLink()> insertNoteLink);
