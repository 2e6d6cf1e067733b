/*
 * Declares the inline shortcuts in layers: a check that reads the editor state through a const
 * reference, handlers that may change it, and events that tie handlers to a typed character. The
 * handlers answer with a bool, the form `makeCharacterEvent` takes, where true means that the
 * character was used and is not inserted.
 */
#pragma once
// Markdown-style markers typed inside a text block become inline formatting: a single marker
// around text (code, italic, strikethrough), a doubled one (bold, strikethrough), "=>" and "--"
// replacements, and "[label](target)" links.
#include <optional>
#include <utility>

#include "engine/core/document/delta.h"
#include "engine/core/document/node.h"
#include "engine/core/location/selection.h"
#include "engine/editor/editor_component/service/ime/text_input_commands.h"
#include "engine/editor/editor_component/service/shortcuts/character_shortcut_event.h"

// Separate from the single-marker style type: a scoped enum does not convert, so a style for one
// kind of marker cannot reach the other handler by mistake.
enum class DoubleCharacterFormatStyle { bold, strikethrough };

// What the check found, kept together so the caller need not look the block up again. A
// `markerOffset` of 0 is also a real text offset, so it cannot signal "nothing found"; the
// optional around the struct does that.
struct CheckSingleFormatFormatResult {
  NodePtr node;
  int markerOffset = 0;
  Path path;
  Delta delta;
};

// The bool and the optional are separate answers: test the optional itself before reading the
// result.
std::pair<bool, std::optional<CheckSingleFormatFormatResult>> checkSingleCharacterFormatShouldBeApplied(
    const QString &character, const EditorState &editorState, FormatStyleByWrappingWithSingleChar style,
    const Selection &selection);
bool handleFormatByWrappingWithSingleCharacter(const QString &character, EditorState &editorState,
                                               FormatStyleByWrappingWithSingleChar style);
bool handleFormatByWrappingWithDoubleCharacter(const QString &character, EditorState &editorState,
                                               DoubleCharacterFormatStyle style);
bool handleDoubleCharacterReplacement(const QString &character, EditorState &editorState, const QString &replacement,
                                      const QString &prefixCharacter = {});
bool handleFormatMarkdownLinkToLink(EditorState &editorState);

const CharacterShortcutEventPtr &formatBackquoteToCode();
const CharacterShortcutEventPtr &formatUnderscoreToItalic();
const CharacterShortcutEventPtr &formatAsteriskToItalic();
const CharacterShortcutEventPtr &formatTildeToStrikethrough();
const CharacterShortcutEventPtr &formatDoubleTilesToStrikethrough();
const CharacterShortcutEventPtr &formatDoubleAsterisksToBold();
const CharacterShortcutEventPtr &formatDoubleUnderscoresToBold();
const CharacterShortcutEventPtr &formatDoubleHyphenEmDash();
const CharacterShortcutEventPtr &formatMarkdownLinkToLink();
const CharacterShortcutEventPtr &formatGreaterEqual();

// The nine inline events in order (backquote ... link); `formatGreaterEqual` stands alone.
const CharacterShortcutEvents &markdownSyntaxShortcutEvents();
