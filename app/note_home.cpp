/*
 * Shows one note at a time under a top bar, with a format bar above the page. Opening is a
 * coroutine started by the constructor: it offers kept edits, picks the last, newest or a new
 * note, builds a session and then the page. Following a link disposes the present session and runs
 * the same opening again with another stored note id. The page can be rebuilt around a living
 * session, which happens when the theme or the content from elsewhere demands it. Since awaits can
 * outlast the widget, the coroutines check a guarded pointer before touching members again.
 */
#include "app/note_home.h"

#include "app/convert/md_note_content.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <qcoro/qcorosignal.h>

#include "app/app_context.h"
#include "app/app_services.h"
#include "app/backend/backend_client.h"
#include "app/backend/realtime_client.h"
#include "app/data/humanize_error.h"
#include "app/data/local/note_content.h"
#include "app/data/local_notes_repository.h"
#include "app/data/repository_factory.h"
#include "app/note_block_services.h"
#include "app/data/sync_engine.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/page/editor_format_bar.h"
#include "app/page/editor_spike_page.h"
#include "app/page/note_document.h"
#include "app/page/page_builders.h"
#include "app/note_session.h"
#include "app/note_tear_down.h"
#include "app/settings/app_settings.h"
#include "app/widgets/app_chrome_actions.h"
#include "app/widgets/marlowen_logo.h"
#include "app/widgets/shell_dialogs.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/infra/detached_task.h"

Q_LOGGING_CATEGORY(lcNoteHome, "startup", QtWarningMsg)

namespace detail_note_home {

// Null when no localization scope surrounds the widget; callers then skip their message or fall
// back to English.
const AppLocalizations *textsOf(const QWidget *view) {
  if (LocalizationScope *scope = LocalizationScope::of(view)) return &scope->localizations();
  return nullptr;
}

}  // namespace detail_note_home

NoteHome::NoteHome(AppServices &services, AppSettings &settings, std::optional<QString> userId, AppChrome chrome,
                   QWidget *parent)
    : QWidget(parent), _services(services), _settings(settings), _userId(std::move(userId)), _chrome(std::move(chrome)) {
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);
  _topBar = new QWidget(this);
  _topBar->setObjectName(QStringLiteral("appTopBar"));
  _topBar->setAttribute(Qt::WA_StyledBackground);
  auto *bar = new QHBoxLayout(_topBar);
  bar->setContentsMargins(16, 6, 8, 6);
  bar->addStretch(1);
  _status = new QLabel(_topBar);
  _status->setForegroundRole(QPalette::PlaceholderText);
  bar->addWidget(_status);
  _layout->addWidget(_topBar);
  // There is no page yet, so this first call only fills the top bar.
  setChrome(_chrome);
  connect(&_settings, &AppSettings::changed, this, &NoteHome::updateFormatBar);
  // The constructor does not wait for the note; `whenOpen` is how a caller learns that the opening
  // has ended.
  runDetached(open(), lcNoteHome(), QStringLiteral("Notitie openen"));
}

NoteHome::~NoteHome() {
  // The editor lets go of the session first; the session hands what it still holds to the
  // tear-down writer.
  delete _view;
  // Null when the opening failed or had not got as far as a session.
  if (_session) _session->dispose();
}

// Wordmark and action buttons take their colours as constructor arguments, so a change of theme
// replaces them. On the first call the deletes act on null and do nothing.
void NoteHome::setChrome(AppChrome chrome) {
  _chrome = std::move(chrome);
  // Drawn in the window's colours now: the theme may have just changed.
  const QColor ink = window()->palette().color(QPalette::WindowText);
  auto *bar = static_cast<QHBoxLayout *>(_topBar->layout());
  delete _wordmark;
  _wordmark = new StartupWordmark(22, _chrome.isDark, ink, _services.context.startupWordmarkPlayed, _topBar);
  // Position 0 puts it left of the stretch; the actions are appended after the status label, at
  // the right edge.
  bar->insertWidget(0, _wordmark);
  delete _chromeActions;
  _chromeActions = new AppChromeActions(_chrome, ink, _topBar);
  bar->addWidget(_chromeActions);
  if (_view && _session) {
    // The editor takes its colours when it is built.
    showPage();
  }
}

QCoro::Task<> NoteHome::whenOpen() {
  QPointer<NoteHome> self = this;
  // Returns at once when no opening is running. `opened` is also emitted after a logged failure,
  // so a waiter is released then too.
  if (self && _opening) co_await qCoro(this, &NoteHome::opened);
}

