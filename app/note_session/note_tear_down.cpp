/*
 * Writes the last content of a closed note to the store once its session has let go of it, and
 * falls back to a recovery file on disk when the store does not take it. A detached write first
 * waits for the save still running, picks the newest content, tries it a limited number of times
 * and then keeps it as JSON. A shared count of such writes tells a waiter when they are over.
 * Recovery files are read back as a list, and restoring one sends its content through the
 * repository again before the file is removed.
 */
#include "app/note_session/note_tear_down.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QLoggingCategory>
#include <QPointer>
#include <QUuid>
#include <algorithm>
#include <exception>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include "app/data/definitive_refusal.h"
#include "app/data/notes_repo.h"
#include "app/platform/whole_file.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_LOGGING_CATEGORY(lcNoteTearDown, "NoteSession", QtWarningMsg)

namespace detail_note_tear_down {

constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A directory needs the execute bit as well: without it the owner could not reach the files inside
// on Unix.
constexpr QFileDevice::Permissions ownerOnlyDir =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

}  // namespace detail_note_tear_down

NoteTearDown::NoteTearDown(Clock &clock, QString recoveryDir, QObject *parent)
    : QObject(parent), _clock(clock), _recoveryDir(std::move(recoveryDir)) {}

NoteTearDown::~NoteTearDown() = default;

void NoteTearDown::writeDetached(std::shared_ptr<NotesRepo> repo, QString noteId, std::optional<DetachedContent> pending,
                                 std::optional<QFuture<bool>> running, std::optional<DetachedContent> runningContent) {
  // `runningContent` alone starts nothing: it matters only as the fallback for `running`.
  if (!pending && !running) return;
  // Counted before `run` is called, because a QCoro task starts at once and may reach its own
  // decrement before this function returns.
  ++_running;
  runDetached(run(std::move(repo), std::move(noteId), std::move(pending), std::move(running), std::move(runningContent)),
              lcNoteTearDown(), QStringLiteral("NoteSession: laatste save"));
}

// Everything is taken by value, so the coroutine's frame owns it after the caller, and the session
// behind it, are gone.
QCoro::Task<> NoteTearDown::run(std::shared_ptr<NotesRepo> repo, QString noteId, std::optional<DetachedContent> pending,
                                std::optional<QFuture<bool>> running, std::optional<DetachedContent> runningContent) {
  // This object may be destroyed during a wait, so `self` is checked after each successful one
  // before a member is used.
  QPointer<NoteTearDown> self = this;
  std::optional<DetachedContent> newest = std::move(pending);
  if (running) {
    QFuture<bool> done = *running;
    const bool succeeded = co_await done;
    if (!self) co_return;
    // Newer content supersedes what the running save carried; only alone does a failed one matter.
    if (!succeeded && !newest) newest = std::move(runningContent);
  }
  // Without content there is nothing left to write: a running save that succeeded with no pending
  // change skips both the attempts and the recovery file.
  bool written = !newest;
  for (int attempt = 1; newest && attempt <= attempts && !written; ++attempt) {
    try {
      auto save = repo->updateNote(noteId, newest->content, std::nullopt, newest->searchText);
      co_await std::move(save);
      written = true;
    } catch (const std::exception &error) {
      qCDebug(lcNoteTearDown).noquote() << QStringLiteral("NoteSession: laatste save mislukt: ") +
                                               QString::fromUtf8(error.what());
    }
    if (!self) co_return;
    // The pause stands outside the handler because C++ allows no `co_await` in a catch block. It
    // falls only between attempts: three attempts would have two pauses.
    if (!written && attempt < attempts) {
      auto pause = _clock.sleep(retryDelayMs);
      co_await std::move(pause);
      if (!self) co_return;
    }
  }
  if (!written) {
    qCWarning(lcNoteTearDown).noquote() << QStringLiteral("NoteSession: laatste save van ") + noteId +
                                               QStringLiteral(" bij dispose mislukt");
    // `keep` returns the reason it failed, so a value here means the content was not kept.
    if (const std::optional<QString> failure = keep(noteId, *newest)) {
      // Nothing is left to offer; the log is all that still says so.
      qCWarning(lcNoteTearDown).noquote() << QStringLiteral("NoteSession: herstelbestand van ") + noteId +
                                                 QStringLiteral(" niet geschreven, laatste wijzigingen verloren: ") +
                                                 *failure;
    } else {
      Q_EMIT recoveryKept(noteId);
    }
  }
  // Comes after the recovery file was tried, so `idle` covers that too. With two writes running,
  // the first to end brings the count to 1 silently and the second emits.
  if (--_running == 0) Q_EMIT idle();
}

