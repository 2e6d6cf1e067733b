/*
 * Builds the character events that change a block's type, make dividers and handle Enter. The
 * marker events share one path: markerEvent binds a space to formatMarkdownSymbol, which checks
 * the caret's block, asks a matcher about the text before the caret and swaps the block for the
 * nodes a builder returns. The divider and Enter events work on the editor state through handlers
 * of their own. A handler returns false when its conditions do not hold, and edits made here
 * directly go through a single transaction, so the block swap and the new caret are applied
 * together.
 */
#include "engine/editor/editor_component/service/shortcuts/character/block_markdown_shortcuts.h"

#include <QRegularExpression>

#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/command/selection_transform.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor/editor_component/service/shortcuts/character/keyboard_modifiers.h"
#include "engine/editor/editor_component/service/shortcuts/command/deletion_commands.h"
#include "engine/editor/editor_component/service/shortcuts/command/format_commands.h"
#include "engine/editor_state/editor_state.h"

namespace {

using Builder = std::function<QList<NodePtr>(const QString &, const NodePtr &, const Delta &)>;

bool isType(const Node &node, const char *type) { return node.type() == QLatin1String(type); }

// The block's text without the marker, as a stored delta.
Json withoutMarker(const Delta &delta, int markerLength) { return delta.slice(markerLength).toJson(); }

// Every marker event is triggered by a space. `refusedType` names the block type the event leaves
// alone, usually the type it would produce, so that "- " typed in a bulleted item does not convert
// it again; an empty string accepts every type.
CharacterShortcutEventPtr markerEvent(const char *key, const char *refusedType,
                                      std::function<bool(const Node &, const QString &, const Selection &)> matches,
                                      Builder build) {
  const QString refused = QString::fromLatin1(refusedType);
  return makeCharacterEvent(key, QStringLiteral(" "), [refused, matches, build](EditorState &s) {
    return formatMarkdownSymbol(
        s, [refused](const Node &node) { return refused.isEmpty() || node.type() != refused; }, matches, build);
  });
}

// Compares the whole text before the caret, so "-" matches only at the very start of the block and
// "a-" does not.
std::function<bool(const Node &, const QString &, const Selection &)> exactly(const QString &marker) {
  return [marker](const Node &, const QString &text, const Selection &) { return text == marker; };
}

// Builds a single replacement whose given attributes are just `extra` and the shortened delta.
// `extra` is copied on each call because the event, and with it this builder, is used again for
// later blocks.
Builder sameBlockAs(const char *type, Json extra = Json::object()) {
  const QString newType = QString::fromLatin1(type);
  return [newType, extra](const QString &marker, const NodePtr &node, const Delta &delta) {
    Json attributes = extra;
    attributes["delta"] = withoutMarker(delta, int(marker.size()));
    return QList<NodePtr>{node->copyWith(newType, std::nullopt, attributes)};
  };
}

CharacterShortcutEventPtr bulletEvent(const char *key, const char *marker) {
  return markerEvent(key, "bulleted_list", exactly(QString::fromLatin1(marker)), sameBlockAs("bulleted_list"));
}

CharacterShortcutEventPtr todoEvent(const char *key, const char *marker, bool checked) {
  Json extra = Json::object();
  extra["checked"] = checked;
  return markerEvent(key, "todo_list", exactly(QString::fromLatin1(marker)), sameBlockAs("todo_list", extra));
}

// The old block's children follow the new block as its siblings.
QList<NodePtr> withChildrenAfter(const NodePtr &replacement, const NodePtr &node) {
  QList<NodePtr> nodes{replacement};
  // Copies are inserted because the originals still hang under the old block, which
  // formatMarkdownSymbol deletes in the same transaction.
  for (const NodePtr &child : node->children()) nodes.append(child->copyWith());
  return nodes;
}

const QRegularExpression &numberRegex() {
  static const QRegularExpression pattern(QStringLiteral("^(\\d+)\\."));
  return pattern;
}

// Accepts a number only if it continues the list directly above. With two numbered siblings before
// the block, the topmost holding 3, the run is 2 and only "5." matches. Without such siblings, or
// when the topmost has no integer number, any number starts a list. Headings are refused here,
// since markerEvent can refuse only one type and that is already numbered_list.
bool matchesNumber(const Node &node, const QString &text, const Selection &selection) {
  if (isType(node, "heading")) return false;
  const QRegularExpressionMatch match = numberRegex().match(text);
  // The marker must end exactly at the caret: "1." with the caret at 2 passes, "1. a" with the
  // caret at 4 does not.
  if (!match.hasMatch() || selection.end().offset() != match.capturedLength()) return false;
  int run = 0;
  Json start;
  for (NodePtr previous = node.previousSibling(); previous && isType(*previous, "numbered_list");
       previous = previous->previousSibling()) {
    ++run;
    const auto it = previous->attributes().find("number");
    // Overwritten at each step back, so the topmost item of the run decides; null replaces a
    // number found lower down when that item has none.
    start = it != previous->attributes().end() ? *it : Json();
  }
  if (!start.is_number_integer()) return true;
  bool ok = false;
  const int typed = match.captured(1).toInt(&ok);
  return ok && typed == start.get<int>() + run;
}

QList<NodePtr> buildNumbered(const QString &text, const NodePtr &node, const Delta &delta) {
  const QRegularExpressionMatch match = numberRegex().match(text);
  bool ok = false;
  const int number = match.captured(1).toInt(&ok);
  Json attributes = Json::object();
  attributes["delta"] = withoutMarker(delta, int(match.capturedLength()));
  // The matcher lets digits too large for an int through when there is no numbered run to
  // continue; they are stored as a null number.
  attributes["number"] = ok ? Json(number) : Json();
  return {node->copyWith(QStringLiteral("numbered_list"), std::nullopt, attributes)};
}

// The block must hold nothing but `syntax`, the characters typed so far; the character that
// triggered the event is not inserted. A block without a delta or with any further text is left
// unchanged.
bool convertSyntaxToDivider(EditorState &s, const QString &syntax) {
  const std::optional<Selection> selection = s.selection();
  if (!selection || !selection->isCollapsed()) return false;
  NodePtr node = s.getNodeAtPath(selection->end().path());
  if (!node) return false;
  const std::optional<Delta> delta = node->delta();
  if (!delta || delta->toPlainText() != syntax) return false;
  const Path path = node->path();
  Transaction transaction = s.transaction();
  transaction.insertNode(path, dividerNode());
  transaction.insertNode(path, paragraphNode());
  transaction.deleteNode(node);
  // The old block gives way to two new ones, and the caret goes to the one after the original
  // path, where typing can go on; a divider offers no text to type in.
  transaction.selectionAfter = Selection::collapsed(Position(path.next(), 0));
  s.apply(std::move(transaction));
  return true;
}

bool insertNewLineHandler(EditorState &s) {
  if (isShiftPressed()) return false;
  const std::optional<Selection> selection = s.selection();
  if (!selection) return false;
  SelectionTransform::deleteSelection(s, *selection);
  // The selection was read before the deletion, but its normalized start still holds, because only
  // content after that point was removed. Normalizing matters for a selection dragged backwards,
  // whose start() lies after its end().
  TextTransforms::insertNewLine(s, selection->normalized().start());
  return true;
}

// Handles only a caret at offset 0 of a heading. The new paragraph takes the heading's path and
// pushes the heading down by one, so the caret at path.next() stays at the start of the heading.
// Anywhere else it returns false and changes nothing.
bool newLineAtHeadingStart(EditorState &s) {
  const std::optional<Selection> selection = s.selection();
  if (!selection || !selection->isCollapsed() || selection->end().offset() != 0) return false;
  NodePtr node = s.getNodeAtPath(selection->end().path());
  if (!node || !isType(*node, "heading")) return false;
  const Path path = node->path();
  Transaction transaction = s.transaction();
  transaction.insertNode(path, paragraphNode());
  transaction.selectionAfter = Selection::collapsed(Position(path.next(), 0));
  s.apply(std::move(transaction));
  return true;
}

}  // namespace

