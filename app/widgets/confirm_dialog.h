#pragma once
// The app's one yes/no question: an optional icon, a title, the question's text and two buttons,
// a text button that cancels and a filled one that confirms, filled in the theme's error colours
// when what it confirms destroys something. Made here once; each caller opens and awaits it its
// own way (its dialog count, its modality, its clean-up).
#include <QDialog>
#include <QString>

class QPushButton;
class QVBoxLayout;

struct ConfirmQuestion {
  QString title;  // empty: the question has no title line
  QString body;
  QString cancelLabel;
  QString confirmLabel;
  bool destructive = false;
  QString icon;  // a Material icon above the title, in the error colour; empty: none
};

class ConfirmDialog : public QDialog {
  Q_OBJECT
 public:
  // A modal dialog over the window of `context`; the text wraps at 420 (`dialogContentWidth`).
  ConfirmDialog(QWidget *context, const ConfirmQuestion &question);
  // Adds `content` below the text, above the buttons.
  void addContent(QWidget *content);
  QPushButton *confirmButton() const { return _confirm; }
  QPushButton *cancelButton() const { return _cancel; }

 private:
  QVBoxLayout *_column = nullptr;
  QPushButton *_confirm = nullptr;
  QPushButton *_cancel = nullptr;
};
