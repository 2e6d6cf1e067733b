/*
 * Checks the way from a text value reported by the platform to a change in the document, one stage
 * at a time. The first tests compare two values and expect one change; the next ones cover the
 * platform form, which puts a blank in front of the block's text and so shifts offsets by one. The
 * service tests then run both stages together against a fake platform that records what it is
 * sent, with callbacks that note each change as a line of text. The handler tests take ready-made
 * changes, in offsets without the blank, and apply them to a real editor state.
 */
#include <gtest/gtest.h>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/editor_component/service/ime/delta_input_handlers.h"
#include "engine/editor/editor_component/service/ime/non_delta_text_input_service.h"
#include "engine/editor/editor_component/service/ime/text_input_commands.h"
#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"
#include "engine/editor_state/editor_state.h"
#include "tests/support/fake_clock.h"

// gtest finds this by argument-dependent lookup when an expectation on a Diff fails, so it has to
// stay outside the unnamed namespace below.
void PrintTo(const Diff &d, std::ostream *os) { *os << d.toString().toStdString(); }

namespace {

// The kind and the fields of a change in one line, so that tables can state whole changes.
QString describe(const TextEditingDelta &delta) {
  // get_if gives null when the variant holds another kind, so each probe falls through to the
  // next.
  if (auto *d = std::get_if<TextEditingDeltaInsertion>(&delta))
    return QStringLiteral("insert '%1' at %2").arg(d->textInserted).arg(d->insertionOffset);
  if (auto *d = std::get_if<TextEditingDeltaDeletion>(&delta))
    return QStringLiteral("delete %1..%2").arg(d->deletedRange.start).arg(d->deletedRange.end);
  if (auto *d = std::get_if<TextEditingDeltaReplacement>(&delta))
    return QStringLiteral("replace %1..%2 by '%3'")
        .arg(d->replacedRange.start)
        .arg(d->replacedRange.end)
        .arg(d->replacementText);
  // Reached by whatever is none of the three text changes, such as a mere move of the caret.
  return QStringLiteral("non-text");
}

// One row of the table: two texts in UTF-8, the caret after the edit, and the result expected at
// both levels, first as a Diff (start, removed text, added text) and then as the line from
// describe().
struct DiffCase {
  const char *name;
  const char *oldText;
  const char *newText;
  // Counts UTF-16 units in newText, as QString does. In the surrogatePair row the blank and the
  // letter take one unit each and the emoji two, hence 4.
  int cursor;
  Diff expected;
  const char *change;
};

class GetDiff : public ::testing::TestWithParam<DiffCase> {};

TEST_P(GetDiff, findsTheOneChange) {
  const DiffCase &c = GetParam();
  const QString oldText = QString::fromUtf8(c.oldText), newText = QString::fromUtf8(c.newText);
  EXPECT_EQ(getDiff(oldText, newText, c.cursor), c.expected) << getDiff(oldText, newText, c.cursor).toString().toStdString();
  // The caret of the old value is 0 in each row; only the new caret varies.
  const QList<TextEditingDelta> deltas =
      getTextEditingDeltas(TextEditingValue{oldText, TextSelection::collapsed(0), {}},
                           TextEditingValue{newText, TextSelection::collapsed(c.cursor), {}});
  // Has to be an ASSERT, because first() on an empty list is undefined.
  ASSERT_EQ(deltas.size(), 1);
  EXPECT_EQ(describe(deltas.first()).toStdString(), c.change);
}

// Rows worth tracing: in repeatedLetterInFront an added letter at 1 or at 2 would give the same
// text, and with the caret at 2 the row expects 1. In sameText the start runs to the end of the
// text, 4, with nothing removed or added, which becomes a non-text change. The lambda at the end
// names the tests after the rows, so row names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, GetDiff,
    ::testing::Values(DiffCase{"insertInside", " abc", " abXc", 4, {3, "", "X"}, "insert 'X' at 3"},
                      DiffCase{"insertAtEnd", " abc", " abcd", 5, {4, "", "d"}, "insert 'd' at 4"},
                      DiffCase{"repeatedLetter", " aa", " aaa", 3, {3, "", "a"}, "insert 'a' at 3"},
                      DiffCase{"repeatedLetterInFront", " ab", " aab", 2, {1, "", "a"}, "insert 'a' at 1"},
                      DiffCase{"deleteBackward", " ab", " b", 1, {1, "a", ""}, "delete 1..2"},
                      DiffCase{"deleteLeadingBlank", " ab", "ab", 0, {0, " ", ""}, "delete 0..1"},
                      DiffCase{"replaceOne", " ab", " xb", 2, {1, "a", "x"}, "replace 1..2 by 'x'"},
                      DiffCase{"replaceSharedPrefix", " abc", " abd", 4, {3, "c", "d"}, "replace 3..4 by 'd'"},
                      DiffCase{"sameText", " abc", " abc", 2, {4, "", ""}, "non-text"},
                      DiffCase{"surrogatePair", " a", " a\xF0\x9F\x98\x80", 4, {2, "", "\xF0\x9F\x98\x80"},
                               "insert '\xF0\x9F\x98\x80' at 2"}),
    [](const auto &info) { return std::string(info.param.name); });

