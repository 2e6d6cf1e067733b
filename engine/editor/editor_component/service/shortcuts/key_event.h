#pragma once
// A key event as the editor's shortcut dispatch sees it: no widget, no platform codes. The editor
// view turns each QKeyEvent into one of these with keyEventFromQt.
#include <QString>
#include <Qt>

class QKeyEvent;

enum class KeyEventKind { down, repeat, up };

struct KeyEvent {
  KeyEventKind kind = KeyEventKind::down;
  // The logical key identifier in the plan of keyToCodeMapping ("b" is 0x62 with or without Shift).
  qint64 logicalKey = 0;
  // The modifier keys held while the event is dispatched, either side. Meta is the Command key on
  // macOS and Control is Control everywhere; other flags (keypad, group switch) are ignored by
  // matching.
  Qt::KeyboardModifiers modifiers;
  QString text;  // the text the key types, empty for keys that type nothing

  friend bool operator==(const KeyEvent &, const KeyEvent &) = default;
};

// The logical key of a Qt key code. Letters lose their case, keypad digits and operators become
// the keypad keys, Backtab (Shift+Tab on some platforms) is Tab, and a key without a place in the
// plan is "unidentified".
qint64 logicalKeyFromQt(int qtKey, Qt::KeyboardModifiers qtModifiers);

// Qt on macOS reports Command as Control and Control as Meta unless the application asked it not
// to; the shortcut bindings mean the physical keys, so the adapter swaps them back there.
Qt::KeyboardModifiers logicalModifiers(Qt::KeyboardModifiers qtModifiers, bool controlAndMetaSwapped);
int logicalQtKey(int qtKey, bool controlAndMetaSwapped);

// Whether this build's Qt swaps Control and Meta (only on Apple, and only unless switched off).
bool qtSwapsControlAndMeta();

KeyEvent keyEventFromQt(const QKeyEvent &event);
