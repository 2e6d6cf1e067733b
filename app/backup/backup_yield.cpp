/*
 * Suspends the awaiting coroutine until a zero-length timer kept in its own frame has fired.
 */
#include "app/backup/backup_yield.h"

#include <QTimer>
#include <qcoro/qcorotimer.h>

QCoro::Task<> backupYield() {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(0);
  co_await timer;
}
