/*
 * Gathers small writes into blocks of at least 1 MiB before they reach the file, and leaves the
 * remainder to finish, the one call that empties a partly filled buffer.
 */
#include "app/backup/backup_sink.h"

#include <stdexcept>

namespace detail_backup_sink {
constexpr qsizetype bufferBytes = 1 << 20;
}

void FileBackupSink::write(QByteArrayView bytes) {
  _buffer.append(bytes);
  if (_buffer.size() >= detail_backup_sink::bufferBytes) writeBuffer();
}

void FileBackupSink::writeBuffer() {
  if (_buffer.isEmpty()) return;
  // The flag is never reset, so one short write makes every later flush and finish throw.
  if (_file.write(_buffer) != _buffer.size()) _failed = true;
  _buffer.clear();
}

QCoro::Task<> FileBackupSink::flush() {
  if (_failed) throw std::runtime_error("Kan het bestand niet schrijven: " + _file.fileName().toStdString());
  co_return;
}

QCoro::Task<> FileBackupSink::finish() {
  writeBuffer();
  if (_failed || !_file.flush())
    throw std::runtime_error("Kan het bestand niet schrijven: " + _file.fileName().toStdString());
  co_return;
}
