#pragma once
// The look shared by the engine's popups (link menu, colour picker): a rounded card in the
// palette's base colour with a thin outline, buttons that only show a background under the
// pointer, and the bold title row.
#include <QFrame>
#include <QLabel>

class QAbstractButton;

class PopupFrame : public QFrame {
  Q_OBJECT
 public:
  explicit PopupFrame(QWidget *parent = nullptr);
};

// Flat, left-aligned, hover-highlighted: the button style of the popups' rows.
void applyOverlayButtonStyle(QAbstractButton *button);

// A bold text with 8 of space on its left; the title row of the engine's popups.
class EditorOverlayTitle : public QLabel {
  Q_OBJECT
 public:
  explicit EditorOverlayTitle(const QString &text, QWidget *parent = nullptr);
};
