#include "engine/toolkit_ext/overlay/popup_barrier.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include "engine/infra/log.h"
#include "engine/toolkit_ext/editor_view_widget.h"

PopupBarrier::PopupBarrier(QWidget *parent, std::function<void()> onDismiss)
    : QWidget(parent), _onDismiss(std::move(onDismiss)) {
  if (parent) setGeometry(parent->rect());
  // Escape may arrive at any widget (the editor keeps the focus while a menu is open).
  QCoreApplication::instance()->installEventFilter(this);
}

PopupBarrier::~PopupBarrier() {
  if (QCoreApplication *app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void PopupBarrier::paintEvent(QPaintEvent *) {
  // Next to invisible, but painted, so that the overlay counts it as content that takes input.
  QPainter(this).fillRect(rect(), QColor(0, 0, 0, 1));
}

void PopupBarrier::mousePressEvent(QMouseEvent *event) {
  event->accept();
  _dismiss();
}

void PopupBarrier::wheelEvent(QWheelEvent *event) {
  event->accept();
  QPointer<QWidget> page = _pageBelow();
  if (!page) {
    _dismiss();
    return;
  }
  // The page scrolls once the popup is gone and the editor has settled after it (closing may
  // re-announce the selection, which the view follows): the turn moves the page from there.
  const QPointF global = event->globalPosition();
  const QPoint pixels = event->pixelDelta();
  const QPoint angle = event->angleDelta();
  const Qt::MouseButtons buttons = event->buttons();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const Qt::ScrollPhase phase = event->phase();
  const bool inverted = event->inverted();
  auto scroll = [page, global, pixels, angle, buttons, modifiers, phase, inverted] {
    if (!page) return;
    QWheelEvent forwarded(page->mapFromGlobal(global), global, pixels, angle, buttons, modifiers, phase, inverted);
    QCoreApplication::sendEvent(page, &forwarded);
  };
  QPointer<EditorViewWidget> editor = qobject_cast<EditorViewWidget *>(page->parentWidget());
  _dismiss([editor, scroll] {
    if (!editor) return scroll();
    editor->addPostLayoutCallback(scroll);
    editor->viewport()->update();
  });
}

bool PopupBarrier::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && isVisible() && !_dismissed &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
      static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
    // Claim the key before any shortcut sees it; the press itself closes the popup.
    event->accept();
    if (type == QEvent::KeyPress) _dismiss();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void PopupBarrier::_dismiss(std::function<void()> afterwards) {
  if (_dismissed) return;
  _dismissed = true;
  // Dismissing removes this barrier: it runs after the event that asked for it, outside this
  // widget's own event handling.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [self = QPointer<PopupBarrier>(this), dismiss = _onDismiss, afterwards = std::move(afterwards)] {
        if (!self) return;
        try {
          if (dismiss) dismiss();
          if (afterwards) afterwards();
        } catch (const std::exception &e) {
          qCWarning(lcUi) << "closing a popup failed:" << e.what();
        }
      },
      Qt::QueuedConnection);
}

QWidget *PopupBarrier::_pageBelow() const {
  for (QWidget *w = parentWidget(); w; w = w->parentWidget())
    if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) return area->viewport();
  return nullptr;
}