QCoro::Task<> NoteHome::open() {
  QPointer<NoteHome> self = this;
  try {
    _repo = _services.repositories.buildNotesRepo(_userId);
    // The local copy keeps the repository alive while its calls are awaited, even if the widget is
    // destroyed meanwhile.
    std::shared_ptr<LocalNotesRepository> repo = _repo;
    // Last edits kept from an earlier run are offered before the note is read.
    auto offering = offerRecoveries();
    co_await std::move(offering);
    if (!self) co_return;
    std::optional<QString> noteId = _settings.values().lastNoteId;
    // The remembered id may belong to a note that is gone. It is then dropped and the most
    // recently updated note is taken; with no notes at all an empty one is created, so `metas` has
    // an entry below.
    if (noteId) {
      auto exists = repo->dao().noteExists(*noteId);
      if (!co_await std::move(exists)) noteId.reset();
      if (!self) co_return;
    }
    QList<NoteMeta> metas;
    if (noteId) {
      auto fetch = repo->fetchNotesByIds({*noteId});
      metas = co_await std::move(fetch);
    } else {
      auto fetch = repo->fetchNotes(std::nullopt, NoteSort::updatedDesc);
      metas = co_await std::move(fetch);
      if (!metas.isEmpty()) metas = {metas.first()};
    }
    if (!self) co_return;
    if (metas.isEmpty()) {
      auto create = repo->createNote(std::nullopt, QString());
      NoteMeta created = co_await std::move(create);
      metas.append(created);
      if (!self) co_return;
    }
    const NoteMeta meta = metas.first();
    auto fetchContent = repo->fetchNoteContent(meta.id);
    Json content = co_await std::move(fetchContent);
    if (!self) co_return;
    // Remembered only once the content has been read, and needed because the note may come from
    // the fallback.
    _settings.setLastNoteId(meta.id);

    NoteSessionCallbacks callbacks;
    callbacks.plainText = [](const Json &c) { return searchTextOf(c); };
    callbacks.displayName = [this]() -> std::optional<QString> { return std::nullopt; };
    // The callbacks may capture `this` directly, as they are handed to the session that this
    // widget owns.
    callbacks.onConflict = [this] {
      if (const AppLocalizations *l10n = detail_note_home::textsOf(this))
        showCenteredFlash(this, l10n->noteOverwriteConflict(), _services.clock);
    };
    callbacks.onDeleted = [this] {
      if (const AppLocalizations *l10n = detail_note_home::textsOf(this))
        showCenteredFlash(this, l10n->deletedElsewhere(), _services.clock);
    };
    callbacks.onExternalRebuild = [this] {
      if (!_session) return;
      showPage();
      if (const AppLocalizations *l10n = detail_note_home::textsOf(this))
        showCenteredFlash(this, l10n->updatedElsewhere(), _services.clock);
    };
    // Without a user there is no live channel, and the session is given null.
    RealtimeClient *realtime = _userId ? &_services.backend.realtime() : nullptr;
    _session = std::make_unique<NoteSession>(std::move(content), meta, repo, _services.clock, std::move(callbacks),
                                             realtime, &_services.tearDown);
    connect(_session.get(), &NoteSession::changed, this, &NoteHome::showStatus);
    // The change signal is connected before subscribing, so a status change that this brings is
    // shown.
    _session->subscribe();
    showPage();
    _view->setFocus();
    showStatus();
  } catch (const std::exception &error) {
    // The failure is only logged, and the code below still ends the opening; there may be no page
    // afterwards.
    qCWarning(lcNoteHome).noquote() << QStringLiteral("Notitie openen mislukt: ") + humanizeError(error);
  }
  if (!self) co_return;
  // Cleared before the signal, so a listener that calls `whenOpen` does not wait for a second one.
  _opening = false;
  Q_EMIT opened();
}

EditorSpikePage *NoteHome::editorView() const { return _view; }

EditorFormatBar *NoteHome::formatBar() const { return _formatBar; }

// Replaces page and format bar around the same session, whose content and controller feed the new
// ones. Needs a session to exist.
void NoteHome::showPage() {
  delete _view;
  delete _formatBar;
  QPointer<NoteHome> self = this;
  _view = buildSessionPage(
      *_session, _services.clock, this, &_settings,
      [self](const QString &noteId, bool) {
        if (self) self->openLinkedNote(noteId);
      },
      noteRichBlockServices(_settings, _repo, _userId ? &_services.backend : nullptr, _session->meta().id));
  FormatBarHooks hooks = appFormatBarHooks(this, _settings, [self](const QString &noteId, bool) {
    if (self) self->openLinkedNote(noteId);
  });
  _formatBar = new EditorFormatBar(&_session->controller(), isMarkdownContentMap(_session->content()), hooks, this);
  // Added before the page, so it sits above it; the page's stretch of 1 gives it the remaining
  // height.
  _layout->addWidget(_formatBar);
  _layout->addWidget(_view, 1);
  updateFormatBar();
}

