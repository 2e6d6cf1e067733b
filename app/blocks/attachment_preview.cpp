/*
 * Decides from a file's MIME type and size how it is presented, and turns its bytes into what a
 * preview or a download needs. The type is sorted into a kind first; the rule that admits a
 * preview and the one that adds the too-large note both start from that kind, so a new previewable
 * type has to pass through both. Text is decoded and cut in one call, PDF pages become opaque
 * pictures, and a download goes through a file in a temporary folder.
 */
#include "app/blocks/attachment_preview.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <qcoro/qcorotimer.h>
#include <cmath>
#include <stdexcept>

#include "app/convert/file_export_io.h"
#include "app/platform/file_hand_off.h"

bool attachmentIsPicture(const QString &mime) {
  return mime.startsWith(QLatin1String("image/")) && mime != QLatin1String("image/svg+xml");
}

// The tests run from a type's general prefix to the fallback. SVG gets the picture icon here,
// although `attachmentIsPicture` leaves it out.
QString attachmentIconFor(const QString &mime) {
  if (mime.startsWith(QLatin1String("image/"))) return QStringLiteral("image");
  if (mime == QLatin1String("application/pdf")) return QStringLiteral("picture_as_pdf");
  if (mime.startsWith(QLatin1String("text/")) || mime == QLatin1String("application/json") ||
      mime == QLatin1String("application/xml"))
    return QStringLiteral("description");
  if (mime.startsWith(QLatin1String("video/"))) return QStringLiteral("movie");
  if (mime.startsWith(QLatin1String("audio/"))) return QStringLiteral("music_note");
  return QStringLiteral("insert_drive_file");
}

QString attachmentHumanSize(qint64 bytes) {
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
  const double kilobytes = double(bytes) / 1024;
  // The unit is chosen before rounding. 1536 bytes are 1.5 kilobytes and give "2 KB"; 1310720
  // bytes are 1.25 megabytes, which becomes 12.5 tenths, rounds to 13 and gives "1.3 MB".
  if (kilobytes >= 1024) {
    // One decimal, halves away from zero.
    const double megabytes = std::round(kilobytes / 1024 * 10) / 10;
    return QString::number(megabytes, 'f', 1) + QStringLiteral(" MB");
  }
  return QString::number(std::round(kilobytes), 'f', 0) + QStringLiteral(" KB");
}

AttachmentPreviewKind attachmentPreviewKind(const QString &mime) {
  if (mime == QLatin1String("application/pdf")) return AttachmentPreviewKind::pdf;
  if (mime == QLatin1String("image/svg+xml")) return AttachmentPreviewKind::svg;
  if (mime.startsWith(QLatin1String("text/")) || mime == QLatin1String("application/json") ||
      mime == QLatin1String("application/xml"))
    return AttachmentPreviewKind::text;
  static const QStringList audio{QStringLiteral("audio/mpeg"), QStringLiteral("audio/wav"), QStringLiteral("audio/ogg"),
                                 QStringLiteral("audio/mp4"), QStringLiteral("audio/flac")};
  // Exact names rather than a prefix: "audio/aac" has the music icon but no preview kind.
  if (audio.contains(mime)) return AttachmentPreviewKind::audio;
  if (mime == QLatin1String("video/mp4") || mime == QLatin1String("video/webm")) return AttachmentPreviewKind::video;
  return AttachmentPreviewKind::none;
}

bool nativeInlineSupportsMime(const QString &mime) {
  return mime == QLatin1String("application/pdf") || mime == QLatin1String("image/svg+xml");
}

bool attachmentCanPreview(const QString &mime, qint64 sizeBytes, bool hasLoader, AttachmentPreviewMode mode,
                          double windowWidth) {
  const AttachmentPreviewKind kind = attachmentPreviewKind(mime);
  if (kind == AttachmentPreviewKind::none) return false;
  if (!hasLoader || sizeBytes > kAttachmentPreviewLimit) return false;
  // Audio and video have a kind, yet stop here because the platform does not draw them inline.
  // Text passes without that support.
  if (kind != AttachmentPreviewKind::text && !nativeInlineSupportsMime(mime)) return false;
  switch (mode) {
    case AttachmentPreviewMode::never: return false;
    case AttachmentPreviewMode::always: return true;
    case AttachmentPreviewMode::wideOnly: return windowWidth >= kAttachmentWideWindow;
  }
  // Reached by a mode value that no case names; it counts as no preview.
  return false;
}

