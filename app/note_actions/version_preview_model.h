#pragma once
// The paged version preview without its view: the version shown, the older/newer moves, and the
// contents fetched so far (kept while the preview is open; a failed fetch is not kept, so paging
// back fetches it again). A fetch that ends after the user paged on never shows its result.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/note_version.h"
#include "app/data/notes_repo.h"

class VersionPreviewModel : public QObject {
  Q_OBJECT
 public:
  enum class LoadState { loading, failed, loaded };
  using Fetch = std::function<QCoro::Task<VersionContent>(QString versionId)>;

  // `versions` must not be empty; `index` is clamped into it.
  VersionPreviewModel(QList<NoteVersion> versions, int index, Fetch fetch, QObject *parent = nullptr);

  int index() const { return _index; }
  int count() const { return int(_versions.size()); }
  const NoteVersion &current() const { return _versions.at(_index); }
  bool canOlder() const { return _index < count() - 1; }
  bool canNewer() const { return _index > 0; }
  void older();
  void newer();

  LoadState state() const { return _state; }
  // The shown version's content while `state` is loaded.
  const VersionContent *content() const;
  int fetchCount() const { return _fetches; }

 Q_SIGNALS:
  void changed();

 private:
  void show(int index);
  QCoro::Task<> load(QString versionId);

  QList<NoteVersion> _versions;
  int _index = 0;
  Fetch _fetch;
  QHash<QString, VersionContent> _cache;
  LoadState _state = LoadState::loading;
  int _fetches = 0;
};
