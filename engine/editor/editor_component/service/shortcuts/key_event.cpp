/*
 * Translates a QKeyEvent into the editor's KeyEvent so that key bindings can compare plain
 * identifiers and modifier flags. keyEventFromQt first asks whether Qt swapped Control and Meta,
 * undoes that for both the key and the modifiers, and maps the key: characters by code point,
 * function keys and named keys through the key-name table. A key that none of these steps places
 * ends as LogicalKey::unidentified.
 */
#include "engine/editor/editor_component/service/shortcuts/key_event.h"

#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>

#include "engine/editor/editor_component/service/shortcuts/key_to_code_mapping.h"

namespace {

// Qt keys without a character, by the name of their logical key.
const QHash<int, const char *> &namedQtKeys() {
  // Each value must be a name that keyCodeOf knows, or the key falls through to unidentified.
  // Return and Enter differ here: "enter" and "numpad enter" have separate identifiers, so a
  // binding for one does not match the other.
  static const QHash<int, const char *> keys{
      {Qt::Key_Escape, "escape"},
      {Qt::Key_Tab, "tab"},
      {Qt::Key_Backtab, "tab"},
      {Qt::Key_Backspace, "backspace"},
      {Qt::Key_Return, "enter"},
      {Qt::Key_Enter, "numpad enter"},
      {Qt::Key_Insert, "insert"},
      {Qt::Key_Delete, "delete"},
      {Qt::Key_Pause, "pause"},
      {Qt::Key_Print, "print screen"},
      {Qt::Key_Clear, "clear"},
      {Qt::Key_Home, "home"},
      {Qt::Key_End, "end"},
      {Qt::Key_Left, "arrow left"},
      {Qt::Key_Up, "arrow up"},
      {Qt::Key_Right, "arrow right"},
      {Qt::Key_Down, "arrow down"},
      {Qt::Key_PageUp, "page up"},
      {Qt::Key_PageDown, "page down"},
      {Qt::Key_Shift, "shift"},
      {Qt::Key_Control, "control"},
      {Qt::Key_Meta, "meta"},
      {Qt::Key_Alt, "alt"},
      {Qt::Key_AltGr, "alt graph"},
      {Qt::Key_CapsLock, "caps lock"},
      {Qt::Key_NumLock, "num lock"},
      {Qt::Key_ScrollLock, "scroll lock"},
      {Qt::Key_Super_L, "meta left"},
      {Qt::Key_Super_R, "meta right"},
      {Qt::Key_Hyper_L, "hyper"},
      {Qt::Key_Hyper_R, "hyper"},
      {Qt::Key_Menu, "context menu"},
      {Qt::Key_Help, "help"},
      {Qt::Key_Undo, "undo"},
      {Qt::Key_Redo, "redo"},
      {Qt::Key_Copy, "copy"},
      {Qt::Key_Cut, "cut"},
      {Qt::Key_Paste, "paste"},
      {Qt::Key_Find, "find"},
      {Qt::Key_Cancel, "cancel"},
      {Qt::Key_Execute, "execute"},
      {Qt::Key_Select, "select"},
      {Qt::Key_ZoomIn, "zoom in"},
      {Qt::Key_ZoomOut, "zoom out"},
      {Qt::Key_Back, "browser back"},
      {Qt::Key_Forward, "browser forward"},
      {Qt::Key_Refresh, "browser refresh"},
      {Qt::Key_Stop, "browser stop"},
      {Qt::Key_Search, "browser search"},
      {Qt::Key_Favorites, "browser favorites"},
      {Qt::Key_HomePage, "browser home"},
      {Qt::Key_VolumeDown, "audio volume down"},
      {Qt::Key_VolumeUp, "audio volume up"},
      {Qt::Key_VolumeMute, "audio volume mute"},
      {Qt::Key_MediaPlay, "media play"},
      {Qt::Key_MediaPause, "media pause"},
      {Qt::Key_MediaTogglePlayPause, "media play pause"},
      {Qt::Key_MediaStop, "media stop"},
      {Qt::Key_MediaNext, "media track next"},
      {Qt::Key_MediaPrevious, "media track previous"},
      {Qt::Key_Eject, "eject"},
      {Qt::Key_PowerOff, "power off"},
      {Qt::Key_Sleep, "sleep"},
      {Qt::Key_WakeUp, "wake up"},
      {Qt::Key_MonBrightnessUp, "brightness up"},
      {Qt::Key_MonBrightnessDown, "brightness down"},
      {Qt::Key_Mode_switch, "mode change"},
  };
  return keys;
}

// The range runs from "(" (0x28) to "9" (0x39) and takes in the operators between them; "=" (0x3d)
// lies outside it. For these characters the key-name table has a numpad entry at numpadBase plus
// the character.
bool isKeypadCharacter(int qtKey) {
  return (qtKey >= Qt::Key_ParenLeft && qtKey <= Qt::Key_9) || qtKey == Qt::Key_Equal;
}

}  // namespace

