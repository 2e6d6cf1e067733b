#pragma once
// A ZIP archive written front to back into a BackupSink: each entry is handed over whole and
// written at once (local header, data), the central directory at the end. File entries only, with
// permission bits 0644 and the time of writing; ZIP64 records where sizes, offsets or the number of
// entries need them.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class BackupSink;

class ZipStreamWriter {
 public:
  ZipStreamWriter(BackupSink &sink, QDateTime modified);
  // `deflate`: compressed with deflate, else stored.
  void addEntry(const QString &name, const QByteArray &data, bool deflate);
  // Writes the central directory and its end records.
  void finish();

 private:
  struct Entry {
    QByteArray name;
    quint32 crc = 0;
    quint64 compressedSize = 0;
    quint64 size = 0;
    quint64 offset = 0;
    quint16 method = 0;
  };
  void put(const QByteArray &bytes);

  BackupSink &_sink;
  quint16 _dosTime = 0;
  quint16 _dosDate = 0;
  quint64 _offset = 0;
  QList<Entry> _entries;
};
