/*
 * Runs a four-row dialog and inserts the format picked in it. Keys and mouse share one highlight
 * index, which is both the row number and the position in DateTimeInsert::values(), so the two
 * orders must stay the same. choose stores the format before closing; a dialog closed any other
 * way leaves it unset, which the coroutine takes as nothing to insert.
 */
#include "app/editing/date_time_insert.h"

#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "app/data/date_time_format.h"
#include "app/widgets/editor_dialog_scope.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor_state/editor_state.h"

DateTimeDialog::DateTimeDialog(QString languageCode, std::function<QDateTime()> now, QWidget *parent)
    : QDialog(parent), _language(std::move(languageCode)), _now(std::move(now)) {
  setWindowTitle(viewTexts(parent).slashDate());
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 8, 0, 12);
  layout->setSpacing(0);
  for (int i = 0; i < 4; ++i) {
    auto *row = new QLabel(this);
    row->setContentsMargins(24, 10, 24, 10);
    row->setAutoFillBackground(true);
    row->setMouseTracking(true);
    row->setCursor(Qt::PointingHandCursor);
    row->installEventFilter(this);
    layout->addWidget(row);
    _rows << row;
  }
  setFocusPolicy(Qt::StrongFocus);
  setHighlight(0);
}

void DateTimeDialog::refresh() {
  // The clock is read once so that the four previews show the same moment.
  const QDateTime now = _now ? _now() : QDateTime::currentDateTime();
  const auto kinds = DateTimeInsert::values();
  for (int i = 0; i < 4; ++i) _rows.at(i)->setText(formatDateTimeInsert(kinds.at(size_t(i)), now, _language));
}

void DateTimeDialog::setHighlight(int index) {
  _highlight = index;
  refresh();
  for (int i = 0; i < _rows.size(); ++i) {
    QPalette colors = _rows.at(i)->palette();
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlphaF(i == index ? 0.12 : 0.0);
    colors.setColor(QPalette::Window, i == index ? fill : palette().color(QPalette::Window));
    _rows.at(i)->setPalette(colors);
  }
}

void DateTimeDialog::choose(int index) {
  _chosen = DateTimeInsert::values().at(size_t(index));
  accept();
}

void DateTimeDialog::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Tab:
      setHighlight((_highlight + 1) % 4);
      return;
    case Qt::Key_Up:
      // Adding 3 is one step back modulo 4 without going negative: row 0 goes to row 3.
      setHighlight((_highlight + 3) % 4);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      choose(_highlight);
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

bool DateTimeDialog::eventFilter(QObject *watched, QEvent *event) {
  // The cast pointer is only compared, so an object that is no row gives -1 and falls through to
  // QDialog.
  const int index = int(_rows.indexOf(static_cast<QLabel *>(watched)));
  if (index >= 0 && event->type() == QEvent::Enter) setHighlight(index);
  if (index >= 0 && event->type() == QEvent::MouseButtonRelease) {
    choose(index);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

QCoro::Task<> pickAndInsertDateTime(EditorState &state, QWidget *context, std::function<QDateTime()> now) {
  if (!now) now = [] { return QDateTime::currentDateTime(); };
  const QString language = languageCodeOf(viewTexts(context).localeName());
  QPointer<EditorState> guard(&state);
  // Keeps the caret and remembers the selection for the whole wait, and gives the focus back on
  // each way out.
  EditorDialogScope scope(state, context);
  QPointer<DateTimeDialog> dialog = new DateTimeDialog(language, now, context);
  dialog->open();
  co_await qCoro(dialog.data(), &QDialog::finished);
  // The dialog is a child of context and may be deleted with it during the wait.
  if (!dialog) co_return;
  const std::optional<DateTimeInsert> chosen = dialog->chosen();
  dialog->deleteLater();
  // The editor can go away while the dialog is open, so state is not touched before this test.
  if (!guard || guard->isDisposed()) co_return;
  if (!chosen || !scope.restoreSelection()) co_return;
  TextTransforms::insertTextAtCurrentSelection(state, formatDateTimeInsert(*chosen, now(), language));
}
