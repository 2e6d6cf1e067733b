#include "engine/editor/toolbar/floating_toolbar_widget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "engine/editor_state/editor_state.h"
#include "engine/infra/log.h"

FloatingToolbarWidget::FloatingToolbarWidget(Settings settings, QWidget *parent)
    : QFrame(parent), _settings(std::move(settings)) {
  setAttribute(Qt::WA_TranslucentBackground, true);
  setFocusPolicy(Qt::NoFocus);
  auto *outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSizeConstraint(QLayout::SetFixedSize);
  _row = new QWidget(this);
  _row->setObjectName(QString::fromLatin1(containerKey));
  _row->setLayoutDirection(_settings.textDirection);
  _layout = new QHBoxLayout(_row);
  _layout->setContentsMargins(4, 0, 4, 0);
  _layout->setSpacing(0);
  outer->addWidget(_row);
  if (_settings.editorState)
    connect(_settings.editorState, &EditorState::selectionChanged, this, [this] {
      // A bar taken out of its popup no longer follows the selection.
      if (!parentWidget()) return;
      _rebuild();
    });
  _rebuild();
}

QList<QWidget *> FloatingToolbarWidget::itemViews() const {
  QList<QWidget *> views;
  for (int i = 0; i < _layout->count(); ++i)
    if (QWidget *widget = _layout->itemAt(i)->widget()) views.append(widget);
  return views;
}

void FloatingToolbarWidget::_rebuild() {
  // The old views may be delivering the press that caused this rebuild: they go later.
  while (QLayoutItem *item = _layout->takeAt(0)) {
    if (QWidget *widget = item->widget()) {
      widget->hide();
      widget->setObjectName(QString());
      widget->deleteLater();
    }
    delete item;
  }
  _shownIds.clear();
  ToolbarItems items;
  if (_settings.editorState) {
    try {
      items = arrangeToolbarItems(_settings.items, *_settings.editorState);
    } catch (const std::exception &e) {
      qCWarning(lcUi) << "floating toolbar: items failed:" << e.what();
    }
  }
  if (items.isEmpty()) {
    _row->setFixedSize(0, 0);
  } else {
    _row->setMinimumSize(0, 0);
    _row->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    _row->setFixedHeight(_settings.toolbarHeight);
    for (qsizetype index = 0; index < items.size(); ++index) {
      const ToolbarItemPtr &item = items.at(index);
      QWidget *view = nullptr;
      try {
        view = item->builder(_row, *_settings.editorState, _settings.activeColor, _settings.iconColor,
                             plainToolbarTooltip());
      } catch (const std::exception &e) {
        qCWarning(lcUi) << "floating toolbar: item" << item->id << "failed:" << e.what();
      }
      if (!view) continue;
      if (item == placeholderItem()) view->setFixedHeight(_settings.toolbarHeight / 2);
      view->setObjectName(QStringLiteral("%1_%2_%3").arg(QString::fromLatin1(itemKeyPrefix), item->id).arg(index));
      view->setFocusPolicy(Qt::NoFocus);
      _layout->addWidget(view, 0, Qt::AlignCenter);
      _shownIds.append(item->id);
    }
  }
  _layout->activate();
  adjustSize();
  Q_EMIT rebuilt();
}

void FloatingToolbarWidget::paintEvent(QPaintEvent *) {
  if (_shownIds.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 4, 4);
  painter.fillPath(path, _settings.backgroundColor);
}
