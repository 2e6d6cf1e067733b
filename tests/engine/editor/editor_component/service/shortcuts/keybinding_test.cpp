/*
 * Checks how shortcut text such as "ctrl+shift+z" is parsed into four modifier flags and a key
 * label, and how the result is compared, hashed, printed and matched against key events. The label
 * leads to a key code through the name table, and both equality and matching rest on that code. A
 * command may list several bindings, and it matches as soon as one of them does.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "engine/editor/editor_component/service/shortcuts/key_event.h"
#include "engine/editor/editor_component/service/shortcuts/keybinding.h"
#include "tests/support/editor_input.h"

namespace {


}  // namespace

TEST(Keybinding, ParsesEveryModifierSpelling) {
  struct Case {
    const char *text;
    bool alt, control, meta, shift;
    const char *label;
  };
  // Modifiers may come in different orders, joined by "+" or "-", and cmd, win and meta set the
  // same flag. Outer blanks are dropped, but the blank inside "page down" belongs to the label.
  // Text that does not begin with a modifier and its joiner stays whole, so "altgr+x" is a label
  // without flags, while "alt+" sets the flag and leaves the label empty.
  const Case cases[] = {
      {"ctrl+b", false, true, false, false, "b"},
      {"cmd+shift+z", false, false, true, true, "z"},
      {"Alt+Shift+Enter", true, false, false, true, "enter"},
      {"shift-ctrl-z", false, true, false, true, "z"},
      {"cmd+alt+f", true, false, true, false, "f"},
      {"win+a", false, false, true, false, "a"},
      {"meta+arrow up", false, false, true, false, "arrow up"},
      {"ALT-Arrow Left", true, false, false, false, "arrow left"},
      {"  ctrl+page down  ", false, true, false, false, "page down"},
      {"ctrl+alt+shift+meta+k", true, true, true, true, "k"},
      {"shift+cmd+alt+ctrl+home", true, true, true, true, "home"},
      {"escape", false, false, false, false, "escape"},
      {"ctrl", false, false, false, false, "ctrl"},          // a modifier name alone is the key
      {"altgr+x", false, false, false, false, "altgr+x"},    // a prefix needs its joiner
      {"alt+", true, false, false, false, ""},
  };
  for (const Case &c : cases) {
    const Keybinding b = Keybinding::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(b.isAltPressed(), c.alt) << c.text;
    EXPECT_EQ(b.isControlPressed(), c.control) << c.text;
    EXPECT_EQ(b.isMetaPressed(), c.meta) << c.text;
    EXPECT_EQ(b.isShiftPressed(), c.shift) << c.text;
    EXPECT_EQ(b.keyLabel(), QString::fromUtf8(c.label)) << c.text;
  }
}

TEST(Keybinding, CommandTextSplitsAtCommasInWrittenOrder) {
  struct Case {
    const char *command;
    QList<Keybinding> want;
  };
  // The constructor takes alt, control, meta and shift in that order, then the label. A blank
  // after the comma does not become part of the next binding.
  const Case cases[] = {
      {"backspace, shift+backspace",
       {Keybinding(false, false, false, false, "backspace"), Keybinding(false, false, false, true, "backspace")}},
      {"ctrl+y,ctrl+shift+z", {Keybinding(false, true, false, false, "y"), Keybinding(false, true, false, true, "z")}},
      {"delete", {Keybinding(false, false, false, false, "delete")}},
  };
  for (const Case &c : cases) {
    const QList<Keybinding> got = parseKeybindings(QString::fromUtf8(c.command));
    // Stops the test on a wrong count, since the loop below indexes the wanted list by the size of
    // the parsed one.
    ASSERT_EQ(got.size(), c.want.size()) << c.command;
    for (qsizetype i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i], c.want[i]) << c.command << " #" << i;
      // Equality goes by key code where there is one, so a label spelled differently could slip
      // through; it is compared separately.
      EXPECT_EQ(got[i].keyLabel(), c.want[i].keyLabel()) << c.command << " #" << i;
    }
  }
}

TEST(Keybinding, KeyCodeComesFromTheNameTable) {
  struct Case {
    const char *text;
    std::optional<qint64> code;
  };
  // Modifiers have no influence on the code: "cmd+Z" gives 0x7a, the code of a plain z. An unknown
  // or empty label gives no code instead of an error.
  const Case cases[] = {
      {"a", 0x61},         {"A", 0x61},         {"cmd+Z", 0x7a},      {"arrow up", 0x100000304},
      {"Arrow Up", 0x100000304}, {"page down", 0x100000307}, {"enter", 0x10000000d}, {"tab", 0x100000009},
      {"ctrl+foo", std::nullopt}, {"", std::nullopt}, {"ctrl+-", std::nullopt},  // "-" is named "minus"
  };
  for (const Case &c : cases) EXPECT_EQ(Keybinding::parse(QString::fromUtf8(c.text)).keyCode(), c.code) << c.text;
}

TEST(Keybinding, EqualityFollowsFlagsAndKeyCode) {
  struct Case {
    const char *a, *b;
    bool equal;
  };
  // Labels without a code are still told apart by their text. Comparing just the codes would make
  // "ctrl+foo" equal to "ctrl+bar", as both have none.
  const Case cases[] = {
      {"Arrow Up", "arrow up", true}, {"cmd+b", "meta+b", true},       {"win+b", "cmd+b", true},
      {"shift-ctrl-z", "ctrl+shift+z", true}, {"ctrl+b", "cmd+b", false}, {"ctrl+b", "ctrl+shift+b", false},
      {"ctrl+b", "ctrl+c", false},    {"ctrl+foo", "Ctrl+FOO", true},   {"ctrl+foo", "ctrl+bar", false},
      {"ctrl+foo", "ctrl+b", false},
  };
  for (const Case &c : cases) {
    const Keybinding a = Keybinding::parse(QString::fromUtf8(c.a));
    const Keybinding b = Keybinding::parse(QString::fromUtf8(c.b));
    EXPECT_EQ(a == b, c.equal) << c.a << " vs " << c.b;
    if (c.equal) {
      // Equal bindings must hash alike, or a QSet would keep both. Unequal ones may share a hash,
      // so nothing is demanded of them.
      EXPECT_EQ(qHash(a), qHash(b)) << c.a << " vs " << c.b;
    }
  }
  const QSet<Keybinding> set{Keybinding::parse("cmd+b"), Keybinding::parse("META+B"), Keybinding::parse("ctrl+b")};
  // "cmd+b" and "META+B" set the same flag and name the same key, so they fill one place and
  // "ctrl+b" the other.
  EXPECT_EQ(set.size(), 2);
}

TEST(Keybinding, TextForms) {
  const Keybinding b = Keybinding::parse("Cmd+Shift+Z");
  // The text forms show the parsed result, not what was written: "Cmd" appears as the Meta flag
  // and "Z" as the label "z".
  EXPECT_EQ(b.toJson(), QStringLiteral(R"({"isAltPressed":false,"isControlPressed":false,"isMetaPressed":true,)"
                                       R"("isShiftPressed":true,"keyLabel":"z"})"));
  EXPECT_EQ(b.toString(), QStringLiteral("Keybinding(isAltPressed: false, isControlPressed: false, isMetaPressed: true, "
                                         "isShiftPressed: true, keyLabel: z)"));
}

TEST(Keybinding, MatchesExactlyTheHeldModifiersAndTheKey) {
  using M = Qt::KeyboardModifier;
  struct Case {
    const char *binding;
    int qtKey;
    Qt::KeyboardModifiers held;
    bool match;
  };
  // The four flags must agree with the event in both directions, so a missing modifier fails just
  // as an extra one does. Shift with Tab arrives from Qt as Key_Backtab and still has to match
  // "shift+tab". In the last row neither side has a known key, and that must not count as
  // agreement.
  const Case cases[] = {
      {"cmd+b", Qt::Key_B, M::MetaModifier, true},
      {"cmd+b", Qt::Key_B, M::MetaModifier | M::ShiftModifier, false},  // an extra modifier fails
      {"shift+b", Qt::Key_B, M::MetaModifier | M::ShiftModifier, false},
      {"cmd+b", Qt::Key_B, M::ControlModifier, false},
      {"ctrl+b", Qt::Key_B, M::ControlModifier, true},
      {"ctrl+b", Qt::Key_B, {}, false},
      {"b", Qt::Key_B, M::ControlModifier, false},
      {"ctrl+b", Qt::Key_C, M::ControlModifier, false},
      {"shift+b", Qt::Key_B, M::ShiftModifier, true},  // Qt reports the letter upper case
      {"Shift+A", Qt::Key_A, M::ShiftModifier, true},
      {"ctrl+shift+z", Qt::Key_Z, M::ControlModifier | M::ShiftModifier, true},
      {"shift+tab", Qt::Key_Backtab, M::ShiftModifier, true},
      {"tab", Qt::Key_Tab, {}, true},
      {"alt+shift+enter", Qt::Key_Return, M::AltModifier | M::ShiftModifier, true},
      {"alt+enter", Qt::Key_Return, M::AltModifier | M::ShiftModifier, false},
      {"arrow up", Qt::Key_Up, M::KeypadModifier, true},  // keypad and group flags play no part
      {"ctrl+e", Qt::Key_E, M::ControlModifier | M::GroupSwitchModifier, true},
      {"page down", Qt::Key_PageDown, {}, true},
      {"ctrl+foo", Qt::Key_unknown, M::ControlModifier, false},
  };
  for (const Case &c : cases) {
    const KeyEvent event = keyDown(c.qtKey, c.held);
    EXPECT_EQ(Keybinding::parse(QString::fromUtf8(c.binding)).matches(event), c.match) << c.binding;
    // These texts hold one binding apiece, so asking the list must give the same answer as asking
    // the binding.
    EXPECT_EQ(containsKeyEvent(parseKeybindings(QString::fromUtf8(c.binding)), event), c.match) << c.binding;
  }
}

TEST(Keybinding, ListMatchesWhenAnyBindingDoes) {
  const QList<Keybinding> bindings = parseKeybindings("ctrl+y,ctrl+shift+z");
  EXPECT_TRUE(containsKeyEvent(bindings, keyDown(Qt::Key_Y, Qt::ControlModifier)));
  EXPECT_TRUE(containsKeyEvent(bindings, keyDown(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier)));
  // "ctrl+y" has the right modifier but another key, and "ctrl+shift+z" has the right key but
  // needs Shift. Halves of two bindings do not add up to a match.
  EXPECT_FALSE(containsKeyEvent(bindings, keyDown(Qt::Key_Z, Qt::ControlModifier)));
  EXPECT_FALSE(containsKeyEvent({}, keyDown(Qt::Key_Z, Qt::ControlModifier)));
}
