/*
 * Builds the popup's widgets once and passes what the user does on to the matching callback.
 * Typing and clearing go through _validate, which shows or hides the error label; Enter, Escape
 * and the buttons go through _run, which logs a std::exception so that it does not travel into
 * Qt's event handling. Callbacks may be empty, so each is tested before the call. The menu never
 * closes itself; that is up to the callbacks.
 */
#include "engine/editor/link/link_menu.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "engine/editor/link/is_uri.h"
#include "engine/editor/util/editor_svg.h"
#include "engine/infra/tessel_editor_log.h"
#include "engine/l10n/tessel_editor_l10n.h"

LinkMenu::LinkMenu(std::optional<QString> linkText, Actions actions, QWidget *parent)
    : PopupFrame(parent), _linkText(std::move(linkText)), _actions(std::move(actions)) {
  const TesselEditorL10n &l10n = TesselEditorL10n::current();
  setFixedWidth(menuWidth);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(10, 10, 10, 5);
  column->setSpacing(0);

  column->addWidget(new EditorOverlayTitle(l10n.addYourLink(), this));
  column->addSpacing(16);

  _field = new QLineEdit(this);
  _field->setPlaceholderText(l10n.urlHint());
  _field->setText(_linkText.value_or(QString()));
  QAction *clear = _field->addAction(EditorSvg::icon(QStringLiteral("clear"), 16, palette().color(QPalette::Text)),
                                     QLineEdit::TrailingPosition);
  clear->setObjectName(QStringLiteral("clearLink"));
  connect(clear, &QAction::triggered, _field, &QLineEdit::clear);
  // textEdited reports only what the user types, so setting the initial text shows no error, and
  // the clear action needs its own connection to _validate.
  connect(_field, &QLineEdit::textEdited, this, &LinkMenu::_validate);
  // Connected after the clear() slot because slots run in connection order: _validate must see the
  // emptied field.
  connect(clear, &QAction::triggered, this, &LinkMenu::_validate);
  connect(_field, &QLineEdit::returnPressed, this, [this] {
    // Validation only updates the label here. The text is handed over even when it is not a link,
    // so the receiver has to check it.
    _validate();
    const QString text = _field->text();
    _run([this, text] {
      if (_actions.onSubmitted) _actions.onSubmitted(text);
    });
  });
  _field->installEventFilter(this);
  column->addWidget(_field);

  _error = new QLabel(l10n.incorrectLink(), this);
  QPalette errorPalette = _error->palette();
  errorPalette.setColor(QPalette::WindowText, QColor(0xD3, 0x2F, 0x2F));
  _error->setPalette(errorPalette);
  _error->setContentsMargins(2, 4, 0, 0);
  _error->hide();
  column->addWidget(_error);
  column->addSpacing(16);

  if (_linkText) {
    _open = _addButton(QStringLiteral("link"), l10n.openLink(), [this] {
      if (_actions.onOpenLink) _actions.onOpenLink();
    });
    _copy = _addButton(QStringLiteral("copy"), l10n.copyLink(), [this] {
      if (_actions.onCopyLink) _actions.onCopyLink();
    });
    _remove = _addButton(QStringLiteral("delete"), l10n.removeLink(), [this] {
      if (_actions.onRemoveLink) _actions.onRemoveLink();
    });
    column->addWidget(_open);
    column->addWidget(_copy);
    column->addWidget(_remove);
  }
  adjustSize();
  _field->setFocus(Qt::PopupFocusReason);
}

QToolButton *LinkMenu::_addButton(const QString &icon, const QString &label, const std::function<void()> &action) {
  auto *button = new QToolButton(this);
  button->setIcon(EditorSvg::icon(icon, 16, palette().color(QPalette::Text)));
  button->setText(label);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  applyOverlayButtonStyle(button);
  // The lambda copies the action, since the reference parameter is gone by the time of a click.
  connect(button, &QToolButton::clicked, this, [action] { _run(action); });
  return button;
}

void LinkMenu::_validate() {
  const QString text = _field->text();
  _error->setVisible(text.isEmpty() || !isUri(text));
  // Showing or hiding the label changes the height the layout needs.
  adjustSize();
}

// Sees Escape before the field does, and returning true keeps it from going any further.
bool LinkMenu::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _field && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
    _run([this] {
      if (_actions.onDismiss) _actions.onDismiss();
    });
    return true;
  }
  return PopupFrame::eventFilter(watched, event);
}

void LinkMenu::keyPressEvent(QKeyEvent *event) { event->accept(); }

void LinkMenu::_run(const std::function<void()> &action) {
  try {
    action();
  } catch (const std::exception &error) {
    TesselEditorLog::ui().info(QStringLiteral("link menu action failed: ") + QString::fromUtf8(error.what()));
  }
}
