#pragma once
// The "Date or time" insertion: a small dialog that previews the four formats with the current
// moment in the application's language and inserts the chosen one at the caret, formatted with
// the clock read when the dialog closes.
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/date_time_insert.h"

class EditorState;
class QDateTime;
class QLabel;

class DateTimeDialog final : public QDialog {
 public:
  // `now` reads the local clock (tests fix it).
  DateTimeDialog(QString languageCode, std::function<QDateTime()> now, QWidget *parent = nullptr);
  int highlighted() const { return _highlight; }
  std::optional<DateTimeInsert> chosen() const { return _chosen; }
  // Refreshes the previews from the clock.
  void refresh();

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void choose(int index);
  void setHighlight(int index);

  QString _language;
  std::function<QDateTime()> _now;
  QList<QLabel *> _rows;
  int _highlight = 0;
  std::optional<DateTimeInsert> _chosen;
};

// Shows the dialog over `context` and inserts the chosen format at the caret, with the time `now`
// (none: the system clock) gives when the dialog closes.
QCoro::Task<> pickAndInsertDateTime(EditorState &state, QWidget *context, std::function<QDateTime()> now = {});
