/*
 * Builds a bar of item buttons from the editor state and keeps it in step with the selection.
 * Construction and each followed selection change run _rebuild(), which replaces the views and
 * then calls _flowIntoRows() to lay them out and size the bar; setAvailableWidth() repeats only
 * the layout step. _views and _shownIds are parallel lists, so an index has to mean the same entry
 * in both.
 */
#include "engine/editor/toolbar/floating_toolbar_widget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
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
  _rows = new QVBoxLayout(_row);
  _rows->setContentsMargins(0, 0, 0, 0);
  _rows->setSpacing(0);
  outer->addWidget(_row);
  if (_settings.editorState)
    connect(_settings.editorState, &EditorState::selectionChanged, this, [this] {
      // A bar taken out of its popup no longer follows the selection.
      if (!parentWidget()) return;
      _rebuild();
    });
  _rebuild();
}

// The views are kept and rebuilt() is not emitted here, so a caller that positions the bar has to
// read its size again after this call.
void FloatingToolbarWidget::setAvailableWidth(int width) {
  if (width == _availableWidth) return;
  _availableWidth = width;
  _flowIntoRows();
}

// Fills rows left to right; a row that would grow past the available width ends before the item,
// and a separator that would end or open a row is left out there.
void FloatingToolbarWidget::_flowIntoRows() {
  while (QLayoutItem *item = _rows->takeAt(0)) {
    // takeAt() hands the layout items to this loop to delete; the button widgets themselves belong
    // to _row and survive to be placed again.
    if (QLayout *row = item->layout()) {
      while (QLayoutItem *child = row->takeAt(0)) delete child;
    }
    delete item;
  }
  constexpr int rowMargin = 4;
  const int limit = _availableWidth > 0 ? _availableWidth - 2 * rowMargin : QWIDGETSIZE_MAX;
  QHBoxLayout *row = nullptr;
  int used = 0;
  auto openRow = [&] {
    row = new QHBoxLayout;
    row->setContentsMargins(rowMargin, 0, rowMargin, 0);
    row->setSpacing(0);
    row->setAlignment(Qt::AlignLeading);
    _rows->addLayout(row);
    used = 0;
  };
  for (qsizetype i = 0; i < _views.size(); ++i) {
    QWidget *view = _views.at(i);
    const bool separator = _shownIds.at(i) == placeholderItem()->id;
    const int width = view->sizeHint().width();
    // An available width of 100 leaves a limit of 92 after the margins: three buttons 30 wide use
    // 90, and a fourth would reach 120, so it opens a new row. An item wider than the limit still
    // gets a row of its own.
    if (!row || (used > 0 && used + width > limit)) {
      if (separator) {
        view->hide();
        continue;
      }
      openRow();
    }
    const bool lastInRow = separator && (i + 1 == _views.size() || used + width +
                                          _views.at(i + 1)->sizeHint().width() > limit);
    if (lastInRow) {
      view->hide();
      continue;
    }
    view->show();
    if (row) row->addWidget(view, 0, Qt::AlignCenter);
    used += width;
  }
  const int rowCount = std::max<int>(1, int(_rows->count()));
  // Two rows at the default height of 32 give 64. With no views, the zero size set by _rebuild()
  // has to stay.
  if (!_views.isEmpty()) _row->setFixedHeight(_settings.toolbarHeight * rowCount);
  _rows->activate();
  _row->adjustSize();
  adjustSize();
}

void FloatingToolbarWidget::_rebuild() {
  // The old views may be delivering the press that caused this rebuild: they go later.
  for (QWidget *widget : std::as_const(_views)) {
    widget->hide();
    // The old view lives until the event loop deletes it, so its name is cleared to keep a lookup
    // by object name from finding it instead of its replacement.
    widget->setObjectName(QString());
    widget->deleteLater();
  }
  _views.clear();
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
    // Lifts the zero size an earlier empty rebuild may have fixed; otherwise the row would stay 0
    // wide.
    _row->setMinimumSize(0, 0);
    _row->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    _row->setFixedHeight(_settings.toolbarHeight);
    for (qsizetype index = 0; index < items.size(); ++index) {
      const ToolbarItemPtr &item = items.at(index);
      QWidget *view = nullptr;
      try {
        // The bar supplies no tooltip builder: its buttons carry no tooltips.
        view = item->builder(_row, *_settings.editorState, _settings.activeColor, _settings.iconColor, {});
      } catch (const std::exception &e) {
        qCWarning(lcUi) << "floating toolbar: item" << item->id << "failed:" << e.what();
      }
      // A builder that threw or returned null loses only its own entry. The index still counts it,
      // so the numbers in the object names can have gaps.
      if (!view) continue;
      if (item == placeholderItem()) view->setFixedHeight(_settings.toolbarHeight / 2);
      view->setObjectName(QStringLiteral("%1_%2_%3").arg(QString::fromLatin1(itemKeyPrefix), item->id).arg(index));
      view->setFocusPolicy(Qt::NoFocus);
      _views.append(view);
      _shownIds.append(item->id);
    }
  }
  _flowIntoRows();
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
