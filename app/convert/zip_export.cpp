#include "app/convert/zip_export.h"

#include <zip.h>

#include <QDateTime>
#include <QHash>
#include <list>
#include <memory>
#include <stdexcept>

#include "app/convert/export_service.h"

namespace detail_zip_export {

// Writes entries into an in-memory archive; the entry data must outlive the archive's close,
// so the writer keeps it.
class ZipWriter {
 public:
  ZipWriter() {
    zip_error_t error;
    zip_error_init(&error);
    _source = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!_source) throw std::runtime_error("zip: cannot create the archive buffer");
    _archive = zip_open_from_source(_source, ZIP_TRUNCATE, &error);
    if (!_archive) {
      zip_source_free(_source);
      throw std::runtime_error("zip: cannot open the archive buffer");
    }
    zip_source_keep(_source);
    zip_error_fini(&error);
  }
  ~ZipWriter() {
    if (_archive) zip_discard(_archive);
    if (_source) zip_source_free(_source);
  }
  ZipWriter(const ZipWriter &) = delete;
  ZipWriter &operator=(const ZipWriter &) = delete;

  void add(const QString &path, QByteArray bytes, time_t modified) {
    _data.push_back(std::move(bytes));
    const QByteArray &data = _data.back();
    zip_source_t *entry = zip_source_buffer(_archive, data.constData(), zip_uint64_t(data.size()), 0);
    if (!entry) throw std::runtime_error("zip: cannot add an entry");
    const zip_int64_t index = zip_file_add(_archive, path.toUtf8().constData(), entry, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(entry);
      throw std::runtime_error("zip: cannot add " + path.toStdString());
    }
    zip_set_file_compression(_archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    zip_file_set_external_attributes(_archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(0100644) << 16);
    zip_file_set_mtime(_archive, zip_uint64_t(index), modified, 0);
    ++_entries;
  }

  QByteArray finish() {
    // The archive writer leaves nothing behind for an archive without entries; an empty ZIP is
    // just its end record.
    if (_entries == 0) return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    if (zip_close(_archive) < 0) throw std::runtime_error("zip: cannot write the archive");
    _archive = nullptr;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(_source, &stat) < 0 || zip_source_open(_source) < 0)
      throw std::runtime_error("zip: cannot read the archive back");
    QByteArray out(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(_source, out.data(), stat.size);
    zip_source_close(_source);
    if (read < 0 || zip_uint64_t(read) != stat.size) throw std::runtime_error("zip: cannot read the archive back");
    return out;
  }

 private:
  zip_source_t *_source = nullptr;
  zip_t *_archive = nullptr;
  std::list<QByteArray> _data;
  int _entries = 0;
};

// The longest name most file systems take for one file or folder, in bytes of UTF-8.
constexpr int maxSegmentBytes = 255;
// Room kept after a note's name for its extension (".html") and the number that makes it unique
// (" (2147483647)" at most).
constexpr int noteSuffixBytes = 5 + 13;

int utf8Bytes(char32_t codePoint) { return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4; }

// The longest start of the text that takes at most `maxBytes` in UTF-8, cut between characters
// (never inside a surrogate pair), then made safe again at its new end.
QString fitSegment(const QString &segment, int maxBytes) {
  int bytes = 0;
  qsizetype end = 0;
  while (end < segment.size()) {
    const bool pair = segment.at(end).isHighSurrogate() && end + 1 < segment.size() && segment.at(end + 1).isLowSurrogate();
    const char32_t codePoint = pair ? QChar::surrogateToUcs4(segment.at(end), segment.at(end + 1)) : segment.at(end).unicode();
    if (bytes + utf8Bytes(codePoint) > maxBytes) break;
    bytes += utf8Bytes(codePoint);
    end += pair ? 2 : 1;
  }
  if (end == segment.size()) return segment;
  QString out = segment.left(end).trimmed();
  if (out.isEmpty()) return QStringLiteral("naamloos");
  // "." and ".." would climb out of their folder when the archive is unpacked.
  if (out.count(QLatin1Char('.')) == out.size()) out.fill(QLatin1Char('_'));
  return out;
}

}  // namespace detail_zip_export

