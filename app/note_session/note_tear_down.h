#pragma once
// The last write of a note whose session has ended. When a session is disposed, the content it
// still holds (a save that is running and any newer change not yet handed to a save) is written
// here on its own, up to three attempts one second apart. Content that cannot be written even
// then is kept in a recovery file readable only by its owner, written whole or not at all,
// reported at once and offered again at the next start. Only when that file cannot be written
// either (the disk is full) is the content lost, and the log says so; a quit that a person asks
// for is asked about before it comes to that (ShellController::mayQuit).
//
// Exit waits for `whenIdle` before the local store closes.
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

class Clock;
class NotesRepo;

// One note's content waiting for its last write.
struct DetachedContent {
  Json content;
  QString searchText;
  // The note's title then: what a copy is named after when the note itself refuses the content.
  QString title{};
};

// A kept recovery file.
struct RecoveredNote {
  QString noteId;
  Json content;
  QString searchText;
  // Empty in files kept before titles were.
  QString title;
  UtcTime keptAt;
  QString filePath;
};

class NoteTearDown : public QObject {
  Q_OBJECT
 public:
  static constexpr int attempts = 3;
  static constexpr int retryDelayMs = 1000;

  // Recovery files go into `recoveryDir` (created owner-only when first needed).
  NoteTearDown(Clock &clock, QString recoveryDir, QObject *parent = nullptr);
  ~NoteTearDown() override;

  // Writes the newest content of `noteId`. `running` is a save still in flight when the session
  // ended (its future answers whether it succeeded) with the content it carries: it is awaited
  // first, so the newer `pending` content is written after it; without pending content, a running
  // save that fails is written again here.
  void writeDetached(std::shared_ptr<NotesRepo> repo, QString noteId, std::optional<DetachedContent> pending,
                     std::optional<QFuture<bool>> running, std::optional<DetachedContent> runningContent);
  // Completes when every detached write started so far has ended.
  QCoro::Task<> whenIdle();
  int runningWrites() const { return _running; }

  // The recovery files kept so far (by earlier runs too), oldest first.
  QList<RecoveredNote> recoveries() const;
  // Removes the recovery file of a note that was restored or declined.
  void removeRecovery(const RecoveredNote &recovered);
  // Tries to write a recovered note's content again; removes its file on success. A note that
  // refuses it for good (no longer there for this account) gets it kept by `keepAsCopy` instead
  // (a note of the account's own; it throws when it could not write it), and the file goes once
  // that is written.
  using KeepAsCopy = std::function<QCoro::Task<>(RecoveredNote recovered)>;
  QCoro::Task<bool> restore(std::shared_ptr<NotesRepo> repo, RecoveredNote recovered, KeepAsCopy keepAsCopy = {});

  QString recoveryDir() const { return _recoveryDir; }

 Q_SIGNALS:
  // The last edits of a note could not be written and were kept in a recovery file.
  void recoveryKept(const QString &noteId);
  void idle();

 private:
  QCoro::Task<> run(std::shared_ptr<NotesRepo> repo, QString noteId, std::optional<DetachedContent> pending,
                    std::optional<QFuture<bool>> running, std::optional<DetachedContent> runningContent);
  // Writes the recovery file whole; none when it is written, else why not.
  std::optional<QString> keep(const QString &noteId, const DetachedContent &content);

  Clock &_clock;
  QString _recoveryDir;
  int _running = 0;
};
