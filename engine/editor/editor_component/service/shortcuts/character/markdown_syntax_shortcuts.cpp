/*
 * Applies inline Markdown as its last character is typed: wrapped text becomes code, italic,
 * strikethrough or bold, character pairs become symbols, and a closed link becomes text with an
 * href. The wrapping handlers check the text before the caret, insert the typed character as an
 * undo step of its own, delete the markers and then format what is left, so their offsets shift
 * from one transaction to the next. The replacement and link handlers never insert the typed
 * character and use one transaction for their result. A handler that finds no match returns false.
 */
#include "engine/editor/editor_component/service/shortcuts/character/markdown_syntax_shortcuts.h"

#include <QRegularExpression>

#include "engine/core/transform/transaction.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor/command/selection_transform.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/tessel_editor_log.h"

namespace {

const char *attributeOf(FormatStyleByWrappingWithSingleChar style) {
  switch (style) {
    case FormatStyleByWrappingWithSingleChar::code: return "code";
    case FormatStyleByWrappingWithSingleChar::italic: return "italic";
    case FormatStyleByWrappingWithSingleChar::strikethrough: return "strikethrough";
  }
  return "code";
}

// A missing key and a value that is not a boolean both count as unset; the type is checked before
// the value is read as bool.
bool flagSet(const Attributes &attributes, const char *key) {
  const auto it = attributes.find(key);
  return it != attributes.end() && it->is_boolean() && it->get<bool>();
}

// The new value of a toggled flag: false when all of the text already carries it.
bool newFlagValue(const Delta &before, int from, int to, const char *key) {
  const Delta part = before.slice(from, to);
  const bool all = NodeExtensions::everyAttributes(part, [key](const Attributes &a) { return flagSet(a, key); });
  return !all;
}

// Inserts the typed character in an undo step of its own, so that one undo brings back the markers.
void insertTypedCharacter(EditorState &editorState, const NodePtr &node, const Position &caret,
                          const QString &character) {
  Transaction transaction = editorState.transaction();
  transaction.insertText(node, caret.offset(), character);
  // The caret moves by one because callers have already made sure that `character` is a single
  // character.
  transaction.selectionAfter = Selection::collapsed(caret.copyWith(std::nullopt, caret.offset() + 1));
  editorState.apply(std::move(transaction), {}, true);
}

}  // namespace

// Looks for the opening marker only; the closing one is the character being typed and is not in
// the text yet. On success the result carries the marker's offset in the block and the delta as it
// was before any edit, which the caller needs to work out the new flag value.
std::pair<bool, std::optional<CheckSingleFormatFormatResult>> checkSingleCharacterFormatShouldBeApplied(
    const QString &character, const EditorState &editorState, FormatStyleByWrappingWithSingleChar style,
    const Selection &selection) {
  const auto fail = std::make_pair(false, std::optional<CheckSingleFormatFormatResult>());
  if (character.size() != 1) {
    TesselEditorLog::input().debug(QStringLiteral("character length is not 1"));
    return fail;
  }
  // At least an opening marker and one character of content must precede the caret.
  if (!selection.isCollapsed() || selection.end().offset() < 2) {
    TesselEditorLog::input().debug(QStringLiteral("selection is not valid"));
    return fail;
  }
  const int caret = selection.end().offset();
  NodePtr node = editorState.getNodeAtPath(selection.end().path());
  if (!node) return fail;
  const std::optional<Delta> delta = node->delta();
  if (!delta) return fail;

  int searchStart = 0;
  // Markers inside code are literal text, so for the other styles the search starts behind the
  // last code run. With "ab" plain, "cd" as code and " _ef" plain, it starts at 4.
  if (style != FormatStyleByWrappingWithSingleChar::code) {
    int runEnd = 0;
    for (const TextOperation &op : *delta) {
      runEnd += int(op.length());
      if (op.attributes().is_object() && flagSet(op.attributes(), "code")) searchStart = runEnd;
    }
  }
  if (searchStart >= caret) return fail;
  const QString window = delta->toPlainText().mid(searchStart, caret - searchStart);
  const qsizetype index = window.lastIndexOf(character);
  if (index < 0) return fail;
  // Nothing but blanks between the markers is not formatted. This also rejects a marker directly
  // before the caret, which is the case the double-character handler looks for.
  if (window.mid(index + 1).trimmed().isEmpty()) return fail;
  // A doubled opening marker belongs to the double style: with "**hi" before the caret, typing "*"
  // must not make "hi" italic and leave a stray asterisk.
  if (character != QLatin1String("`") && index >= 1 && window.at(index - 1) == character.at(0)) return fail;
  // The index counts from the start of the window: found at 1 in a window starting at 4, the
  // marker is at 5 in the block.
  const int marker = searchStart + int(index);
  if (caret - (marker + 1) <= 0) return fail;
  return {true, CheckSingleFormatFormatResult{node, marker, node->path(), *delta}};
}

