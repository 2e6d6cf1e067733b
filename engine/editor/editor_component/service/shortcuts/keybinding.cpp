/*
 * Parses command texts into key combinations and tests key events against them. parseKeybindings
 * splits the text at commas, parse strips the modifiers off each piece, and the constructor
 * resolves the remaining label to a key code once, so that matches only compares flags and
 * numbers. Equality and hashing also go by that code and fall back to the label when there is
 * none.
 */
#include "engine/editor/editor_component/service/shortcuts/keybinding.h"

#include <QHashFunctions>

#include "engine/editor/editor_component/service/shortcuts/key_event.h"
#include "engine/editor/editor_component/service/shortcuts/key_to_code_mapping.h"

// The key code is looked up from the member, as the parameter has been moved from by then;
// _keyLabel must therefore stay declared before _keyCode.
Keybinding::Keybinding(bool isAltPressed, bool isControlPressed, bool isMetaPressed, bool isShiftPressed,
                       QString keyLabel)
    : _isAltPressed(isAltPressed),
      _isControlPressed(isControlPressed),
      _isMetaPressed(isMetaPressed),
      _isShiftPressed(isShiftPressed),
      _keyLabel(std::move(keyLabel)),
      _keyCode(keyCodeOf(_keyLabel)) {}

Keybinding Keybinding::parse(const QString &text) {
  QString rest = text.toLower().trimmed();
  bool alt = false, control = false, meta = false, shift = false;

  // Each pass tries every prefix once, in this order, on the text as shortened so far; passes
  // repeat until one removes nothing, which lets the modifiers come in any order.
  const auto take = [&rest](QLatin1StringView name) {
    // A name counts as a modifier only with a joiner after it. "ctrl+shift+z" leaves "z", while
    // "alt" alone stays as the label and names the Alt key itself.
    if (rest.size() <= name.size() || !rest.startsWith(name)) return false;
    const QChar joiner = rest.at(name.size());
    if (joiner != u'+' && joiner != u'-') return false;
    rest.remove(0, name.size() + 1);
    return true;
  };
  bool removed = true;
  while (removed) {
    removed = false;
    if (take(QLatin1StringView("alt"))) alt = removed = true;
    if (take(QLatin1StringView("ctrl"))) control = removed = true;
    if (take(QLatin1StringView("shift"))) shift = removed = true;
    if (take(QLatin1StringView("meta"))) meta = removed = true;
    if (take(QLatin1StringView("cmd")) || take(QLatin1StringView("win"))) meta = removed = true;
  }
  return Keybinding(alt, control, meta, shift, rest);
}

// The event's kind plays no part: an up event matches just as a down event does.
bool Keybinding::matches(const KeyEvent &event) const {
  if (!_keyCode) return false;
  const auto held = event.modifiers;
  return _isMetaPressed == held.testFlag(Qt::MetaModifier) &&
         _isControlPressed == held.testFlag(Qt::ControlModifier) &&
         _isAltPressed == held.testFlag(Qt::AltModifier) && _isShiftPressed == held.testFlag(Qt::ShiftModifier) &&
         event.logicalKey == *_keyCode;
}

// The key code is left out, since the constructor derives it from the label.
Json Keybinding::toMap() const {
  Json map = Json::object();
  map["isAltPressed"] = _isAltPressed;
  map["isControlPressed"] = _isControlPressed;
  map["isMetaPressed"] = _isMetaPressed;
  map["isShiftPressed"] = _isShiftPressed;
  map["keyLabel"] = _keyLabel.toStdString();
  return map;
}

QString Keybinding::toJson() const { return QString::fromStdString(jsonText(toMap())); }

QString Keybinding::toString() const {
  const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
  return u"Keybinding(isAltPressed: " % flag(_isAltPressed) % u", isControlPressed: " % flag(_isControlPressed) %
         u", isMetaPressed: " % flag(_isMetaPressed) % u", isShiftPressed: " % flag(_isShiftPressed) %
         u", keyLabel: " % _keyLabel % u")";
}

bool operator==(const Keybinding &a, const Keybinding &b) {
  if (a._isAltPressed != b._isAltPressed || a._isControlPressed != b._isControlPressed ||
      a._isMetaPressed != b._isMetaPressed || a._isShiftPressed != b._isShiftPressed)
    return false;
  // Two names the table does not know are told apart by their text instead of failing.
  if (a._keyCode || b._keyCode) return a._keyCode == b._keyCode;
  return a._keyLabel.toLower() == b._keyLabel.toLower();
}

size_t Keybinding::hash(size_t seed) const {
  // One bit per modifier, so Control with Shift gives 2 + 8 = 10.
  const int flags = (_isAltPressed ? 1 : 0) | (_isControlPressed ? 2 : 0) |
                    (_isMetaPressed ? 4 : 0) | (_isShiftPressed ? 8 : 0);
  // Must follow operator==: bindings equal by code or by lower-cased label need equal hashes.
  return _keyCode ? qHashMulti(seed, flags, *_keyCode)
                          : qHashMulti(seed, flags, _keyLabel.toLower());
}

bool containsKeyEvent(const QList<Keybinding> &keybindings, const KeyEvent &event) {
  for (const Keybinding &binding : keybindings)
    if (binding.matches(event)) return true;
  return false;
}

QList<Keybinding> parseKeybindings(const QString &command) {
  QList<Keybinding> bindings;
  // Pieces are trimmed by parse, so a blank after the comma does no harm. The comma key has to be
  // written "comma", and an empty piece yields a binding that matches nothing.
  for (const QString &piece : command.split(u',')) bindings.append(Keybinding::parse(piece));
  return bindings;
}