// With nothing to compare against, the change carries the new value's own text as its old text.
// The blank is still there, since taking it off is a separate step, unformatDelta.
TEST(GetTextEditingDeltas, withoutAnOldValueGivesANonTextChange) {
  const TextEditingValue value{QStringLiteral(" x"), TextSelection::collapsed(2), {}};
  const QList<TextEditingDelta> deltas = getTextEditingDeltas(std::nullopt, value);
  ASSERT_EQ(deltas.size(), 1);
  const auto *d = std::get_if<TextEditingDeltaNonTextUpdate>(&deltas.first());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->oldText, QStringLiteral(" x"));
  EXPECT_EQ(d->selection, TextSelection::collapsed(2));
}

TEST(PlatformForm, formatAndUnformat) {
  // The fields are text, selection and composing range. The blank moves both ranges by one: {1, 3}
  // becomes {2, 4} and {0, 3} becomes {1, 4}.
  const TextEditingValue value{QStringLiteral("abc"), {1, 3}, {0, 3}};
  const TextEditingValue formatted = formatValue(value);
  EXPECT_EQ(formatted, (TextEditingValue{QStringLiteral(" abc"), {2, 4}, {1, 4}}));
  // The two functions must undo each other, or offsets would drift by one on each trip to the
  // platform and back.
  EXPECT_EQ(unformatValue(formatted), value);
  // An invalid composing range stays as it is; a caret before the text never goes below 0.
  EXPECT_EQ(formatValue(TextEditingValue{QString(), {-1, -1}, {}}),
            (TextEditingValue{QStringLiteral(" "), {0, 0}, TextRange::empty()}));
  // Here 0 - 1 would be -1, so the offset is held at 0, and a text without the blank is left as it
  // is.
  EXPECT_EQ(unformatValue(TextEditingValue{QString(), {0, 0}, {}}), (TextEditingValue{QString(), {0, 0}, {}}));

  // An insertion is unformatted only when its old text starts with the blank.
  const TextEditingDelta withBlank = TextEditingDeltaInsertion{QStringLiteral(" ab"), QStringLiteral("x"), 3, {4, 4}, {}};
  // The blank goes from the old text and the offsets follow: insertion 3 becomes 2, caret 4
  // becomes 3.
  const TextEditingDelta unformatted = unformatDelta(withBlank);
  const auto *a = std::get_if<TextEditingDeltaInsertion>(&unformatted);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->oldText, QStringLiteral("ab"));
  EXPECT_EQ(a->insertionOffset, 2);
  EXPECT_EQ(a->selection, TextSelection::collapsed(3));
  const TextEditingDelta noBlank = TextEditingDeltaInsertion{QStringLiteral("ab"), QStringLiteral("x"), 2, {3, 3}, {}};
  const TextEditingDelta same = unformatDelta(noBlank);
  // Without the blank the offsets already count from the start of the block's text, so 2 stays 2.
  EXPECT_EQ(std::get<TextEditingDeltaInsertion>(same).insertionOffset, 2);
}

// A platform that records what the client sends it.
struct FakeConnection : TextInputConnection {
  // These point into the FakePlatform that made the connection, so the records can still be read
  // after the connection is closed or destroyed. The platform must outlive it.
  QList<TextEditingValue> *sent;
  bool *open;
  QRectF *caret;
  // Opening happens on construction, so attached() is true until close() clears the shared flag.
  FakeConnection(QList<TextEditingValue> *s, bool *o, QRectF *c) : sent(s), open(o), caret(c) { *open = true; }
  bool attached() const override { return *open; }
  void setEditingState(const TextEditingValue &value) override { sent->append(value); }
  void show() override {}
  void setEditableSizeAndTransform(const QSizeF &, const QTransform &) override {}
  void setCaretRect(const QRectF &rect) override { *caret = rect; }
  void setComposingRect(const QRectF &) override {}
  void close() override { *open = false; }
};