// Traced for "_hi" with the caret at 3: the insertion gives "_hi_", the removal leaves "hi", and
// formatting covers 2 characters from offset 0, with the caret ending at 2.
bool handleFormatByWrappingWithSingleCharacter(const QString &character, EditorState &editorState,
                                               FormatStyleByWrappingWithSingleChar style) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection) return false;
  const auto [applies, result] = checkSingleCharacterFormatShouldBeApplied(character, editorState, style, *selection);
  if (!applies || !result) {
    TesselEditorLog::input().debug(QStringLiteral("format single character failed"));
    return false;
  }
  const Position caret = selection->end();
  const int marker = result->markerOffset;
  insertTypedCharacter(editorState, result->node, caret, character);

  Transaction removal = editorState.transaction();
  removal.deleteText(result->node, marker, 1);
  // The first deletion has moved the closing marker one place to the left, from the caret's old
  // offset to one less.
  removal.deleteText(result->node, caret.offset() - 1, 1);
  editorState.apply(std::move(removal));

  const char *key = attributeOf(style);
  // Uses the delta and offsets from before the edits, where the content lies between the marker
  // and the old caret. Text that already carries the flag throughout has it turned off.
  const bool value = newFlagValue(result->delta, marker + 1, caret.offset(), key);
  Transaction format = editorState.transaction();
  format.formatText(result->node, marker, caret.offset() - marker - 1, Json{{key, value}});
  format.selectionAfter = Selection::collapsed(caret.copyWith(std::nullopt, caret.offset() - 1));
  editorState.apply(std::move(format));
  return true;
}

// Handles the fourth marker character, with the other three already in the text. Traced for
// "**hi*" with the caret at 5: the positions are 0, 1 and 4, the insertion gives "**hi**", the
// removal leaves "hi", and formatting covers 5 - 0 - 3 = 2 characters from offset 0, with the
// caret at 2.
bool handleFormatByWrappingWithDoubleCharacter(const QString &character, EditorState &editorState,
                                               DoubleCharacterFormatStyle style) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection || !selection->isCollapsed() || selection->end().offset() < 4 || character.size() != 1) return false;
  const Position caret = selection->end();
  NodePtr node = editorState.getNodeAtPath(caret.path());
  if (!node) return false;
  const std::optional<Delta> delta = node->delta();
  if (!delta) return false;
  const QString plain = delta->toPlainText();
  if (plain.size() < 4 || caret.offset() > plain.size()) return false;
  // The first half of the closing pair must stand directly before the caret.
  if (plain.at(caret.offset() - 1) != character.at(0)) return false;
  QList<int> positions;
  for (int i = 0; i < caret.offset(); ++i)
    if (plain.at(i) == character.at(0)) positions.append(i);
  if (positions.size() < 3) return false;
  const int a = positions[positions.size() - 3], b = positions[positions.size() - 2], c = positions.last();
  // The opening two must be adjacent, and the third must not touch them, or there would be no
  // content between the pairs: "a***" is refused.
  if (b != a + 1 || c == b + 1) return false;

  insertTypedCharacter(editorState, node, caret, character);
  Transaction removal = editorState.transaction();
  // The closing pair goes first, so that the opening pair's offset is still valid for the second
  // deletion.
  removal.deleteText(node, c, 2);
  removal.deleteText(node, a, 2);
  editorState.apply(std::move(removal));

  const char *key = style == DoubleCharacterFormatStyle::bold ? "bold" : "strikethrough";
  const bool value = newFlagValue(*delta, a + 2, caret.offset() - 1, key);
  Transaction format = editorState.transaction();
  format.formatText(node, a, caret.offset() - a - 3, Json{{key, value}});
  format.selectionAfter = Selection::collapsed(caret.copyWith(std::nullopt, caret.offset() - 3));
  editorState.apply(std::move(format));
  return true;
}

