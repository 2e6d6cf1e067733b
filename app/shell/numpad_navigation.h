#pragma once
// Keys of the numeric keypad that arrive without a character (NumLock off) become the standard
// caret moves of the focused text field: arrows, Home, End, Page Up/Down and Delete, Shift
// extending the selection and Control moving by words or to the document's ends. The note editor
// maps these keys itself; this only reaches fields that leave them unhandled.
#include <QObject>
#include <optional>

class QKeyEvent;

// The caret move of one keypad key.
enum class NumpadNav { up, down, left, right, home, end, pageUp, pageDown, del };

// The navigation of a keypad key without a character; none for any other event.
std::optional<NumpadNav> numpadNavFor(const QKeyEvent &event);

class NumpadNavigation : public QObject {
  Q_OBJECT
 public:
  // Installs the one application-wide handler (once).
  static void install();
  // Applies the key to the focused widget; true when it was handled.
  static bool handle(QObject *target, const QKeyEvent &event);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
};