// Holds the records for its connections, which write to these fields by pointer.
struct FakePlatform : TextInputPlatform {
  QList<TextEditingValue> sent;
  bool open = false;
  // Counts calls of attach, which tells a reused connection from a newly opened one.
  int connections = 0;
  QRectF caret;
  std::unique_ptr<TextInputConnection> attach(TextInputClient &, const TextInputConfiguration &) override {
    ++connections;
    return std::make_unique<FakeConnection>(&sent, &open, &caret);
  }
};

// The platform is declared before the service, so it is built first and destroyed last; the
// service gets its address. The callbacks capture this, so a fixture must not be copied or moved.
// They never suspend, and QCoro tasks start at once, so a callback has written to seen by the time
// its call returns.
struct ServiceFixture {
  FakePlatform platform;
  QStringList seen;
  // What the callbacks return; false refuses the change. It is read on each call, so a test can
  // switch it after attaching.
  bool answer = true;
  // The four callbacks for changes share one pattern, and the last two are left empty.
  NonDeltaTextInputService service{
      TextInputService::Callbacks{
          [this](const TextEditingDeltaInsertion &d) -> QCoro::Task<bool> {
            seen << describe(d);
            co_return answer;
          },
          [this](const TextEditingDeltaDeletion &d) -> QCoro::Task<bool> {
            seen << describe(d);
            co_return answer;
          },
          [this](const TextEditingDeltaReplacement &d) -> QCoro::Task<bool> {
            seen << describe(d);
            co_return answer;
          },
          [this](const TextEditingDeltaNonTextUpdate &d) -> QCoro::Task<bool> {
            seen << describe(d);
            co_return answer;
          },
          {},
          {},
      },
      &platform};
};

TEST(NonDeltaTextInputService, attachSendsThePlatformFormOnlyWhenItChanges) {
  ServiceFixture f;
  f.service.attach(TextEditingValue{QStringLiteral("abc"), TextSelection::collapsed(3), {}}, {});
  ASSERT_EQ(f.platform.sent.size(), 1);
  EXPECT_EQ(f.platform.sent.first(), (TextEditingValue{QStringLiteral(" abc"), TextSelection::collapsed(4), {}}));
  // An equal value must not be sent again, so the count stays at 1.
  f.service.attach(TextEditingValue{QStringLiteral("abc"), TextSelection::collapsed(3), {}}, {});
  EXPECT_EQ(f.platform.sent.size(), 1);
  // Offsets outside the text send nothing.
  f.service.attach(TextEditingValue{QStringLiteral("abc"), TextSelection::collapsed(9), {}}, {});
  EXPECT_EQ(f.platform.sent.size(), 1);
  // All three attaches went over the one connection.
  EXPECT_EQ(f.platform.connections, 1);
}

TEST(NonDeltaTextInputService, closeForgetsTheValueAndResetsKeepFocus) {
  ServiceFixture f;
  const TextEditingValue value{QStringLiteral("abc"), TextSelection::collapsed(3), {}};
  f.service.attach(value, {});
  // Raises the count first, so that the 0 below can only come from close().
  keepEditorFocusNotifier().increase();
  f.service.close();
  EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
  EXPECT_FALSE(f.platform.open);
  EXPECT_FALSE(f.service.currentValue().has_value());
  f.service.attach(value, {});  // the same value is sent again after a close
  EXPECT_EQ(f.platform.sent.size(), 2);
  EXPECT_EQ(f.platform.connections, 2);
}

// Traces four updates into three changes. The added letter sits at 4 in the platform form and so
// at 3 in the block. The equal value is dropped, and the moved caret gives a non-text change. In
// the last update the platform has lost the blank: that deletion, 0..1, shrinks to 0..0 and so
// stands for a backspace at the start of the block.
TEST(NonDeltaTextInputService, newValuesBecomeUnformattedChanges) {
  ServiceFixture f;
  f.service.attach(TextEditingValue{QStringLiteral("abc"), TextSelection::collapsed(3), {}}, {});
  f.service.updateEditingValue(TextEditingValue{QStringLiteral(" abcd"), TextSelection::collapsed(5), {}});
  f.service.updateEditingValue(TextEditingValue{QStringLiteral(" abcd"), TextSelection::collapsed(5), {}});  // equal
  f.service.updateEditingValue(TextEditingValue{QStringLiteral(" abcd"), TextSelection::collapsed(2), {}});
  f.service.updateEditingValue(TextEditingValue{QStringLiteral("abcd"), TextSelection::collapsed(0), {}});
  EXPECT_EQ(f.seen, (QStringList{"insert 'd' at 3", "non-text", "delete 0..0"}));
}