// Replaces the character before the caret instead of inserting the typed one. An empty
// `prefixCharacter` means that the typed character itself must come before the caret: "a-" plus a
// hyphen becomes "a" and an em dash.
bool handleDoubleCharacterReplacement(const QString &character, EditorState &editorState, const QString &replacement,
                                      const QString &prefixCharacter) {
  std::optional<Selection> selection = editorState.selection();
  if (!selection) return false;
  if (!selection->isCollapsed()) {
    SelectionTransform::deleteSelection(editorState, *selection);
    // Read again, because the old selection refers to text that has just been deleted.
    selection = editorState.selection();
    if (!selection) return false;
  }
  const Position caret = selection->end();
  NodePtr node = editorState.getNodeAtPath(caret.path());
  if (!node) return false;
  const std::optional<Delta> delta = node->delta();
  if (!delta || delta->isEmpty() || caret.offset() <= 0) return false;
  const QString wanted = prefixCharacter.isEmpty() ? character : prefixCharacter;
  const QString plain = delta->toPlainText();
  if (caret.offset() > plain.size() || plain.mid(caret.offset() - 1, 1) != wanted) return false;
  Transaction transaction = editorState.transaction();
  transaction.replaceText(node, caret.offset() - 1, 1, replacement);
  editorState.apply(std::move(transaction));
  return true;
}

// Traced for "see [ab](cd" with the caret at 11: the match starts at 4 and is 8 long, so 7
// characters are deleted and "ab" is inserted at 4 with the href "cd".
bool handleFormatMarkdownLinkToLink(EditorState &editorState) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection || !selection->isCollapsed() || selection->end().offset() < 6) return false;
  const Position caret = selection->end();
  NodePtr node = editorState.getNodeAtPath(caret.path());
  if (!node) return false;
  const std::optional<Delta> delta = node->delta();
  if (!delta) return false;
  // The closing parenthesis is added to a copy only, so that the pattern can match as if it had
  // been typed.
  const QString text = delta->toPlainText().left(caret.offset()) + QLatin1Char(')');
  static const QRegularExpression linkRegex(QStringLiteral("\\[([^\\]]*)\\]\\((.*?)\\)"));
  QRegularExpressionMatch last;
  for (auto it = linkRegex.globalMatch(text); it.hasNext();) last = it.next();
  // Only a link that ends at the typed parenthesis counts; earlier complete links in the block are
  // passed over.
  if (!last.hasMatch() || last.capturedEnd() != text.size()) return false;
  const int start = int(last.capturedStart());
  Transaction transaction = editorState.transaction();
  // One less than the match, because its last character exists only in the copy.
  transaction.deleteText(node, start, int(last.capturedLength()) - 1);
  transaction.insertText(node, start, last.captured(1), Json{{"href", toStd(last.captured(2))}});
  // With an empty label nothing is inserted, so the caret is placed explicitly where the link text
  // began.
  if (last.captured(1).isEmpty()) transaction.selectionAfter = Selection::collapsed(caret.copyWith(std::nullopt, start));
  editorState.apply(std::move(transaction));
  return true;
}