// The builder receives the marker text and the full delta, so text behind the caret survives: in
// "-foo" with the caret at 1, a space gives a bulleted item "foo". The space itself is not
// inserted. The first node returned by the builder must be the converted block, because the caret
// is set at the old path.
bool formatMarkdownSymbol(EditorState &editorState, const std::function<bool(const Node &)> &acceptsBlock,
                          const std::function<bool(const Node &, const QString &, const Selection &)> &matchesMarker,
                          const Builder &buildReplacement) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection || !selection->isCollapsed()) return false;
  NodePtr node = editorState.getNodeAtPath(selection->end().path());
  if (!node || !acceptsBlock(*node)) return false;
  const std::optional<Delta> delta = node->delta();
  if (!delta) return false;
  const QString before = delta->toPlainText().left(selection->end().offset());
  if (!matchesMarker(*node, before, *selection)) return false;
  const Path path = node->path();
  Transaction transaction = editorState.transaction();
  transaction.insertNodes(path, buildReplacement(before, node, *delta));
  transaction.deleteNode(node);
  transaction.selectionAfter = Selection::collapsed(Position(path, 0));
  editorState.apply(std::move(transaction));
  return true;
}

bool insertNewLineInType(EditorState &editorState, const QString &type, const Attributes &attributes) {
  if (isShiftPressed()) return false;
  const std::optional<Selection> selection = editorState.selection();
  if (!selection || !selection->isCollapsed()) return false;
  NodePtr node = editorState.getNodeAtPath(selection->end().path());
  if (!node || node->type() != type) return false;
  const std::optional<Delta> delta = node->delta();
  if (!delta) return false;
  // Enter in an empty item leaves the list one level at a time: a nested item, such as one at path
  // [3, 0], is outdented, and one at the top level, such as [3], becomes a paragraph.
  if (selection->end().offset() == 0 && delta->isEmpty()) {
    const CommandShortcutEventPtr &command =
        node->path().size() == 1 ? convertToParagraphCommand() : outdentCommand();
    return command->execute(editorState) != KeyEventResult::ignored;
  }
  TextTransforms::insertNewLine(editorState, std::nullopt, [type, attributes](const NodePtr &paragraph) {
    Json merged = paragraph->attributes();
    // The given attributes win over those the split produced, so a to-do item opened from a
    // checked one still starts unchecked.
    for (auto it = attributes.begin(); it != attributes.end(); ++it) merged[it.key()] = it.value();
    return paragraph->copyWith(type, std::nullopt, merged);
  });
  return true;
}

