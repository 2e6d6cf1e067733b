/*
 * Checks the shortcut events, which tie a key binding or a typed character to a handler, and the
 * two dispatch functions that choose among them. Command dispatch goes through the list in order,
 * runs the events whose bindings match and stops at the first answer other than ignored. Character
 * dispatch works the same way on a one-character text, but its handlers are coroutines, and it
 * waits for one to finish before it tries the next.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include "engine/editor/editor_component/service/shortcuts/shortcut_dispatch.h"
#include "tests/support/editor_input.h"

// The handlers here never run: the dispatch tests hand a runner to the dispatch that answers for
// each event by its key, so no editor state is needed.

namespace {

// Builds a command whose description contains its key. The lambda holds its own copy of the key
// because the description is made long after this call has returned.
CommandShortcutEventPtr command(const QString &key, const QString &binding, const QString &macOSBinding = {}) {
  return std::make_shared<CommandShortcutEvent>(
      key, binding, [key] { return u"describes " % key; }, [](EditorState &) { return KeyEventResult::handled; },
      macOSBinding);
}


// The modifier that "cmd" means in the bindings of this build.
const QString kPrimary = kAppleKeyConventions ? QStringLiteral("cmd") : QStringLiteral("ctrl");

}  // namespace

TEST(CommandShortcutEvent, MacOSCommandReplacesTheCommandOnlyOnApple) {
  struct Case {
    const char *command, *macOS;
    bool apple;
    std::optional<QString> want;
  };
  // On Apple a macOS text that is not empty wins, and elsewhere it is disregarded even when it is
  // the sole one given. The result is nullopt when no text applies.
  const Case cases[] = {
      {"ctrl+y,ctrl+shift+z", "cmd+shift+z", true, "cmd+shift+z"},
      {"ctrl+y,ctrl+shift+z", "cmd+shift+z", false, "ctrl+y,ctrl+shift+z"},
      {"arrow left", "", true, "arrow left"},
      {"arrow left", "", false, "arrow left"},
      {"", "cmd+x", true, "cmd+x"},
      {"", "cmd+x", false, std::nullopt},
      {"", "", true, std::nullopt},
      {"", "", false, std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(chooseCommand(c.command, c.macOS, c.apple), c.want) << c.command << " | " << c.macOS << " " << c.apple;
}

TEST(CommandShortcutEvent, BindingsOfThisBuild) {
  // The two texts differ in their number of bindings, so the build's choice shows in the list: one
  // binding on Apple, two elsewhere.
  const auto redo = command("redo", "ctrl+y,ctrl+shift+z", "cmd+shift+z");
  if (kAppleKeyConventions) {
    EXPECT_EQ(redo->command(), "cmd+shift+z");
    EXPECT_EQ(redo->keybindings(), QList<Keybinding>{Keybinding(false, false, true, true, "z")});
  } else {
    EXPECT_EQ(redo->command(), "ctrl+y,ctrl+shift+z");
    // The parentheses around the list keep the macro from taking the comma between its elements as
    // an argument separator.
    EXPECT_EQ(redo->keybindings(),
              (QList<Keybinding>{Keybinding(false, true, false, false, "y"), Keybinding(false, true, false, true, "z")}));
  }

  // An event with nothing to bind is valid: it has an empty command and no bindings.
  const auto unbound = command("nothing", "", "");
  EXPECT_TRUE(unbound->keybindings().isEmpty());
  EXPECT_TRUE(unbound->command().isEmpty());

  // Empty texts leave the bindings in force; a new command replaces them.
  auto bold = command("toggle bold", "ctrl+b", "cmd+b");
  bold->updateCommand("", "");
  EXPECT_EQ(bold->keybindings(), parseKeybindings(kPrimary + "+b"));
  // No macOS text is given, so the new command holds on Apple too and the earlier "cmd+b" does not
  // come back.
  bold->updateCommand("alt+b");
  EXPECT_EQ(bold->command(), "alt+b");
  EXPECT_EQ(bold->keybindings(), parseKeybindings("alt+b"));
}

TEST(CommandShortcutEvent, DescriptionAndTextForm) {
  const auto undo = command("undo", "ctrl+z");
  EXPECT_EQ(undo->description(), "describes undo");
  // The handler is printed as an address, which can change from run to run, so the test compares
  // just the text around it.
  EXPECT_TRUE(undo->toString().startsWith("CommandShortcutEvent(key: undo, command: ctrl+z, handler: 0x"));
  EXPECT_TRUE(undo->toString().endsWith(")"));

  // A missing description function does no harm until the description is asked for, and then it
  // throws.
  const CommandShortcutEvent bare("bare", "ctrl+q", {}, [](EditorState &) { return KeyEventResult::ignored; });
  EXPECT_THROW(bare.description(), std::logic_error);
}

TEST(CommandShortcutEvent, EqualityFollowsKeyCommandAndHandler) {
  const auto undo = command("undo", "ctrl+z");
  // A copy keeps the identity of its handler and therefore stays equal. The event built next has
  // the same key and command, but its handler is a new one, which is enough to make it unequal.
  const CommandShortcutEvent copy = *undo;
  // The lambda captures the shared pointer by value, so undo lives for as long as this event may
  // need its description.
  const CommandShortcutEvent rewrapped(undo->key(), undo->command(), [undo] { return undo->description(); },
                                       [](EditorState &) { return KeyEventResult::ignored; });
  CommandShortcutEvent rebound = *undo;
  // Rebinding must touch the copy alone. If both shared one command, they would still compare
  // equal below.
  rebound.updateCommand("ctrl+u");

  EXPECT_TRUE(copy == *undo);
  EXPECT_EQ(qHash(copy), qHash(*undo));
  EXPECT_FALSE(rewrapped == *undo);
  EXPECT_FALSE(rebound == *undo);
  EXPECT_EQ(rewrapped.description(), "describes undo");
}

TEST(CharacterShortcutEvent, EqualityAndTextForm) {
  const CharacterShortcutEvent slash("show the slash menu", "/", [](EditorState &) -> QCoro::Task<bool> {
    co_return true;
  });
  const CharacterShortcutEvent copy = slash;
  // Handing the same function to the constructor counts as a new handler; copying the whole event
  // is what preserves equality.
  const CharacterShortcutEvent other("show the slash menu", "/", slash.handler());  // a new handler object
  EXPECT_TRUE(copy == slash);
  EXPECT_EQ(qHash(copy), qHash(slash));
  EXPECT_FALSE(other == slash);
  EXPECT_TRUE(
      slash.toString().startsWith("CharacterShortcutEvent{key: show the slash menu, character: /, regExp: null, handler: 0x"));
  EXPECT_TRUE(slash.toString().endsWith("}"));
}

TEST(CommandDispatch, FirstHandlerThatTakesTheKeyWins) {
  using R = KeyEventResult;
  struct Entry {
    const char *key, *binding;
    R answer;
  };
  struct Case {
    const char *name;
    std::vector<Entry> events;
    QStringList wantRun;
    R want;
  };
  const KeyEvent ctrlB = keyDown(Qt::Key_B, Qt::ControlModifier);
  // The event sent in these rows is Ctrl+B. An answer of ignored moves on to the next match, while
  // handled and skipRemainingHandlers both end the walk and are returned unchanged. Events that do
  // not match are passed over without being run: "shift+ctrl+b" asks for more than is held, and
  // "ctrl+y, ctrl+b" matches through its second binding.
  const Case cases[] = {
      {"earlier ignores, later handles", {{"first", "ctrl+b", R::ignored}, {"second", "ctrl+b", R::handled}},
       {"first", "second"}, R::handled},
      {"earlier handles", {{"first", "ctrl+b", R::handled}, {"second", "ctrl+b", R::handled}}, {"first"}, R::handled},
      {"earlier skips the rest",
       {{"first", "ctrl+b", R::skipRemainingHandlers}, {"second", "ctrl+b", R::handled}},
       {"first"}, R::skipRemainingHandlers},
      {"only matching events run",
       {{"italic", "ctrl+i", R::handled}, {"bold", "shift+ctrl+b", R::handled}, {"first", "ctrl+y, ctrl+b", R::ignored}},
       {"first"}, R::ignored},
      {"nobody takes it", {{"first", "ctrl+b", R::ignored}, {"second", "ctrl+b", R::ignored}}, {"first", "second"},
       R::ignored},
      {"no bindings never match", {{"empty", "", R::handled}, {"first", "ctrl+b", R::handled}}, {"first"},
       R::handled},
      {"empty list", {}, {}, R::ignored},
  };
  for (const Case &c : cases) {
    CommandShortcutEvents events;
    QHash<QString, R> answers;
    for (const Entry &e : c.events) {
      events.append(command(e.key, e.binding));
      // Answers are stored by key, so the keys within one row must differ or the later answer
      // would replace the earlier.
      answers.insert(e.key, e.answer);
    }
    QStringList run;
    const R got = dispatchCommandShortcutEvents(events, ctrlB, [&](const CommandShortcutEvent &event) {
      run << event.key();
      return answers.value(event.key());
    });
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(run, c.wantRun) << c.name;
  }
}

TEST(CommandDispatch, AHandlerMayChangeTheListItIsIn) {
  CommandShortcutEvents events{command("first", "ctrl+b"), command("second", "ctrl+b")};
  QStringList run;
  const auto got = dispatchCommandShortcutEvents(events, keyDown(Qt::Key_B, Qt::ControlModifier),
                                                 [&](const CommandShortcutEvent &event) {
                                                   run << event.key();
                                                   // This empties the caller's list in the middle of
                                                   // the dispatch. The walk has to keep its own hold on
                                                   // the events, or "second" would be gone before its
                                                   // turn.
                                                   events.clear();
                                                   return KeyEventResult::ignored;
                                                 });
  EXPECT_EQ(got, KeyEventResult::ignored);
  EXPECT_EQ(run, QStringList({"first", "second"}));
}

TEST(CharacterDispatch, FirstHandlerThatAnswersTrueConsumesTheText) {
  struct Entry {
    const char *key, *character;
    bool answer;
  };
  struct Case {
    const char *name, *text;
    std::vector<Entry> events;
    QStringList wantSteps;
    bool want;
  };
  // A space before a newline is disregarded, so " \n" finds the "\n" events, but "\n " finds none.
  // Text of any other length than one runs nothing, even if its first character has an event.
  const Case cases[] = {
      {"slash declines", "/", {{"slash", "/", false}}, {"begin slash", "end slash"}, false},
      {"slash takes it", "/", {{"slash", "/", true}}, {"begin slash", "end slash"}, true},
      // A later event is tried only after the earlier one has finished declining.
      {"space newline is a newline", " \n",
       {{"list", "\n", false}, {"heading", "\n", true}, {"line", "\n", true}},
       {"begin list", "end list", "begin heading", "end heading"}, true},
      {"only events of that character",
       {"*"},
       {{"underscore", "_", true}, {"stars", "*", true}, {"bold", "*", true}},
       {"begin stars", "end stars"}, true},
      {"more than one character", "ab", {{"a", "a", true}}, {}, false},
      {"empty text", "", {{"a", "a", true}}, {}, false},
      {"newline with a space after it is two characters", "\n ", {{"line", "\n", true}}, {}, false},
  };
  for (const Case &c : cases) {
    CharacterShortcutEvents events;
    QHash<QString, bool> answers;
    for (const Entry &e : c.events) {
      events.append(std::make_shared<CharacterShortcutEvent>(e.key, e.character, CharacterShortcutEvent::Handler{}));
      answers.insert(e.key, e.answer);
    }
    QStringList steps;
    // A coroutine lambda reads its captures through the lambda object after it resumes, so run has
    // to outlive the tasks it starts. It does, because waitFor below returns after they are done.
    const CharacterRunner run = [&](const CharacterShortcutEvent &event) -> QCoro::Task<bool> {
      // Copied before the first suspension, so the rest of the coroutine does not rely on the
      // reference to the event.
      const QString key = event.key();
      steps << "begin " + key;
      QTimer turn;  // hand control back to the event loop, as a real handler awaiting its change does
      turn.setSingleShot(true);
      turn.start(0);
      co_await turn;
      // If the dispatch started the next event too early, its "begin" would land ahead of this
      // "end" and the recorded steps would differ.
      steps << "end " + key;
      co_return answers.value(key);
    };
    // waitFor runs an event loop until the task is finished, which is what lets the zero timer
    // fire.
    const bool got = QCoro::waitFor(executeCharacterShortcutEvent(QString::fromUtf8(c.text), events, run));
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(steps, c.wantSteps) << c.name;
  }
}
