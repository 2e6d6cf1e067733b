/*
 * Keeps the state behind the orphan attachments page and carries out its file actions through the
 * functions in _deps. load() takes _items and _error from loading to a list or an error text, the
 * file actions set _busy around their work, and changed is emitted at these steps so that a view
 * can redraw. The actions do not test _busy themselves: a caller looks at busy() before it starts
 * one. After an await a QPointer tells whether the object still exists.
 */
#include "app/account/orphan_attachments.h"

#include <QPair>
#include <QPointer>
#include <QSet>

#include "app/data/account_repository.h"
#include "app/data/format_bytes.h"
#include "app/convert/zip_export.h"
#include "app/data/humanize_error.h"
#include "app/l10n/app_localizations.h"

OrphanAttachments::OrphanAttachments(OrphanAttachmentsDeps deps, QObject *parent) : QObject(parent), _deps(std::move(deps)) {}

int64_t OrphanAttachments::totalBytes() const {
  int64_t total = 0;
  if (_items)
    for (const OrphanAttachment &item : *_items) total += item.sizeBytes;
  return total;
}

int OrphanAttachments::duplicateCount() const {
  int count = 0;
  if (_items)
    for (const OrphanAttachment &item : *_items) count += item.isDuplicate ? 1 : 0;
  return count;
}

// Loading and an empty list give the same text, so a view must tell them apart through items().
QString OrphanAttachments::summary() const {
  const AppLocalizations &t = _deps.texts();
  if (!_items || _items->isEmpty()) return t.orphanNone();
  QString text = t.orphanSummary(_items->size(), formatBytes(totalBytes()));
  if (duplicateCount() >= 1) text += QStringLiteral(" · ") + t.orphanCopiesCount(duplicateCount());
  return text;
}

void OrphanAttachments::setBusy(bool busy) {
  _busy = busy;
  Q_EMIT changed();
}

void OrphanAttachments::snack(const QString &text) const {
  if (_deps.snack) _deps.snack(text);
}

// Both fields are cleared first, so during the read neither has a value, and afterwards at most
// one of them does.
QCoro::Task<> OrphanAttachments::load() {
  QPointer<OrphanAttachments> self(this);
  _error.reset();
  _items.reset();
  Q_EMIT changed();
  try {
    QList<OrphanAttachment> items = co_await _deps.repo->fetchOrphanAttachments();
    if (!self) co_return;
    _items = std::move(items);
  } catch (const std::exception &failure) {
    if (!self) co_return;
    _error = humanizeError(failure);
  }
  Q_EMIT changed();
}

QCoro::Task<> OrphanAttachments::downloadOne(OrphanAttachment item) {
  QPointer<OrphanAttachments> self(this);
  setBusy(true);
  try {
    QStringList paths;
    paths << item.name;
    const QHash<QString, QByteArray> files = co_await _deps.repo->fetchOrphanBytes(paths);
    if (!self) co_return;
    // The reply may lack the file that was asked for; that is reported as a failed download and
    // nothing is handed on.
    if (!files.contains(item.name)) {
      snack(_deps.texts().orphanDownloadFailed());
    } else {
      co_await _deps.downloadBytes(files.value(item.name), item.fileLabel(), QStringLiteral("application/octet-stream"));
    }
  } catch (const std::exception &failure) {
    if (self) snack(humanizeError(failure));
  }
  if (self) setBusy(false);
}

QCoro::Task<> OrphanAttachments::downloadAll() {
  if (!_items || _items->isEmpty()) co_return;
  QPointer<OrphanAttachments> self(this);
  // A copy, as a load() during the awaits would replace the list being walked.
  const QList<OrphanAttachment> items = *_items;
  setBusy(true);
  try {
    QList<QPair<QString, QByteArray>> entries;
    QSet<QString> taken;
    // With batches of 10, 23 files are asked for as 10, 10 and 3.
    for (qsizetype start = 0; start < items.size(); start += batchSize) {
      QStringList paths;
      for (qsizetype i = start; i < items.size() && i < start + batchSize; ++i) paths << items[i].name;
      const QHash<QString, QByteArray> files = co_await _deps.repo->fetchOrphanBytes(paths);
      if (!self) co_return;
      for (const QString &path : paths) {
        if (!files.contains(path)) continue;
        // The names come from the server: each becomes a safe entry name, once.
        const QString base = sanitizeArchivePath(path);
        QString entry = base;
        // Names are compared in lower case, since an archive may be unpacked where case does not
        // count: with a.txt taken, A.txt becomes A.txt (2).
        for (int n = 2; taken.contains(entry.toLower()); ++n) entry = base + QStringLiteral(" (%1)").arg(n);
        taken.insert(entry.toLower());
        entries.append({entry, files.value(path)});
      }
    }
    if (entries.size() < items.size()) {
      // A partial archive next to "Delete all" would pass for a complete copy.
      snack(_deps.texts().orphanPartialDownload(entries.size(), items.size()));
    } else {
      co_await _deps.downloadBytes(zipFiles(entries), QString::fromLatin1(archiveName), QStringLiteral("application/zip"));
    }
  } catch (const std::exception &failure) {
    if (self) snack(humanizeError(failure));
  }
  if (self) setBusy(false);
}

QCoro::Task<> OrphanAttachments::deleteAll() {
  if (!_items || _items->isEmpty()) co_return;
  QPointer<OrphanAttachments> self(this);
  const AppLocalizations &t = _deps.texts();
  const QList<OrphanAttachment> items = *_items;
  // Asked before setBusy(true), so a refusal leaves no state to undo. The copy above makes the
  // files counted in the question the ones that are deleted.
  const bool yes = co_await _deps.confirmDelete(t.orphanDeleteTitle(), t.orphanDeleteConfirm(items.size(), formatBytes(totalBytes())));
  if (!yes || !self) co_return;
  setBusy(true);
  try {
    QStringList paths;
    for (const OrphanAttachment &item : items) paths << item.name;
    const int64_t deleted = co_await _deps.repo->deleteOrphanAttachments(paths);
    if (!self) co_return;
    snack(_deps.texts().orphanDeleted(deleted));
    // The list is read again while busy still holds, so a view keeps its actions blocked until the
    // read has ended.
    co_await load();
  } catch (const std::exception &failure) {
    if (self) snack(humanizeError(failure));
  }
  if (self) setBusy(false);
}
