#include "app/note_session/recovery_offer.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <qcoro/qcorosignal.h>

#include "app/data/notes_repo.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/note_session/note_tear_down.h"

QCoro::Task<> offerKeptRecoveries(QWidget *parent, NoteTearDown &tearDown, std::shared_ptr<NotesRepo> repo,
                                  NoteTearDown::KeepAsCopy keepAsCopy) {
  const QList<RecoveredNote> kept = tearDown.recoveries();
  if (kept.isEmpty() || !repo || !parent) co_return;
  LocalizationScope *scope = LocalizationScope::of(parent);
  if (!scope) co_return;
  const AppLocalizations &l10n = scope->localizations();
  QPointer<QWidget> self = parent;
  // Not deleted on close: the awaited `finished` arrives queued, and a box deleted on close would
  // take that queued answer with it (the offer would never return). It goes once it is answered.
  QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Warning, l10n.recoveryOfferTitle(),
                                              l10n.recoveryOfferBody(static_cast<qint64>(kept.size())),
                                              QMessageBox::NoButton, parent);
  QPushButton *restore = box->addButton(l10n.recoveryRestore(), QMessageBox::AcceptRole);
  QPushButton *discard = box->addButton(l10n.recoveryDiscard(), QMessageBox::DestructiveRole);
  box->open();
  co_await qCoro(box.data(), &QMessageBox::finished);
  if (!self || !box) co_return;
  QAbstractButton *chosen = box->clickedButton();
  box->deleteLater();
  // Closed without an answer: the files stay and are offered again at the next start.
  if (chosen != restore && chosen != discard) co_return;
  for (const RecoveredNote &note : kept) {
    if (chosen == discard) {
      tearDown.removeRecovery(note);
      continue;
    }
    auto restored = tearDown.restore(repo, note, keepAsCopy);
    co_await std::move(restored);
  }
}