// Defines an accessor that builds its event on the first call and returns the same object from
// then on. Commas in `expression` must stay inside parentheses, since the preprocessor does not
// treat braces as grouping; wrapping everything in one call, as below, ensures that.
#define MARLOWEN_CHARACTER(name, expression)                   \
  const CharacterShortcutEventPtr &name() {                    \
    static const CharacterShortcutEventPtr event = expression; \
    return event;                                              \
  }

MARLOWEN_CHARACTER(formatAsteriskToBulletedList, bulletEvent("format asterisk to bulleted list", "*"))
MARLOWEN_CHARACTER(formatMinusToBulletedList, bulletEvent("format minus to bulleted list", "-"))
MARLOWEN_CHARACTER(formatNumberToNumberedList,
                   markerEvent("format number to numbered list", "numbered_list", matchesNumber, buildNumbered))
MARLOWEN_CHARACTER(formatDoubleQuoteToQuote,
                   markerEvent("format greater to quote", "quote",
                               [](const Node &, const QString &text, const Selection &) {
                                 // Accepts the straight quote and the curly opening quote U+201C.
                                 // Both are one character long, which is why the builder can cut a
                                 // fixed length of 1.
                                 return text == QLatin1String("\"") || text == QString(QChar(0x201C));
                               },
                               [](const QString &, const NodePtr &node, const Delta &delta) {
                                 return withChildrenAfter(quoteNode(std::nullopt, Json{{"delta", withoutMarker(delta, 1)}}),
                                                          node);
                               }))
