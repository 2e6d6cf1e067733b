#pragma once
// The popup that adds, changes, opens, copies and removes the link of the selected text. It only
// reports what the user asked for; `showLinkMenu` (show_link_menu.h) wires the actions to the
// editor and owns the popup's place on the overlay.
#include <QString>
#include <functional>
#include <optional>

#include "engine/editor/popup/popup_frame.h"

class QLabel;
class QLineEdit;
class QToolButton;

class LinkMenu : public PopupFrame {
  Q_OBJECT
 public:
  static constexpr int menuWidth = 300;

  struct Actions {
    std::function<void(const QString &text)> onSubmitted;
    std::function<void()> onOpenLink;
    std::function<void()> onCopyLink;
    std::function<void()> onRemoveLink;
    std::function<void()> onDismiss;
  };

  // The field starts with `linkText` (empty without one) and asks for the keyboard focus; the
  // open, copy and remove buttons exist only when there is a link.
  LinkMenu(std::optional<QString> linkText, Actions actions, QWidget *parent = nullptr);

  const std::optional<QString> &linkText() const { return _linkText; }
  QLineEdit *field() const { return _field; }
  // Shown under the field while its text is not a link the menu accepts.
  QLabel *errorLabel() const { return _error; }
  QToolButton *openButton() const { return _open; }
  QToolButton *copyButton() const { return _copy; }
  QToolButton *removeButton() const { return _remove; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  // Keys the field leaves (Enter after submitting) stop here instead of reaching the editor
  // below, which would type them into the note.
  void keyPressEvent(QKeyEvent *event) override;

 private:
  void _validate();
  QToolButton *_addButton(const QString &icon, const QString &label, const std::function<void()> &action);
  // Runs an action from an event handler without letting an exception escape.
  static void _run(const std::function<void()> &action);

  std::optional<QString> _linkText;
  Actions _actions;
  QLineEdit *_field = nullptr;
  QLabel *_error = nullptr;
  QToolButton *_open = nullptr;
  QToolButton *_copy = nullptr;
  QToolButton *_remove = nullptr;
};
