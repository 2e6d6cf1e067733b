#pragma once
// A ZIP archive written front to back into a BackupSink: each entry's local header, then its data,
// the central directory at the end. File entries only, with permission bits 0644 and the time of
// writing; ZIP64 records where sizes, offsets or the number of entries need them.
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

class BackupSink;
struct z_stream_s;

// An entry's bytes deflated as they come; only the compressed form is kept, so an entry that is
// gathered piece by piece (the manifest) never stands whole in memory.
class ZipDeflater {
 public:
  ZipDeflater();
  ~ZipDeflater();
  ZipDeflater(const ZipDeflater &) = delete;
  ZipDeflater &operator=(const ZipDeflater &) = delete;
  void append(QByteArrayView bytes);
  // Ends the stream; append no more after it.
  void finish();
  const QByteArray &packed() const { return _packed; }
  quint32 crc() const { return _crc; }
  quint64 size() const { return _size; }

 private:
  void run(int flush);
  std::unique_ptr<z_stream_s> _stream;
  QByteArray _packed;
  quint32 _crc = 0;
  quint64 _size = 0;
};

class ZipStreamWriter {
 public:
  ZipStreamWriter(BackupSink &sink, QDateTime modified);
  // `deflate`: compressed with deflate, else stored. The data goes to the sink a piece at a time,
  // each flushed before the next, so the sink never holds more than a piece of it.
  QCoro::Task<> addEntry(QString name, QByteArray data, bool deflate);
  // An entry whose bytes were deflated beforehand.
  QCoro::Task<> addDeflated(QString name, const ZipDeflater &deflated);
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
  QCoro::Task<> write(Entry entry, QByteArray data);
  void put(QByteArrayView bytes);

  BackupSink &_sink;
  quint16 _dosTime = 0;
  quint16 _dosDate = 0;
  quint64 _offset = 0;
  QList<Entry> _entries;
};
