#pragma once
// Where an archive's bytes go while it is written: a growing memory buffer, a file, or the sealing
// of an encrypted container. `write` only buffers; `flush` hands on what is complete (and may do
// slow work off the interface thread); `finish` hands on the rest.
#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <qcoro/qcorotask.h>

class BackupSink {
 public:
  virtual ~BackupSink() = default;
  virtual void write(QByteArrayView bytes) = 0;
  virtual QCoro::Task<> flush() { co_return; }
  virtual QCoro::Task<> finish() { co_return; }
};

class MemoryBackupSink final : public BackupSink {
 public:
  void write(QByteArrayView bytes) override { _bytes.append(bytes); }
  QByteArray &bytes() { return _bytes; }

 private:
  QByteArray _bytes;
};

// Appends to an open file; a failed write is thrown at the next flush or finish.
class FileBackupSink final : public BackupSink {
 public:
  explicit FileBackupSink(QFile &file) : _file(file) {}
  void write(QByteArrayView bytes) override;
  QCoro::Task<> flush() override;
  QCoro::Task<> finish() override;

 private:
  void writeBuffer();
  QFile &_file;
  QByteArray _buffer;
  bool _failed = false;
};
