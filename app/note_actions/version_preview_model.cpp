/*
 * Pages through versions and loads their contents on demand: a move sets the index, then either
 * serves the cache or starts a fetch, and `changed` tells the view about each new state.
 */
#include "app/note_actions/version_preview_model.h"

#include <QPointer>
#include <algorithm>
#include <exception>
#include <utility>

VersionPreviewModel::VersionPreviewModel(QList<NoteVersion> versions, int index, Fetch fetch, QObject *parent)
    : QObject(parent), _versions(std::move(versions)), _fetch(std::move(fetch)) {
  // With 3 versions an index of 7 becomes 2; with none the upper bound is 0 and `show` returns at
  // once.
  show(std::clamp(index, 0, std::max(0, count() - 1)));
}

void VersionPreviewModel::older() {
  if (canOlder()) show(_index + 1);
}

void VersionPreviewModel::newer() {
  if (canNewer()) show(_index - 1);
}

const VersionContent *VersionPreviewModel::content() const {
  if (_state != LoadState::loaded || _versions.isEmpty()) return nullptr;
  auto it = _cache.constFind(current().id);
  return it == _cache.constEnd() ? nullptr : &*it;
}

void VersionPreviewModel::show(int index) {
  if (_versions.isEmpty()) return;
  _index = index;
  const QString id = current().id;
  if (_cache.contains(id)) {
    _state = LoadState::loaded;
    Q_EMIT changed();
    return;
  }
  _state = LoadState::loading;
  Q_EMIT changed();
  load(id);
}

QCoro::Task<> VersionPreviewModel::load(QString versionId) {
  QPointer<VersionPreviewModel> self = this;
  // Counts fetches as they start, so failed ones are included and cache hits are not.
  ++_fetches;
  std::optional<VersionContent> fetched;
  try {
    auto task = _fetch(versionId);
    fetched = co_await std::move(task);
  } catch (...) {
    fetched.reset();
  }
  if (!self) co_return;
  // Stored before the check below, so a late result still serves paging back.
  if (fetched) _cache.insert(versionId, *fetched);
  if (_versions.isEmpty() || current().id != versionId) co_return;  // paged on meanwhile
  _state = fetched ? LoadState::loaded : LoadState::failed;
  Q_EMIT changed();
}
