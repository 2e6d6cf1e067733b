#include "app/settings/prefs_writer.h"

#include <QFuture>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>
#include <exception>
#include <qcoro/qcorofuture.h>

#include "app/platform/key_value_store.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_LOGGING_CATEGORY(lcPrefsWriter, "PrefsWriter", QtWarningMsg)

PrefsWriter::PrefsWriter(KeyValueStore &store, QObject *parent) : QObject(parent), _store(store) {}

PrefsWriter::~PrefsWriter() {
  // Nobody may wait forever on a step that will never run.
  for (Pending &pending : _queue) pending.done->finish();
}

QCoro::Task<> PrefsWriter::run(Step step) {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> finished = done->future();
  _last = done;
  _queue.push_back(Pending{std::move(step), std::move(done)});
  if (!_draining) runDetached(drain(), lcPrefsWriter(), QStringLiteral("PrefsWriter: schrijven"));
  if (!finished.isFinished()) co_await finished;
}

QCoro::Task<> PrefsWriter::write(SyncStep step) {
  return run([step = std::move(step)](KeyValueStore &store) -> QCoro::Task<> {
    step(store);
    co_return;
  });
}

QCoro::Task<> PrefsWriter::whenIdle() {
  if (isIdle() || !_last) co_return;
  QFuture<void> finished = _last->future();
  if (!finished.isFinished()) co_await finished;
}

QCoro::Task<> PrefsWriter::drain() {
  _draining = true;
  QPointer<PrefsWriter> self = this;
  while (self && !_queue.empty()) {
    Pending pending = std::move(_queue.front());
    _queue.pop_front();
    try {
      auto step = pending.step(_store);
      co_await std::move(step);
    } catch (const std::exception &error) {
      qCWarning(lcPrefsWriter).noquote() << QStringLiteral("PrefsWriter: schrijven mislukt: ") +
                                                QString::fromUtf8(error.what());
    } catch (...) {
      qCWarning(lcPrefsWriter).noquote() << QStringLiteral("PrefsWriter: schrijven mislukt");
    }
    pending.done->finish();
  }
  if (self) _draining = false;
}