QString sanitizeSegment(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7f) continue;
    switch (u) {
      case '\\':
      case '/':
      case ':':
      case '*':
      case '?':
      case '"':
      case '<':
      case '>':
      case '|':
        out += QLatin1Char('_');
        break;
      default:
        out += c;
    }
  }
  out = out.trimmed();
  if (out.isEmpty()) return QStringLiteral("naamloos");
  // "." and ".." would climb out of their folder when the archive is unpacked.
  if (out.count(QLatin1Char('.')) == out.size()) out.fill(QLatin1Char('_'));
  return detail_zip_export::fitSegment(out, detail_zip_export::maxSegmentBytes);
}

QString sanitizeArchivePath(const QString &path) {
  QStringList segments;
  for (const QString &segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    if (!segment.trimmed().isEmpty()) segments << sanitizeSegment(segment);
  return segments.isEmpty() ? QStringLiteral("naamloos") : segments.join(QLatin1Char('/'));
}

QByteArray zipFiles(const QList<QPair<QString, QByteArray>> &files) {
  detail_zip_export::ZipWriter zip;
  const time_t now = QDateTime::currentSecsSinceEpoch();
  for (const auto &[name, bytes] : files) zip.add(name, bytes, now);
  return zip.finish();
}

QCoro::Task<QByteArray> buildFolderZip(QList<ExportNote> notes, ExportService *exporter, QSet<QString> parts,
                                       std::function<void(int done, int total)> onProgress) {
  const bool md = parts.contains(QStringLiteral("md"));
  const bool html = parts.contains(QStringLiteral("html"));
  const bool attachments = parts.contains(QStringLiteral("attachments"));
  const time_t now = time_t(QDateTime::currentSecsSinceEpoch());
  detail_zip_export::ZipWriter zip;
  ExportAssets assets;
  QHash<QString, int> pathCounts;
  // Paths already given out, compared without letter case, so that a title like "A (2)" and a
  // generated "A (2)" never share an entry.
  QSet<QString> taken;
  const int total = int(notes.size());
  int done = 0;
  for (const ExportNote &note : std::as_const(notes)) {
    QStringList segments;
    for (const QString &name : note.folderPath) {
      const QString segment = sanitizeSegment(name);
      if (!segment.isEmpty()) segments << segment;
    }
    QString prefix;
    for (qsizetype i = 0; i < segments.size(); ++i) prefix += QStringLiteral("../");
    prefix += QStringLiteral("attachments");
    // The note's name leaves room for its extension and number within what a file system takes.
    const QString name = detail_zip_export::fitSegment(
        sanitizeSegment(note.title), detail_zip_export::maxSegmentBytes - detail_zip_export::noteSuffixBytes);
    const QString base = (segments + QStringList{name}).join(QLatin1Char('/'));
    int n = pathCounts.value(base);
    QString path = n >= 1 ? base + QStringLiteral(" (") + QString::number(n + 1) + QLatin1Char(')') : base;
    while (taken.contains(path.toLower())) {
      ++n;
      path = base + QStringLiteral(" (") + QString::number(n + 1) + QLatin1Char(')');
    }
    pathCounts[base] = pathCounts.value(base) + 1;
    taken.insert(path.toLower());
    if (md) zip.add(path + QStringLiteral(".md"), (co_await exporter->toMarkdownWithAssets(note.content, &assets, prefix)).toUtf8(), now);
    if (html)
      zip.add(path + QStringLiteral(".html"),
              (co_await exporter->toHtmlWithAssets(note.content, &assets, prefix, note.title)).toUtf8(), now);
    if (attachments && !md && !html) co_await exporter->toMarkdownWithAssets(note.content, &assets, prefix);
    ++done;
    if (onProgress) onProgress(done, total);
  }
  if (attachments) {
    for (const QString &key : assets.paths()) zip.add(key, assets.bytes(key), now);
  }
  co_return zip.finish();
}
