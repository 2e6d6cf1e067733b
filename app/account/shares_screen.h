#pragma once
// Every share the signed-in user has made, newest first: switch between read and edit, or
// withdraw one after asking. Titles and folder names come from the local store.
#include <QHash>
#include <QList>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

#include "app/account/account_screens.h"
#include "app/data/share.h"

class AppLocalizations;
class QVBoxLayout;

// The name a share row shows: the folder's name as stored, the note's title when not blank, else
// "Untitled".
QString shareResourceName(const AppLocalizations &t, const Share &share, const QHash<QString, QString> &noteTitles,
                          const QHash<QString, QString> &folderNames);
// "<address> · Accepted" or "<address> · Pending".
QString shareRowSubtitle(const AppLocalizations &t, const Share &share);

class SharesScreen : public QWidget {
  Q_OBJECT
 public:
  SharesScreen(AccountScreensDeps deps, QWidget *parent = nullptr);

  bool loading() const { return _loading; }
  const QList<Share> &shares() const { return _shares; }

 Q_SIGNALS:
  void rebuilt();

 private:
  QCoro::Task<> load();
  QCoro::Task<> togglePermission(Share share);
  QCoro::Task<> unshare(Share share);
  void run(QCoro::Task<> action, const QString &what);
  void rebuild();
  QWidget *shareTile(const Share &share, QWidget *parent);

  AccountScreensDeps _deps;
  bool _loading = true;
  QList<Share> _shares;
  QHash<QString, QString> _noteTitles;
  QHash<QString, QString> _folderNames;
  QVBoxLayout *_column = nullptr;
  QWidget *_body = nullptr;
};