void NoteHome::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  updateFormatBar();
}

void NoteHome::updateFormatBar() {
  // Pinned by the setting, and always on a narrow window (where the floating toolbar is off).
  if (_formatBar) _formatBar->setVisible(_settings.values().formatBarPinned || window()->width() < 720);
}

void NoteHome::openLinkedNote(const QString &noteId) {
  // From the event loop: the tap that asks for it runs inside the page that is about to go.
  QTimer::singleShot(0, this, [this, noteId] {
    runDetached(switchTo(noteId), lcNoteHome(), QStringLiteral("Gekoppelde notitie openen"));
  });
}

QCoro::Task<> NoteHome::switchTo(QString noteId) {
  QPointer<NoteHome> self = this;
  // A link to the note already open does nothing, as does one that comes before the repository
  // exists.
  if (!_repo || (_session && _session->meta().id == noteId)) co_return;
  auto exists = _repo->dao().noteExists(noteId);
  const bool found = co_await std::move(exists);
  // A link to a note that no longer exists leaves the open one untouched, since nothing has been
  // taken down yet.
  if (!self || !found) co_return;
  // The open note lets go as at closing: its pending change is written by the tear-down.
  delete _view;
  delete _formatBar;
  if (_session) {
    _session->dispose();
    // Cleared before the next await, so `flush` and `showStatus` find no disposed session while
    // the new note loads.
    _session.reset();
  }
  // This is how the target reaches `open`, which takes no argument and reads the stored id.
  _settings.setLastNoteId(noteId);
  // Makes `whenOpen` wait again during the switch.
  _opening = true;
  auto opening = open();
  co_await std::move(opening);
}

// `_view` is a guarded pointer, so this turns false by itself as soon as the page is deleted.
bool NoteHome::isOpen() const { return !_view.isNull(); }

QCoro::Task<> NoteHome::flush() {
  if (!_session) co_return;
  auto saving = _session->flushSave();
  // Awaits the session's save, so the caller resumes after it; without a session there is nothing
  // to wait for.
  co_await std::move(saving);
}

void NoteHome::showStatus() {
  // During a switch there may be no session; the label then keeps its last text.
  if (!_session) return;
  const AppLocalizations *l10n = detail_note_home::textsOf(this);
  switch (_session->status()) {
    case SaveStatus::idle: _status->clear(); break;
    case SaveStatus::saving: _status->setText(QStringLiteral("…")); break;
    case SaveStatus::saved: _status->setText(l10n ? l10n->saved() : QStringLiteral("Saved")); break;
    case SaveStatus::error: _status->setText(l10n ? l10n->saveError() : QStringLiteral("Save failed")); break;
  }
}

QCoro::Task<> NoteHome::offerRecoveries() {
  auto offering = offerKeptRecoveries(this, _services.tearDown, _repo);
  co_await std::move(offering);
}

// Asks one question for all kept notes together and applies the answer to each. It returns without
// touching them when there is no repository, parent or localization. `tearDown` is held by
// reference and must outlive the coroutine.
QCoro::Task<> offerKeptRecoveries(QWidget *parent, NoteTearDown &tearDown, std::shared_ptr<NotesRepo> repo) {
  const QList<RecoveredNote> kept = tearDown.recoveries();
  if (kept.isEmpty() || !repo || !parent) co_return;
  const AppLocalizations *l10n = detail_note_home::textsOf(parent);
  if (!l10n) co_return;
  QPointer<QWidget> self = parent;
  QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Warning, l10n->recoveryOfferTitle(),
                                              l10n->recoveryOfferBody(static_cast<qint64>(kept.size())),
                                              QMessageBox::NoButton, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton *restore = box->addButton(l10n->recoveryRestore(), QMessageBox::AcceptRole);
  box->addButton(l10n->recoveryDiscard(), QMessageBox::DestructiveRole);
  // Opens without blocking; the coroutine is suspended on `finished` while the event loop runs on.
  box->open();
  co_await qCoro(box.data(), &QMessageBox::finished);
  // The parent or the box may be gone by now; without an answer the kept notes stay for a later
  // offer.
  if (!self || !box) co_return;
  const bool restoring = box->clickedButton() == static_cast<QAbstractButton *>(restore);
  // `kept` is a local copy, so removing entries from the tear-down does not disturb the loop.
  // Restores run one after another.
  for (const RecoveredNote &note : kept) {
    if (!restoring) {
      tearDown.removeRecovery(note);
      continue;
    }
    auto restored = tearDown.restore(repo, note);
    co_await std::move(restored);
  }
}
