#pragma once
// The rules of the orphan attachments page without widgets: the list with its totals, and
// downloading one file, all files as one archive (in batches of ten) or deleting all of them.
// At most one file action runs at a time (`busy`); every failure ends as a transient message.
#include <QObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/account_records.h"

class AccountRepository;
class AppLocalizations;

struct OrphanAttachmentsDeps {
  AccountRepository *repo = nullptr;
  // Hands a finished file to the user (the save dialog); failures are thrown.
  std::function<QCoro::Task<>(QByteArray bytes, QString fileName, QString mimeType)> downloadBytes;
  // The confirmation of "Delete all" with its title and text; true for "Delete".
  std::function<QCoro::Task<bool>(QString title, QString text)> confirmDelete;
  std::function<void(const QString &text)> snack;
  std::function<const AppLocalizations &()> texts;
};

class OrphanAttachments : public QObject {
  Q_OBJECT
 public:
  static constexpr int batchSize = 10;
  static constexpr const char *archiveName = "zwevende-bijlagen.zip";

  explicit OrphanAttachments(OrphanAttachmentsDeps deps, QObject *parent = nullptr);

  // None while loading.
  const std::optional<QList<OrphanAttachment>> &items() const { return _items; }
  // The text of the last failed load; none otherwise.
  const std::optional<QString> &error() const { return _error; }
  bool busy() const { return _busy; }
  int64_t totalBytes() const;
  int duplicateCount() const;
  // "3 orphan files · 3 KB · 1 copies", or "No orphan attachments found." for an empty list.
  QString summary() const;

  QCoro::Task<> load();
  QCoro::Task<> downloadOne(OrphanAttachment item);
  // Every file into one archive; when the service returns fewer files than listed, the archive
  // is not handed on and the message says how many came.
  QCoro::Task<> downloadAll();
  QCoro::Task<> deleteAll();

 Q_SIGNALS:
  void changed();

 private:
  void setBusy(bool busy);
  void snack(const QString &text) const;

  OrphanAttachmentsDeps _deps;
  std::optional<QList<OrphanAttachment>> _items;
  std::optional<QString> _error;
  bool _busy = false;
};