MARLOWEN_CHARACTER(formatSignToHeading,
                   markerEvent("format sign to heading list", "",
                               [](const Node &, const QString &text, const Selection &) {
                                 // One to six signs and nothing else before the caret; a seventh
                                 // makes the match fail.
                                 static const QRegularExpression signs(QStringLiteral("^#{1,6}$"));
                                 return signs.match(text).hasMatch();
                               },
                               [](const QString &text, const NodePtr &node, const Delta &delta) {
                                 // The marker's length serves twice: "###" passes 3 to headingNode
                                 // and cuts 3 characters from the text. As no type is refused,
                                 // typing signs in an existing heading changes it too.
                                 return withChildrenAfter(headingNode(int(text.size()), delta.slice(text.size())), node);
                               }))
MARLOWEN_CHARACTER(formatEmptyBracketsToUncheckedBox,
                   todoEvent("format empty square brackets to unchecked todo list", "[]", false))
MARLOWEN_CHARACTER(formatHyphenEmptyBracketsToUncheckedBox,
                   todoEvent("format hyphen and empty square brackets to unchecked todo list", "-[]", false))
MARLOWEN_CHARACTER(formatFilledBracketsToCheckedBox,
                   todoEvent("format filled square brackets to checked todo list", "[x]", true))
MARLOWEN_CHARACTER(formatHyphenFilledBracketsToCheckedBox,
                   todoEvent("format hyphen and filled square brackets to checked todo list", "-[x]", true))
MARLOWEN_CHARACTER(convertMinusesToDivider,
                   makeCharacterEvent("convert minuses to a divider", QStringLiteral("-"), [](EditorState &s) {
                     // The second form is a lone em dash, which is what formatDoubleHyphenEmDash
                     // leaves after two hyphens, so a third hyphen still makes a divider.
                     return convertSyntaxToDivider(s, QStringLiteral("--")) ||
                            convertSyntaxToDivider(s, QString(QChar(0x2014)));
                   }))
MARLOWEN_CHARACTER(convertStarsToDivider, makeCharacterEvent("convert stars to a divider", QStringLiteral("*"), [](EditorState &s) {
                     return convertSyntaxToDivider(s, QStringLiteral("**"));
                   }))
MARLOWEN_CHARACTER(convertUnderscoreToDivider,
                   makeCharacterEvent("convert underscore to a divider", QStringLiteral("_"),
                             [](EditorState &s) { return convertSyntaxToDivider(s, QStringLiteral("__")); }))

MARLOWEN_CHARACTER(insertNewLineAfterBulletedList,
                   makeCharacterEvent("insert new block after bulleted list", QStringLiteral("\n"),
                             [](EditorState &s) { return insertNewLineInType(s, QStringLiteral("bulleted_list")); }))
MARLOWEN_CHARACTER(insertNewLineAfterTodoList,
                   makeCharacterEvent("insert new block after todo list", QStringLiteral("\n"), [](EditorState &s) {
                     return insertNewLineInType(s, QStringLiteral("todo_list"), Json{{"checked", false}});
                   }))
MARLOWEN_CHARACTER(insertNewLineAfterNumberedList,
                   makeCharacterEvent("insert new block after numbered list", QStringLiteral("\n"),
                             [](EditorState &s) { return insertNewLineInType(s, QStringLiteral("numbered_list")); }))
MARLOWEN_CHARACTER(insertNewLineAfterHeading,
                   makeCharacterEvent("insert new block after heading", QStringLiteral("\n"), newLineAtHeadingStart))
MARLOWEN_CHARACTER(insertNewLine, makeCharacterEvent("insert a new line", QStringLiteral("\n"), insertNewLineHandler))