QCoro::Task<> NoteTearDown::whenIdle() {
  QPointer<NoteTearDown> self = this;
  // The count is read again after each signal, since a new write may have started before this
  // coroutine resumes.
  while (self && _running > 0) {
    co_await qCoro(this, &NoteTearDown::idle);
  }
}

std::optional<QString> NoteTearDown::keep(const QString &noteId, const DetachedContent &content) {
  using namespace detail_note_tear_down;
  if (_recoveryDir.isEmpty()) return QStringLiteral("geen map voor herstelbestanden");
  QDir dir(_recoveryDir);
  if (!dir.exists() && !QDir().mkpath(_recoveryDir)) return QStringLiteral("map niet gemaakt: ") + _recoveryDir;
  QFile::setPermissions(_recoveryDir, ownerOnlyDir);
  Json record = Json::object();
  // The file name does not carry the note id, so the record must: `recoveries` drops a record
  // without one.
  record["noteId"] = toStd(noteId);
  record["content"] = content.content;
  record["searchText"] = toStd(content.searchText);
  record["title"] = toStd(content.title);
  record["keptAt"] = toStd(_clock.now().toIsoMicros());
  // One file per kept write; an identifier in the name keeps a note id away from the path.
  const QString path = dir.filePath(QStringLiteral("note-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                    QStringLiteral(".json"));
  return writeWholeFile(path, QByteArray::fromStdString(record.dump()), ownerOnlyFile);
}

QList<RecoveredNote> NoteTearDown::recoveries() const {
  QList<RecoveredNote> found;
  // An empty path would make QDir look in the current working directory.
  if (_recoveryDir.isEmpty()) return found;
  const QDir dir(_recoveryDir);
  for (const QString &name : dir.entryList({QStringLiteral("note-*.json")}, QDir::Files)) {
    QFile file(dir.filePath(name));
    // An empty file holds nothing to offer: one that an earlier version left on a full disk goes.
    if (file.size() == 0) {
      file.remove();
      continue;
    }
    if (!file.open(QIODevice::ReadOnly)) continue;
    // With exceptions turned off, broken JSON gives a discarded value, which fails the object
    // check below; such a file is skipped and stays on disk.
    const Json record = Json::parse(file.readAll().toStdString(), nullptr, false);
    if (!record.is_object() || !record.contains("content") || !record.at("content").is_object()) continue;
    RecoveredNote note;
    note.noteId = jsonString(record, "noteId");
    note.content = record.at("content");
    note.searchText = jsonString(record, "searchText");
    note.title = jsonString(record, "title");
    note.keptAt = UtcTime::parseIso(jsonString(record, "keptAt")).value_or(UtcTime());
    note.filePath = dir.filePath(name);
    if (!note.noteId.isEmpty()) found.append(std::move(note));
  }
  // Oldest first, so when one note has several files, restoring them in list order leaves the
  // newest content in place.
  std::sort(found.begin(), found.end(),
            [](const RecoveredNote &a, const RecoveredNote &b) { return a.keptAt < b.keptAt; });
  return found;
}

void NoteTearDown::removeRecovery(const RecoveredNote &recovered) { QFile::remove(recovered.filePath); }

QCoro::Task<bool> NoteTearDown::restore(std::shared_ptr<NotesRepo> repo, RecoveredNote recovered, KeepAsCopy keepAsCopy) {
  // Carried out of the handler, because making the copy below has to be awaited.
  std::exception_ptr refusal;
  try {
    auto save = repo->updateNote(recovered.noteId, recovered.content, std::nullopt, recovered.searchText);
    co_await std::move(save);
  } catch (const std::exception &error) {
    qCWarning(lcNoteTearDown).noquote() << QStringLiteral("NoteSession: herstel van ") + recovered.noteId +
                                               QStringLiteral(" mislukt: ") + QString::fromUtf8(error.what());
    refusal = std::current_exception();
  }
  if (refusal) {
    // Offered again at the next start, unless no start would ever write it.
    if (!keepAsCopy || !definitiveRefusal(refusal)) co_return false;
    try {
      auto keeping = keepAsCopy(recovered);
      co_await std::move(keeping);
    } catch (const std::exception &error) {
      qCWarning(lcNoteTearDown).noquote() << QStringLiteral("NoteSession: kopie van herstel ") + recovered.noteId +
                                                 QStringLiteral(" mislukt: ") + QString::fromUtf8(error.what());
      co_return false;
    }
  }
  // Reached only once the note or a copy has taken the content; until then the file stays, so a
  // failed restore can be tried again.
  QFile::remove(recovered.filePath);
  co_return true;
}