TEST(NonDeltaTextInputService, refusedChangeSetsThePlatformBack) {
  ServiceFixture f;
  f.service.attach(TextEditingValue{QStringLiteral("ab"), TextSelection::collapsed(2), {}}, {});
  f.answer = false;
  f.service.updateEditingValue(TextEditingValue{QStringLiteral(" abx"), TextSelection::collapsed(4), {}});
  // One value from attach and one from the refusal, which puts the old text back on the platform
  // and into the service's own current value.
  ASSERT_EQ(f.platform.sent.size(), 2);
  EXPECT_EQ(f.platform.sent.last().text, QStringLiteral(" ab"));
  EXPECT_EQ(f.service.currentValue()->text, QStringLiteral(" ab"));
}

TEST(NonDeltaTextInputService, composingRangeFollowsTheChanges) {
  ServiceFixture f;
  f.service.attach(TextEditingValue{QStringLiteral("ab"), TextSelection::collapsed(2), {}}, {});
  // The input method starts composing "k" at 3 (platform form) and extends it with "a".
  f.service.updateEditingValue(TextEditingValue{QStringLiteral(" abk"), TextSelection::collapsed(4), {3, 4}});
  // {3, 4} on the platform is {2, 3} once the blank is taken off.
  EXPECT_EQ(f.service.composingTextRange(), (TextRange{2, 3}));
  f.service.updateEditingValue(TextEditingValue{QStringLiteral(" abka"), TextSelection::collapsed(5), {4, 5}});
  // The platform now reports just the newest letter, {4, 5}, which is {3, 4} in the block. The
  // service keeps the earlier start, 2, and so covers the whole composed text.
  EXPECT_EQ(f.service.composingTextRange(), (TextRange{2, 4}));
  // Committing clears it.
  f.service.updateEditingValue(TextEditingValue{QStringLiteral(" abka"), TextSelection::collapsed(5), {}});
  // Text and caret are the same as before; the missing composing range alone makes this a new
  // value.
  EXPECT_EQ(f.service.composingTextRange(), TextRange::empty());
}

// The selector works from the attached caret: at 2 it deletes 1..2, already in block offsets. The
// other selector leaves no change behind.
TEST(NonDeltaTextInputService, deleteBackwardSelector) {
  ServiceFixture f;
  f.service.attach(TextEditingValue{QStringLiteral("ab"), TextSelection::collapsed(2), {}}, {});
  f.service.performSelector(QStringLiteral("deleteBackward:"));
  f.service.performSelector(QStringLiteral("moveLeft:"));
  f.service.attach(TextEditingValue{QStringLiteral("ab"), TextSelection::collapsed(0), {}}, {});
  f.service.performSelector(QStringLiteral("deleteBackward:"));  // at offset 0: dropped
  EXPECT_EQ(f.seen, (QStringList{"delete 1..2"}));
}

// The handlers against a real editor state.
struct EditorFixture {
  FakeClock clock;
  // Takes the clock's address, so the clock must stay declared above it.
  EditorState state{Document(pageNode({paragraphNode(QStringLiteral("abc")), paragraphNode(QStringLiteral("xyz"))})),
                    &clock};
  // The path must lead to a node with text, as neither pointer is checked.
  QString text(const Path &path) { return state.getNodeAtPath(path)->delta()->toPlainText(); }
};

TEST(TextInputHandlers, insertGoesInAtTheCaret) {
  EditorFixture f;
  f.state.setSelection(Selection::single({0}, 3));
  onInsert(TextEditingDeltaInsertion{QStringLiteral("abc"), QStringLiteral("d"), 3, TextSelection::collapsed(4), {}},
           f.state, {});
  EXPECT_EQ(f.text({0}), QStringLiteral("abcd"));
  EXPECT_EQ(f.state.selection(), Selection::single({0}, 4));
}

