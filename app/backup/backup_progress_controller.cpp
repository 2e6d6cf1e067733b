/*
 * Stores reported progress and a one-time cancel request, notifies listeners, and ignores both
 * once closed.
 */
#include "app/backup/backup_progress_controller.h"

void BackupProgressController::report(BackupPhase phase, qint64 count) {
  if (_closed) return;
  _phase = phase;
  _count = count;
  Q_EMIT changed();
}

void BackupProgressController::cancel() {
  if (_cancelled || _closed) return;
  _cancelled = true;
  Q_EMIT changed();
}
