#pragma once
// One key combination of a command: four modifier flags and the name of the main key.
#include <QList>
#include <QString>

#include <optional>

#include "engine/infra/json.h"

struct KeyEvent;

class Keybinding {
 public:
  Keybinding(bool isAltPressed, bool isControlPressed, bool isMetaPressed, bool isShiftPressed, QString keyLabel);

  // "ctrl+shift+z", "Shift-Ctrl-Z", "cmd+arrow up": modifiers joined by "+" or "-" in any order and
  // case, "cmd" and "win" both meaning Meta. The rest is the key label, not looked up here.
  static Keybinding parse(const QString &text);

  bool isAltPressed() const { return _isAltPressed; }
  bool isControlPressed() const { return _isControlPressed; }
  bool isMetaPressed() const { return _isMetaPressed; }
  bool isShiftPressed() const { return _isShiftPressed; }
  const QString &keyLabel() const { return _keyLabel; }
  // The logical key of the label, none when the key-name table does not know it.
  std::optional<qint64> keyCode() const { return _keyCode; }

  // True when exactly these modifiers are held (either side) and the event's key is this key.
  // A binding whose label is not a key name never matches.
  bool matches(const KeyEvent &event) const;

  Json toMap() const;
  QString toJson() const;
  QString toString() const;

  friend bool operator==(const Keybinding &a, const Keybinding &b);
  friend size_t qHash(const Keybinding &binding, size_t seed = 0) { return binding.hash(seed); }

 private:
  size_t hash(size_t seed) const;

  bool _isAltPressed;
  bool _isControlPressed;
  bool _isMetaPressed;
  bool _isShiftPressed;
  QString _keyLabel;
  std::optional<qint64> _keyCode;
};

// True when at least one binding of the list matches the event.
bool containsKeyEvent(const QList<Keybinding> &keybindings, const KeyEvent &event);

// The bindings of a command text: its pieces between "," parsed in written order.
QList<Keybinding> parseKeybindings(const QString &command);