namespace {

// The same character triggers the event and is searched for as the opening marker, so the two
// cannot drift apart.
CharacterShortcutEventPtr singleWrap(const char *key, const char *character, FormatStyleByWrappingWithSingleChar style) {
  const QString ch = QString::fromUtf8(character);
  return makeCharacterEvent(key, ch, [ch, style](EditorState &s) { return handleFormatByWrappingWithSingleCharacter(ch, s, style); });
}

CharacterShortcutEventPtr doubleWrap(const char *key, const char *character, DoubleCharacterFormatStyle style) {
  const QString ch = QString::fromUtf8(character);
  return makeCharacterEvent(key, ch, [ch, style](EditorState &s) { return handleFormatByWrappingWithDoubleCharacter(ch, s, style); });
}

}  // namespace

#define MARLOWEN_CHARACTER(name, expression)                 \
  const CharacterShortcutEventPtr &name() {                  \
    static const CharacterShortcutEventPtr event = expression; \
    return event;                                            \
  }

using Single = FormatStyleByWrappingWithSingleChar;
MARLOWEN_CHARACTER(formatBackquoteToCode,
                   singleWrap("format the text surrounded by single backquote to code", "`", Single::code))
MARLOWEN_CHARACTER(formatUnderscoreToItalic,
                   singleWrap("format the text surrounded by single underscore to italic", "_", Single::italic))
MARLOWEN_CHARACTER(formatAsteriskToItalic,
                   singleWrap("format the text surrounded by single asterisk to italic", "*", Single::italic))
MARLOWEN_CHARACTER(formatTildeToStrikethrough, singleWrap("format the text surrounded by single tilde to strikethrough",
                                                          "~", Single::strikethrough))
MARLOWEN_CHARACTER(formatDoubleTilesToStrikethrough,
                   doubleWrap("format the text surrounded by double asterisks to bold", "~",
                              DoubleCharacterFormatStyle::strikethrough))
MARLOWEN_CHARACTER(formatDoubleAsterisksToBold, doubleWrap("format the text surrounded by double asterisks to bold",
                                                           "*", DoubleCharacterFormatStyle::bold))
MARLOWEN_CHARACTER(formatDoubleUnderscoresToBold, doubleWrap("format the text surrounded by double underscores to bold",
                                                             "_", DoubleCharacterFormatStyle::bold))
MARLOWEN_CHARACTER(formatDoubleHyphenEmDash,
                   makeCharacterEvent("format double hyphen into an em dash", QStringLiteral("-"), [](EditorState &s) {
                     return handleDoubleCharacterReplacement(QStringLiteral("-"), s, QString(QChar(0x2014)));
                   }))
MARLOWEN_CHARACTER(formatMarkdownLinkToLink, makeCharacterEvent("format the text surrounded by double asterisks to bold",
                                                       QStringLiteral(")"), handleFormatMarkdownLinkToLink))
MARLOWEN_CHARACTER(formatGreaterEqual, makeCharacterEvent("format = + > into \u21D2", QStringLiteral(">"), [](EditorState &s) {
                     // Here the character before the caret differs from the typed one: "="
                     // followed by ">" becomes a single U+21D2 arrow.
                     return handleDoubleCharacterReplacement(QStringLiteral(">"), s, QString(QChar(0x21D2)),
                                                             QStringLiteral("="));
                   }))

const CharacterShortcutEvents &markdownSyntaxShortcutEvents() {
  // The single and double events for one character cannot both apply: the double one needs the
  // marker directly before the caret, and the single one refuses exactly that. Keep this so when
  // changing either check, or their order here could start to matter.
  static const CharacterShortcutEvents list{formatBackquoteToCode(),      formatUnderscoreToItalic(),
                                            formatAsteriskToItalic(),     formatTildeToStrikethrough(),
                                            formatDoubleTilesToStrikethrough(), formatDoubleAsterisksToBold(),
                                            formatDoubleUnderscoresToBold(), formatDoubleHyphenEmDash(),
                                            formatMarkdownLinkToLink()};
  return list;
}
