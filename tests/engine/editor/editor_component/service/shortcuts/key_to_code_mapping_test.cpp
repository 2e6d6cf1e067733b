/*
 * Checks the table that maps key names to 64-bit codes, and the adapter that turns Qt key events
 * into the editor's own. The table is the base of both: the adapter tests name the key they expect
 * and look its code up with keyCodeOf. The adapter is tested in steps, first the choice of the
 * logical key, then the exchange of Control and Meta, and last whole QKeyEvent objects that pass
 * through both.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QSet>

#include "engine/editor/editor_component/service/shortcuts/key_event.h"
#include "engine/editor/editor_component/service/shortcuts/key_to_code_mapping.h"

TEST(KeyToCodeMapping, HoldsEveryNameOnceWithItsOwnCode) {
  const auto &map = keyToCodeMapping();
  // The size is exact, so adding or dropping a name means changing this number together with the
  // table.
  EXPECT_EQ(map.size(), 444);
  QSet<qint64> codes;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    // Names are stored in lower case, while a look-up may be written otherwise: "Arrow Up" below
    // finds the entry "arrow up".
    EXPECT_EQ(it.key(), it.key().toLower()) << qPrintable(it.key());
    // A key event identifies its key by the code, so two names sharing one would become the same
    // key.
    EXPECT_FALSE(codes.contains(it.value())) << qPrintable(it.key());
    codes.insert(it.value());
  }
}

TEST(KeyToCodeMapping, CodesFollowThePlan) {
  // Printable keys in this sample have the code point of their character, letters in lower case,
  // so "a" is 0x61. The named keys have codes above 32 bits and so cannot meet a character's code.
  const std::pair<const char *, qint64> cases[] = {
      {"space", 0x20},
      {"at", 0x40},
      {"bracket left", 0x5b},
      {"a", 0x61},
      {"z", 0x7a},
      {"tilde", 0x7e},
      {"unidentified", 0x100000001},
      {"backspace", 0x100000008},
      {"enter", 0x10000000d},
      {"escape", 0x10000001b},
      {"delete", 0x10000007f},
      {"shift level 5", 0x100000111},
      {"arrow up", 0x100000304},
      {"page up", 0x100000308},
      {"undo", 0x10000040a},
      {"f1", 0x100000801},
      {"f24", 0x100000818},
      {"media play pause", 0x100000a05},
      {"media stop", 0x100000a07},
      {"media close", 0x100000d5b},
      {"audio bass boost toggle", 0x100000e02},
      {"tv audio description mix dow", 0x100001104},
      {"key 12", 0x100001202},
      {"abort", 0x200000003},
      {"intl yen", 0x200000022},
      {"control left", 0x200000100},
      {"meta right", 0x200000107},
      {"meta", 0x2000001f6},
      {"numpad enter", 0x20000020d},
      {"numpad 0", 0x200000230},
      {"numpad equal", 0x20000023d},
      {"game button z", 0x20000031f},
  };
  for (const auto &[name, code] : cases) EXPECT_EQ(keyCodeOf(QString::fromUtf8(name)), code) << name;
  EXPECT_EQ(keyCodeOf("Arrow Up"), 0x100000304);
  // Apart from case, a name must be spelled as it is in the table; a near match gives nullopt.
  EXPECT_EQ(keyCodeOf("TV Audio Description Mix Down"), std::nullopt);
}

TEST(KeyToCodeMapping, EveryKeyNameOfTheEditorsBindingsIsKnown) {
  // A name the table lacks would leave its binding without a key code, and such a binding matches
  // no key.
  QStringList names{"enter", "tab", "escape", "backspace", "delete", "home", "end", "page up", "page down",
                    "arrow up", "arrow down", "arrow left", "arrow right"};
  for (char c = 'a'; c <= 'z'; ++c) names << QString(QLatin1Char(c));
  for (const QString &name : names) EXPECT_TRUE(keyToCodeMapping().contains(name)) << qPrintable(name);
}

TEST(KeyEventAdapter, QtKeysBecomeLogicalKeys) {
  using M = Qt::KeyboardModifier;
  struct Case {
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    const char *name;  // the expected key's name, or a one-character text for its code point
  };
  // The keypad flag selects a separate key for digits and operators: Key_5 is "numpad 5" with it
  // and "digit 5" without. It makes no difference to an arrow. Back-tab becomes plain tab, which
  // leaves Shift to tell the two apart, and a key with no counterpart becomes "unidentified".
  const Case cases[] = {
      {Qt::Key_A, {}, "a"},
      {Qt::Key_A, M::ShiftModifier, "a"},
      {Qt::Key_Exclam, M::ShiftModifier, "exclamation"},
      {Qt::Key_Slash, {}, "slash"},
      {Qt::Key_Adiaeresis, {}, "\u00e4"},
      {Qt::Key_Backtab, M::ShiftModifier, "tab"},
      {Qt::Key_Return, {}, "enter"},
      {Qt::Key_Enter, M::KeypadModifier, "numpad enter"},
      {Qt::Key_5, M::KeypadModifier, "numpad 5"},
      {Qt::Key_Asterisk, M::KeypadModifier, "numpad multiply"},
      {Qt::Key_5, {}, "digit 5"},
      {Qt::Key_Up, M::KeypadModifier, "arrow up"},
      {Qt::Key_Home, {}, "home"},
      {Qt::Key_PageDown, {}, "page down"},
      {Qt::Key_F13, {}, "f13"},
      {Qt::Key_Super_L, {}, "meta left"},
      {Qt::Key_Control, {}, "control"},
      {Qt::Key_unknown, {}, "unidentified"},
      {Qt::Key_Direction_L, {}, "unidentified"},
  };
  for (const Case &c : cases) {
    const QString name = QString::fromUtf8(c.name);
    // A single character stands for its own code point, so "ä" wants 0xe4 without a table entry. A
    // longer name has to be in the table, or value() throws.
    const qint64 want = name.size() == 1 ? name.at(0).unicode() : keyCodeOf(name).value();
    EXPECT_EQ(logicalKeyFromQt(c.qtKey, c.modifiers), want) << c.name;
  }
}

TEST(KeyEventAdapter, AppleSwapOfControlAndMetaIsUndone) {
  using M = Qt::KeyboardModifier;
  struct Case {
    Qt::KeyboardModifiers qt;
    bool swapped;
    Qt::KeyboardModifiers logical;
  };
  // The swap exchanges the two flags, so Control and Meta held together come out unchanged, and
  // Shift and Alt pass through.
  const Case cases[] = {
      {M::ControlModifier, true, M::MetaModifier},
      {M::MetaModifier, true, M::ControlModifier},
      {M::ControlModifier | M::MetaModifier | M::ShiftModifier, true,
       M::ControlModifier | M::MetaModifier | M::ShiftModifier},
      {M::ControlModifier | M::AltModifier, true, M::MetaModifier | M::AltModifier},
      {M::ControlModifier | M::AltModifier, false, M::ControlModifier | M::AltModifier},
  };
  for (const Case &c : cases) EXPECT_EQ(logicalModifiers(c.qt, c.swapped), c.logical);
  // The key is exchanged along with its flag; otherwise pressing it would report a key that
  // disagrees with the modifiers.
  EXPECT_EQ(logicalQtKey(Qt::Key_Control, true), Qt::Key_Meta);
  EXPECT_EQ(logicalQtKey(Qt::Key_Meta, true), Qt::Key_Control);
  EXPECT_EQ(logicalQtKey(Qt::Key_Control, false), Qt::Key_Control);
#ifndef Q_OS_MACOS
  EXPECT_FALSE(qtSwapsControlAndMeta());
#endif
}

TEST(KeyEventAdapter, AdaptsQKeyEvents) {
  const QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "Z");
  // The last argument marks an auto-repeat. Qt still calls that a KeyPress, so the event type
  // alone cannot tell repeat from down.
  const QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
  const QKeyEvent release(QEvent::KeyRelease, Qt::Key_Z, Qt::NoModifier, "z");

  const KeyEvent down = keyEventFromQt(press);
  EXPECT_EQ(down.kind, KeyEventKind::down);
  // The code is that of the lower-case z although the text is "Z"; Shift shows in the text and the
  // modifiers.
  EXPECT_EQ(down.logicalKey, 0x7a);
  EXPECT_EQ(down.text, "Z");
  // Computed, not written out, because the flags depend on whether this platform swaps Control and
  // Meta.
  EXPECT_EQ(down.modifiers, logicalModifiers(Qt::ControlModifier | Qt::ShiftModifier, qtSwapsControlAndMeta()));

  EXPECT_EQ(keyEventFromQt(repeat).kind, KeyEventKind::repeat);
  EXPECT_EQ(keyEventFromQt(repeat).logicalKey, keyCodeOf("arrow left"));
  EXPECT_EQ(keyEventFromQt(release).kind, KeyEventKind::up);
}