bool attachmentTooLargeForPreview(const QString &mime, qint64 sizeBytes) {
  const AttachmentPreviewKind kind = attachmentPreviewKind(mime);
  // The same kind and drawing tests as in `attachmentCanPreview`, without the loader and the mode.
  // Keep the two in step, or a file refused for its size shows a card without the note.
  if (kind == AttachmentPreviewKind::none || sizeBytes <= kAttachmentPreviewLimit) return false;
  return kind == AttachmentPreviewKind::text || nativeInlineSupportsMime(mime);
}

QString attachmentPreviewText(const QByteArray &bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  // Counted after decoding, so the limit is in UTF-16 units and not in bytes. Exactly 20,000 units
  // stay whole; one more and the tail is replaced by the line with the ellipsis.
  if (text.size() > kAttachmentTextPreviewUnits) {
    text.truncate(kAttachmentTextPreviewUnits);
    text += QStringLiteral("\n…");
  }
  return text;
}

QList<QImage> renderPdfPagesNow(const QByteArray &bytes, int pageWidth, int maxPages) {
  QList<QImage> pages;
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  if (!buffer.open(QIODevice::ReadOnly)) return pages;
  // Declared after the buffer, so it is destroyed first: the document reads from the buffer while
  // it renders.
  QPdfDocument document;
  document.load(&buffer);
  // Damaged bytes or a missing password leave the document short of Ready, which gives the empty
  // list.
  if (document.status() != QPdfDocument::Status::Ready) return pages;
  const int count = std::min(document.pageCount(), maxPages);
  for (int page = 0; page < count; ++page) {
    const QSizeF points = document.pagePointSize(page);
    // Written as a negated test so that a NaN size is skipped too. Skipped pages make the list
    // shorter than `count`.
    if (!(points.width() > 0) || !(points.height() > 0)) continue;
    // Outside input: a page that claims an absurd shape is drawn no taller than four widths.
    const double height = std::min(double(pageWidth) * points.height() / points.width(), 4.0 * pageWidth);
    // At a width of 600, a page of 595 by 842 points becomes 849 high, while one of 10 by 1000 is
    // held at 2400. The lower bound of 1 keeps an extremely wide page from getting no height.
    const QImage image = document.render(page, QSize(pageWidth, std::max(1, int(height))));
    if (image.isNull()) continue;
    // The renderer leaves the paper transparent: a page is white, whatever the theme under it.
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    // The temporary painter ends with this statement, so nothing is painting on `paper` when it is
    // added to the list.
    QPainter(&paper).drawImage(0, 0, image);
    pages << paper;
  }
  return pages;
}

// The bytes come by value because the coroutine suspends before it uses them, when a caller's own
// array may be gone.
QCoro::Task<QList<QImage>> renderPdfPreviewPages(QByteArray bytes, int pageWidth, int maxPages) {
  // The PDF library of this toolkit keeps process-wide state that must stay on one thread, so the
  // pages are drawn on the user-interface thread, after the frame that asked for them.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  // A failure while drawing gives the same empty list as an unreadable PDF.
  try {
    co_return renderPdfPagesNow(bytes, pageWidth, maxPages);
  } catch (...) {
    co_return QList<QImage>();
  }
}

QCoro::Task<bool> downloadAttachmentBytes(FileHandOff &handOff, QByteArray bytes, QString fileName, QString mime) {
  // Lives in the coroutine's frame, so the folder and the file in it last until the hand-off has
  // answered and go when the coroutine ends. `handOff` is a reference and has to outlive that
  // wait.
  QTemporaryDir folder;
  if (!folder.isValid()) throw std::runtime_error("Kan de tijdelijke map niet maken");
  const QString path = folder.filePath(plainExportFileName(fileName));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size())
    throw std::runtime_error("Kan het bestand niet schrijven");
  // Closing flushes the buffered bytes before another program reads the file by its path.
  file.close();
  co_return co_await handOff.handOff(path, mime);
}
