#pragma once
// The home window's controller over the in-memory store and scripted dialogs of shell_fakes.h and
// a fake clock: the window's rules run without a window.
#include <QCoreApplication>
#include <QUrl>
#include <memory>

#include "app/shell/app_context.h"
#include "app/backend/realtime_channel.h"
#include "app/backend/realtime_client.h"
#include "app/data/notes_repo.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/platform/key_value_store.h"
#include "app/settings/app_settings.h"
#include "app/settings/prefs_writer.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/note_session/tabs_controller.h"
#include "tests/app/shell/shell_fakes.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

namespace shell_world {

struct ShellWorld {
  FakeClock clock;
  InMemoryKeyValueStore kv;
  PrefsWriter writer{kv};
  AppSettings settings{kv, writer, clock, nullptr};
  AppContext context;
  std::shared_ptr<FakeShellStore> store = std::make_shared<FakeShellStore>();
  ScriptedDialogs dialogs;
  std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  // The language in effect; a test switches it by pointing here at another table.
  const AppLocalizations *texts = english.get();
  RealtimeClient realtime{QUrl(QStringLiteral("ws://127.0.0.1:9/realtime/v1/websocket")), QString(), clock};
  bool reduceMotion = false;
  std::unique_ptr<ShellController> shell;

  ShellController &make() {
    ShellControllerDeps deps{store, settings, clock, dialogs};
    deps.texts = [this]() -> const AppLocalizations & { return *texts; };
    deps.context = &context;
    deps.realtime = &realtime;
    deps.reduceMotion = [this] { return reduceMotion; };
    shell = std::make_unique<ShellController>(std::move(deps));
    return *shell;
  }
  // Opens the notes one after the other, each in a new tab.
  void open(const QList<NoteMeta> &notes, bool newTab = true) {
    for (const NoteMeta &n : notes) await(shell->selectNote(n, newTab));
  }
  bool hasChannelFor(const QString &noteId) const {
    for (RealtimeChannel *c : realtime.channels())
      if (c->topic().endsWith(noteId)) return true;
    return false;
  }
};

}  // namespace shell_world
