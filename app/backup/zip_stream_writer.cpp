/*
 * Compresses data with zlib and lays out a ZIP archive strictly forwards, without going back to
 * patch a header. Because sizes and CRC stand in front of the data, an entry is complete in
 * memory, deflated or raw, before write() emits it. Output passes through put(), whose running
 * offset the central directory later relies on. Entries must be awaited one after another, with
 * finish() last, since they share that offset and the entry list.
 */
#include "app/backup/zip_stream_writer.h"

#include <QtEndian>
#include <stdexcept>
#include <zlib.h>

#include "app/backup/backup_sink.h"

namespace detail_zip_stream_writer {

constexpr quint32 max32 = 0xFFFFFFFFu;
constexpr quint16 utf8Names = 0x0800;
constexpr quint32 regularFile0644 = 0100644u;

void le16(QByteArray &out, quint16 v) {
  char b[2];
  qToLittleEndian(v, b);
  out.append(b, 2);
}
void le32(QByteArray &out, quint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  out.append(b, 4);
}
void le64(QByteArray &out, quint64 v) {
  char b[8];
  qToLittleEndian(v, b);
  out.append(b, 8);
}

constexpr qsizetype pieceBytes = 1 << 20;

// zlib takes the length as a uInt, so longer data goes through in 1 GiB slices: 2.5 GiB takes
// three calls. Passing an earlier result as `start` continues that checksum.
quint32 crcOf(quint32 start, QByteArrayView data) {
  uLong crc = start;
  const char *p = data.data();
  qsizetype left = data.size();
  while (left > 0) {
    const uInt piece = uInt(std::min<qsizetype>(left, 1 << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef *>(p), piece);
    p += piece;
    left -= piece;
  }
  return quint32(crc);
}

}  // namespace detail_zip_stream_writer

using namespace detail_zip_stream_writer;

// Negative window bits give raw deflate without zlib's own header and trailer, which is the form
// ZIP method 8 stores.
ZipDeflater::ZipDeflater() : _stream(std::make_unique<z_stream>()), _crc(quint32(crc32(0L, Z_NULL, 0))) {
  if (deflateInit2(_stream.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflate kan niet starten");
}

ZipDeflater::~ZipDeflater() { deflateEnd(_stream.get()); }

// CRC and size count the bytes before compression. run() returns only once the slice is consumed,
// so `bytes` need not outlive the call.
void ZipDeflater::append(QByteArrayView bytes) {
  _crc = crcOf(_crc, bytes);
  _size += quint64(bytes.size());
  while (!bytes.isEmpty()) {
    const qsizetype piece = std::min<qsizetype>(bytes.size(), 1 << 30);
    _stream->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    _stream->avail_in = uInt(piece);
    run(Z_NO_FLUSH);
    bytes = bytes.sliced(piece);
  }
}

void ZipDeflater::finish() {
  _stream->next_in = nullptr;
  _stream->avail_in = 0;
  run(Z_FINISH);
}

void ZipDeflater::run(int flush) {
  for (;;) {
    // The compressed form grows in steps of a quarter of what it holds, at least 64 KiB.
    const qsizetype room = std::max<qsizetype>(64 * 1024, _packed.size() / 4);
    const qsizetype used = _packed.size();
    _packed.resize(used + room);
    // Taken after the resize, which may move the buffer.
    _stream->next_out = reinterpret_cast<Bytef *>(_packed.data() + used);
    _stream->avail_out = uInt(room);
    const int result = deflate(_stream.get(), flush);
    _packed.resize(used + room - qsizetype(_stream->avail_out));
    if (result == Z_STREAM_END) return;
    if (result != Z_OK && result != Z_BUF_ERROR) throw std::runtime_error("deflate mislukt");
    // Leftover room means zlib has no more output ready; a full buffer calls for another pass.
    // That pass may report Z_BUF_ERROR, which only says no progress was possible.
    if (flush != Z_FINISH && _stream->avail_in == 0 && _stream->avail_out != 0) return;
  }
}

ZipStreamWriter::ZipStreamWriter(BackupSink &sink, QDateTime modified) : _sink(sink) {
  const QDateTime local = modified.toLocalTime();
  const QDate d = local.date();
  const QTime t = local.time();
  // Seconds are halved to fit five bits: 13:45:31 gives 26624 + 1440 + 15 = 28079, read back as
  // 13:45:30.
  _dosTime = quint16((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
  _dosDate = quint16(((std::max(d.year(), 1980) - 1980) << 9) | (d.month() << 5) | d.day());
}

void ZipStreamWriter::put(QByteArrayView bytes) {
  _sink.write(bytes);
  _offset += quint64(bytes.size());
}

QCoro::Task<> ZipStreamWriter::addEntry(QString name, QByteArray data, bool deflate) {
  if (deflate) {
    ZipDeflater deflater;
    deflater.append(data);
    deflater.finish();
    // addDeflated() is no coroutine: it hands write() its own QByteArray before returning, so the
    // local deflater may go while the task is still running. With a co_await in there, the
    // reference would dangle.
    return addDeflated(std::move(name), deflater);
  }
  Entry entry;
  entry.name = name.toUtf8();
  entry.size = quint64(data.size());
  entry.crc = crcOf(quint32(crc32(0L, Z_NULL, 0)), data);
  entry.compressedSize = entry.size;
  return write(std::move(entry), std::move(data));
}

QCoro::Task<> ZipStreamWriter::addDeflated(QString name, const ZipDeflater &deflated) {
  Entry entry;
  entry.name = name.toUtf8();
  entry.size = deflated.size();
  entry.crc = deflated.crc();
  entry.method = 8;
  entry.compressedSize = quint64(deflated.packed().size());
  return write(std::move(entry), deflated.packed());
}

QCoro::Task<> ZipStreamWriter::write(Entry entry, QByteArray data) {
  entry.offset = _offset;
  // 0xFFFFFFFF itself is the ZIP64 marker, hence >=. One large size moves both into the extra
  // field: 5 GiB packed to 1 GiB marks both. Its 20 bytes are tag, length and two 64-bit sizes.
  const bool large = entry.size >= max32 || entry.compressedSize >= max32;
  QByteArray header;
  le32(header, 0x04034b50);
  le16(header, large ? 45 : 20);
  le16(header, utf8Names);
  le16(header, entry.method);
  le16(header, _dosTime);
  le16(header, _dosDate);
  le32(header, entry.crc);
  le32(header, large ? max32 : quint32(entry.compressedSize));
  le32(header, large ? max32 : quint32(entry.size));
  le16(header, quint16(entry.name.size()));
  le16(header, large ? 20 : 0);
  header.append(entry.name);
  if (large) {
    le16(header, 0x0001);
    le16(header, 16);
    le64(header, entry.size);
    le64(header, entry.compressedSize);
  }
  _entries.append(entry);
  put(header);
  // 2.5 MiB goes out as 1, 1 and 0.5 MiB. Empty data skips the loop, leaving the header unflushed
  // here.
  for (qsizetype at = 0; at < data.size(); at += pieceBytes) {
    put(QByteArrayView(data).sliced(at, std::min(pieceBytes, data.size() - at)));
    co_await _sink.flush();
  }
}

void ZipStreamWriter::finish() {
  const quint64 directoryStart = _offset;
  for (const Entry &entry : _entries) {
    QByteArray extra;
    // Unlike in the local header, only the values that overflow are listed, in this fixed order;
    // readers match them to the marked fields by position.
    if (entry.size >= max32) le64(extra, entry.size);
    if (entry.compressedSize >= max32) le64(extra, entry.compressedSize);
    if (entry.offset >= max32) le64(extra, entry.offset);
    QByteArray record;
    le32(record, 0x02014b50);
    le16(record, quint16((3 << 8) | (extra.isEmpty() ? 20 : 45)));  // made on Unix
    le16(record, extra.isEmpty() ? 20 : 45);
    le16(record, utf8Names);
    le16(record, entry.method);
    le16(record, _dosTime);
    le16(record, _dosDate);
    le32(record, entry.crc);
    le32(record, entry.compressedSize >= max32 ? max32 : quint32(entry.compressedSize));
    le32(record, entry.size >= max32 ? max32 : quint32(entry.size));
    le16(record, quint16(entry.name.size()));
    le16(record, quint16(extra.isEmpty() ? 0 : extra.size() + 4));
    le16(record, 0);  // comment
    le16(record, 0);  // disk
    le16(record, 0);  // internal attributes
    le32(record, regularFile0644 << 16);
    le32(record, entry.offset >= max32 ? max32 : quint32(entry.offset));
    record.append(entry.name);
    if (!extra.isEmpty()) {
      le16(record, 0x0001);
      le16(record, quint16(extra.size()));
      record.append(extra);
    }
    put(record);
  }
  const quint64 directorySize = _offset - directoryStart;
  const quint64 count = quint64(_entries.size());
  const bool zip64 = count >= 0xFFFF || directorySize >= max32 || directoryStart >= max32;
  QByteArray end;
  if (zip64) {
    const quint64 recordStart = _offset;
    le32(end, 0x06064b50);
    // Length of the rest of this record, without the signature and this field: 4 + 8 + 32 bytes.
    le64(end, 44);
    le16(end, (3 << 8) | 45);
    le16(end, 45);
    le32(end, 0);
    le32(end, 0);
    le64(end, count);
    le64(end, count);
    le64(end, directorySize);
    le64(end, directoryStart);
    le32(end, 0x07064b50);
    le32(end, 0);
    le64(end, recordStart);
    le32(end, 1);
  }
  le32(end, 0x06054b50);
  le16(end, 0);
  le16(end, 0);
  // 70000 small entries mark all four fields, even sizes that would fit; readers then follow the
  // locator to the ZIP64 record.
  le16(end, zip64 ? 0xFFFF : quint16(count));
  le16(end, zip64 ? 0xFFFF : quint16(count));
  le32(end, zip64 ? max32 : quint32(directorySize));
  le32(end, zip64 ? max32 : quint32(directoryStart));
  le16(end, 0);
  put(end);
}