TEST(TextInputHandlers, characterShortcutTakesTheCharacterUnlessComposing) {
  EditorFixture f;
  f.state.setSelection(Selection::single({0}, 3));
  int runs = 0;
  CharacterShortcutEvents events{std::make_shared<CharacterShortcutEvent>(
      QStringLiteral("star"), QStringLiteral("*"), [&runs](EditorState &) -> QCoro::Task<bool> {
        // Returning true tells onInsert that the character is used up, so the text stays "abc".
        ++runs;
        co_return true;
      })};
  onInsert(TextEditingDeltaInsertion{QStringLiteral("abc"), QStringLiteral("*"), 3, TextSelection::collapsed(4), {}},
           f.state, events);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(f.text({0}), QStringLiteral("abc"));
  // The flag must be off once a shortcut has taken the character.
  EXPECT_FALSE(f.state.sliceUpcomingAttributes());
  // While composing the character goes in as text.
  onInsert(TextEditingDeltaInsertion{QStringLiteral("abc"), QStringLiteral("*"), 3, TextSelection::collapsed(4), {3, 4}},
           f.state, events);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(f.text({0}), QStringLiteral("abc*"));
}

// Deleting 1..2 of "xyz" leaves "xz" with the caret at 1; replacing 0..1 of that gives "Qz", with
// the caret behind the new letter.
TEST(TextInputHandlers, deleteAndReplaceInsideOneBlock) {
  EditorFixture f;
  f.state.setSelection(Selection::single({1}, 2));
  onDelete(TextEditingDeltaDeletion{QStringLiteral("xyz"), {1, 2}, TextSelection::collapsed(1), {}}, f.state);
  EXPECT_EQ(f.text({1}), QStringLiteral("xz"));
  EXPECT_EQ(f.state.selection(), Selection::single({1}, 1));
  f.state.setSelection(Selection::single({1}, 0, 1));
  onReplace(TextEditingDeltaReplacement{QStringLiteral("xz"), QStringLiteral("Q"), {0, 1}, TextSelection::collapsed(1), {}},
            f.state, {});
  EXPECT_EQ(f.text({1}), QStringLiteral("Qz"));
  EXPECT_EQ(f.state.selection(), Selection::single({1}, 1));
}

TEST(TextInputHandlers, emptyDeletionRunsTheBlockCommands) {
  EditorFixture f;
  QStringList ran;
  // The command table is shared by the whole program and the stubs capture locals by reference, so
  // the saved table has to be back before this test returns.
  TextInputCommands saved = textInputCommands();
  textInputCommands().convertToParagraph = [&](EditorState &) {
    ran << QStringLiteral("convert");
    // ignored passes the deletion on to the next command; handled, below, ends it.
    return KeyEventResult::ignored;
  };
  textInputCommands().backspace = [&](EditorState &) {
    ran << QStringLiteral("backspace");
    return KeyEventResult::handled;
  };
  f.state.setSelection(Selection::single({1}, 0));
  onDelete(TextEditingDeltaDeletion{QStringLiteral("xyz"), {0, 0}, TextSelection::collapsed(0), {}}, f.state);
  textInputCommands() = saved;
  EXPECT_EQ(ran, (QStringList{"convert", "backspace"}));
  // The stubs change nothing, so an untouched text shows that onDelete itself removed nothing for
  // the empty range.
  EXPECT_EQ(f.text({1}), QStringLiteral("xyz"));
}

TEST(TextInputHandlers, nonTextChangeMovesTheCaretWithinTheBlock) {
  EditorFixture f;
  f.state.setSelection(Selection::single({0}, 3));
  // The range {2, 1} is not collapsed, yet the editor gets a plain caret at its second offset, 1.
  onNonTextUpdate(TextEditingDeltaNonTextUpdate{QStringLiteral("abc"), {2, 1}, {}}, f.state);
  EXPECT_EQ(f.state.selection(), Selection::single({0}, 1));
}

// An insert without attributes fails even under a test that accepts everything, while an empty
// delta passes even under one that rejects everything, as it has no insert to fail.
TEST(AttributesDelta, everyAttributes) {
  Delta plain;
  plain.insert(QStringLiteral("a"));
  EXPECT_FALSE(everyAttributes(plain, [](const Json &) { return true; }));
  EXPECT_TRUE(everyAttributes(Delta(), [](const Json &) { return false; }));
  Delta bold;
  bold.insert(QStringLiteral("a"), Json{{"bold", true}});
  EXPECT_TRUE(everyAttributes(bold, [](const Json &a) { return a.contains("bold"); }));
  EXPECT_FALSE(everyAttributes(bold, [](const Json &a) { return a.contains("italic"); }));
}

}  // namespace
