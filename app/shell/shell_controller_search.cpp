// The search as you type: plain words search titles and note text, "#" searches tags by prefix.
#include <QLoggingCategory>
#include <algorithm>
#include <QRegularExpression>
#include <QSet>

#include "app/data/note_tags.h"
#include "app/settings/app_settings.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_DECLARE_LOGGING_CATEGORY(lcHomeShell)

namespace {

// Keeps the notes that carry, for every piece of the search, one of that piece's tags. A single
// piece keeps all: the store found each note by one of its tags.
void keepNotesTaggedForEveryPiece(QList<NoteMeta> &notes, const QList<QStringList> &matchesPerPiece) {
  if (matchesPerPiece.size() < 2) return;
  notes.removeIf([&](const NoteMeta &n) {
    for (const QStringList &matches : matchesPerPiece) {
      const bool any = std::any_of(n.tags.begin(), n.tags.end(), [&](const QString &tag) { return matches.contains(tag); });
      if (!any) return true;
    }
    return false;
  });
}

}  // namespace

void ShellController::setSearchTextSilently(const QString &text) {
  if (_state.searchText == text) return;
  _state.searchText = text;
  Q_EMIT searchChanged();
}

void ShellController::searchDebounced(const QString &text) {
  _searchDebounce->stop();
  _state.searchText = text;
  Q_EMIT searchChanged();
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) {
    runDetached(search(text), lcHomeShell(), QStringLiteral("search"));
    return;
  }
  _debouncedSearchText = text;
  _searchDebounce->start(trimmed.startsWith(QLatin1Char('#')) ? tagSearchDebounceMs : searchDebounceMs);
}

QCoro::Task<> ShellController::search(QString text) {
  QPointer<ShellController> self(this);
  _searchDebounce->stop();
  const int seq = ++_searchSeq;
  const QString q = text.trimmed();
  if (q.isEmpty()) {
    _state.middleMode = MiddleMode::folder;
    _state.searchNotes.clear();
    _state.searchFolders.clear();
    Q_EMIT searchChanged();
    Q_EMIT changed();
    co_return;
  }
  QList<NoteMeta> notes;
  QList<Folder> folders;
  QList<QStringList> matchesPerPiece;
  QStringList tags;
  // A tag carried by thousands of notes: the newest show first, the others follow once read.
  bool moreTagged = false;
  try {
    if (q.startsWith(QLatin1Char('#'))) {
      static const QRegularExpression space(QStringLiteral("\\s+"));
      const QStringList known = _state.tagCounts.keys();
      bool none = false;
      for (const QString &raw : q.split(space, Qt::SkipEmptyParts)) {
        const QString piece = normalizeTag(raw);
        if (piece.isEmpty()) continue;
        const QStringList matches = tagsMatchingPrefix(piece, known);
        if (matches.isEmpty()) none = true;
        matchesPerPiece.append(matches);
      }
      if (!matchesPerPiece.isEmpty() && !none) {
        QSet<QString> all;
        for (const QStringList &m : matchesPerPiece) all.unite(QSet<QString>(m.begin(), m.end()));
        tags = QStringList(all.begin(), all.end());
        auto newest = _deps.repo->fetchNewestNotesByTags(tags, tagSearchFirstRows);
        notes = co_await std::move(newest);
        moreTagged = notes.size() >= tagSearchFirstRows;
        keepNotesTaggedForEveryPiece(notes, matchesPerPiece);
      }
    } else {
      auto noteSearch = _deps.repo->searchNotes(q);
      notes = co_await std::move(noteSearch);
      if (!mounted(self)) co_return;
      auto folderSearch = _deps.repo->searchFolders(q);
      folders = co_await std::move(folderSearch);
    }
  } catch (...) {
    // A failed query leaves the panel as it was.
    co_return;
  }
  if (!mounted(self) || seq != _searchSeq) co_return;
  _state.middleMode = MiddleMode::search;
  _state.searchNotes = std::move(notes);
  _state.searchFolders = std::move(folders);
  _state.phoneShowNotes = true;
  _deps.settings.setNotesColumnVisible(true);
  Q_EMIT searchChanged();
  Q_EMIT changed();
  if (!moreTagged) co_return;
  QList<NoteMeta> whole;
  try {
    auto tagged = _deps.repo->fetchNotesByTags(tags);
    whole = co_await std::move(tagged);
  } catch (const std::exception &e) {
    // The newest notes stay listed, as the results of a failed search do.
    qCWarning(lcHomeShell).noquote() << QStringLiteral("Zoeken op tags onvolledig:") << e.what();
    co_return;
  } catch (...) {
    qCWarning(lcHomeShell).noquote() << QStringLiteral("Zoeken op tags onvolledig");
    co_return;
  }
  if (!mounted(self) || seq != _searchSeq) co_return;
  keepNotesTaggedForEveryPiece(whole, matchesPerPiece);
  _state.searchNotes = std::move(whole);
  Q_EMIT searchChanged();
}

QCoro::Task<> ShellController::selectFolderFromSearch(Folder folder) {
  QHash<QString, std::optional<QString>> parents;
  for (const Folder &f : _state.folders) parents.insert(f.id, f.parentId);
  std::optional<QString> id = folder.parentId;
  QSet<QString> seen;
  while (id && parents.contains(*id) && !seen.contains(*id)) {
    seen.insert(*id);
    _state.expandedFolders.insert(*id);
    id = parents.value(*id);
  }
  setSearchTextSilently(QString());
  auto folderSelection = selectFolder(folder.id, true);
  co_await std::move(folderSelection);
}

QCoro::Task<> ShellController::phoneSearchDialog() {
  QPointer<ShellController> self(this);
  auto phoneQuery = _deps.dialogs.phoneSearch(_state.searchText);
  const std::optional<QString> text = co_await std::move(phoneQuery);
  if (!text || text->trimmed().isEmpty() || !mounted(self)) co_return;
  setSearchTextSilently(*text);
  auto searching = search(*text);
  co_await std::move(searching);
}