qint64 logicalKeyFromQt(int qtKey, Qt::KeyboardModifiers qtModifiers) {
  // Qt codes below Key_Escape are Unicode characters. Keypad 5 (0x35) becomes 0x200000235, the
  // code of "numpad 5", while the main-row 5 stays 0x35.
  if (qtKey > 0 && qtKey < Qt::Key_Escape) {
    // Only digits and operators are keypad keys: macOS flags the arrow keys as keypad keys too.
    if (qtModifiers.testFlag(Qt::KeypadModifier) && isKeypadCharacter(qtKey))
      return LogicalKey::numpadBase + qtKey;
    // Qt reports letters in upper case: Key_B, 0x42, becomes 0x62, the code of "b" in the table.
    return static_cast<qint64>(QChar::toLower(static_cast<char32_t>(qtKey)));
  }
  // Key_F5 gives "f5". The result is dereferenced unchecked, so the table must keep names for f1
  // to f24.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
    return *keyCodeOf(QStringLiteral("f%1").arg(qtKey - Qt::Key_F1 + 1));
  const auto &named = namedQtKeys();
  const auto it = named.constFind(qtKey);
  if (it != named.constEnd()) {
    if (const auto code = keyCodeOf(QString::fromLatin1(it.value()))) return *code;
  }
  return LogicalKey::unidentified;
}

Qt::KeyboardModifiers logicalModifiers(Qt::KeyboardModifiers qtModifiers, bool controlAndMetaSwapped) {
  if (!controlAndMetaSwapped) return qtModifiers;
  // Both flags are read before either is written; otherwise the second write would copy the first.
  const bool control = qtModifiers.testFlag(Qt::ControlModifier);
  const bool meta = qtModifiers.testFlag(Qt::MetaModifier);
  qtModifiers.setFlag(Qt::ControlModifier, meta);
  qtModifiers.setFlag(Qt::MetaModifier, control);
  return qtModifiers;
}

int logicalQtKey(int qtKey, bool controlAndMetaSwapped) {
  if (!controlAndMetaSwapped) return qtKey;
  if (qtKey == Qt::Key_Control) return Qt::Key_Meta;
  if (qtKey == Qt::Key_Meta) return Qt::Key_Control;
  return qtKey;
}

bool qtSwapsControlAndMeta() {
#ifdef Q_OS_MACOS
  return !QCoreApplication::testAttribute(Qt::AA_MacDontSwapCtrlAndMeta);
#else
  return false;
#endif
}

KeyEvent keyEventFromQt(const QKeyEvent &event) {
  const bool swapped = qtSwapsControlAndMeta();
  KeyEvent out;
  // Release is tested first because Qt can flag a release as auto-repeat too; such an event is
  // still up.
  if (event.type() == QEvent::KeyRelease)
    out.kind = KeyEventKind::up;
  else
    out.kind = event.isAutoRepeat() ? KeyEventKind::repeat : KeyEventKind::down;
  out.modifiers = logicalModifiers(event.modifiers(), swapped);
  // The raw modifiers will do here, as only the keypad flag is read and the swap leaves it alone.
  out.logicalKey = logicalKeyFromQt(logicalQtKey(event.key(), swapped), event.modifiers());
  out.text = event.text();
  return out;
}
