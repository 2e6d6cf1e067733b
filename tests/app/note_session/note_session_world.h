#pragma once
// A note session on the fake repository, with its tear-down writer and a fake clock: for the tests
// of the session and of the editor page that reports to it.
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "app/note_session/editor_controller.h"
#include "app/note_session/note_session.h"
#include "app/note_session/note_tear_down.h"
#include "tests/app/shell/fake_notes_repo.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

namespace note_session_world {

inline Json doc(const char *text) {
  return Json{{"document",
               {{"type", "page"},
                {"children", Json::array({{{"type", "paragraph"}, {"data", {{"delta", Json::array({{{"insert", text}}})}}}}})}}}};
}

inline const UtcTime kOpened = UtcTime::fromMillis(1'700'000'000'000);

struct SessionWorld {
  FakeClock clock;
  std::shared_ptr<FakeNotesRepo> repo = std::make_shared<FakeNotesRepo>();
  QTemporaryDir dir;
  NoteTearDown tearDown{clock, dir.filePath(QStringLiteral("herstel"))};
  int conflicts = 0;
  int deleted = 0;
  int rebuilds = 0;
  QList<Json> applied;
  // How often the session turned content into search text: once per content it took.
  int textsMade = 0;
  // Reports of a content map that could not be read.
  int openFailures = 0;
  NoteSessionCallbacks callbacks;
  std::unique_ptr<NoteSession> session;

  SessionWorld() {
    NoteMeta meta;
    meta.id = QStringLiteral("n1");
    meta.title = QStringLiteral("Title");
    meta.updatedAt = kOpened;
    callbacks.plainText = [this](const Json &content) {
      ++textsMade;
      return QString::fromStdString(content.dump());
    };
    callbacks.onConflict = [this] { ++conflicts; };
    callbacks.onDeleted = [this] { ++deleted; };
    callbacks.onExternalRebuild = [this] { ++rebuilds; };
    callbacks.onOpenFailed = [this](std::exception_ptr) { ++openFailures; };
    session = std::make_unique<NoteSession>(doc("start"), meta, repo, clock, callbacks, nullptr, &tearDown);
  }
  // The same note opened again with its content map still on its way.
  void reopenWithArrivingMap(QFuture<ArrivingContent> arriving) {
    const NoteMeta meta = session->meta();
    session = std::make_unique<NoteSession>(std::move(arriving), meta, repo, clock, callbacks, nullptr, &tearDown);
  }
  void attachEditor() {
    session->controller().setApplyRemote(this, [this](Json content) -> QCoro::Task<> {
      applied.append(content);
      co_return;
    });
  }
  void remote(Json row) { await(session->onRemoteUpdate(std::move(row))); }
  Json row(const Json &content, const QString &updatedAt) {
    return Json{{"id", "n1"}, {"title", "Title"}, {"content", content}, {"updated_at", updatedAt.toStdString()}};
  }
  QString later(int ms) const { return kOpened.addMillis(ms).toIsoMicros(); }
};

}  // namespace note_session_world
