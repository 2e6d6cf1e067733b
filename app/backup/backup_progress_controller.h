#pragma once
// Carries a backup's or restore's progress to its dialog and the user's cancel request back to the
// work. Once closed it takes no more changes.
#include <QObject>

#include "app/backup/backup_records.h"

class BackupProgressController : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  BackupPhase phase() const { return _phase; }
  qint64 count() const { return _count; }
  bool cancelled() const { return _cancelled; }
  bool closed() const { return _closed; }

  void report(BackupPhase phase, qint64 count);
  void setPhase(BackupPhase phase) { report(phase, 0); }
  void cancel();
  void close() { _closed = true; }

 Q_SIGNALS:
  void changed();

 private:
  BackupPhase _phase = BackupPhase::preparing;
  qint64 _count = 0;
  bool _cancelled = false;
  bool _closed = false;
};
