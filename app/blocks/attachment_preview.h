#pragma once
// What an attachment block shows for a file, without views: the picture test, the icon, the size
// text, the preview kinds and the rule that admits an inline preview, the text preview's cut, the
// first pages of a PDF as pictures, and the private file a download writes.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "app/settings/attachment_preview_mode.h"

class FileHandOff;

inline constexpr qint64 kAttachmentPreviewLimit = 26214400;  // 25 MiB, inclusive
inline constexpr int kAttachmentTextPreviewUnits = 20000;    // UTF-16 code units
inline constexpr int kAttachmentPdfPreviewPages = 5;
inline constexpr double kAttachmentWideWindow = 720;

enum class AttachmentPreviewKind { pdf, svg, text, audio, video, none };

// "image/…" except SVG, which is previewed like a document.
bool attachmentIsPicture(const QString &mime);
// The icon font's name of the file card's icon.
QString attachmentIconFor(const QString &mime);
// "1023 B", "2 KB", "1.0 MB"; no larger unit.
QString attachmentHumanSize(qint64 bytes);
AttachmentPreviewKind attachmentPreviewKind(const QString &mime);
// The types this platform draws inline: PDF and SVG.
bool nativeInlineSupportsMime(const QString &mime);

// Whether a non-picture attachment shows its inline preview instead of its file card.
bool attachmentCanPreview(const QString &mime, qint64 sizeBytes, bool hasLoader, AttachmentPreviewMode mode,
                          double windowWidth);
// Whether the file card adds the too-large note (independent of the setting).
bool attachmentTooLargeForPreview(const QString &mime, qint64 sizeBytes);

// The text preview: the bytes as UTF-8 (malformed sequences replaced), cut after 20,000 code
// units with a line holding "…".
QString attachmentPreviewText(const QByteArray &bytes);

// Renders the first pages (at most `maxPages`) of a PDF at `pageWidth` device pixels; an empty
// list when the bytes are not a readable PDF. The asynchronous form draws after the current frame.
QCoro::Task<QList<QImage>> renderPdfPreviewPages(QByteArray bytes, int pageWidth, int maxPages = kAttachmentPdfPreviewPages);
QList<QImage> renderPdfPagesNow(const QByteArray &bytes, int pageWidth, int maxPages = kAttachmentPdfPreviewPages);

// Hands the bytes to the user as a file: written under the plain base name of `fileName` into a
// new private temporary folder (created exclusively), offered, then removed. Failures throw.
QCoro::Task<bool> downloadAttachmentBytes(FileHandOff &handOff, QByteArray bytes, QString fileName, QString mime);
