#include "app/note_session/recovery_offer.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <qcoro/qcorosignal.h>

#include "app/data/notes_repo.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/note_session/note_tear_down.h"

QCoro::Task<> offerKeptRecoveries(QWidget *parent, NoteTearDown &tearDown, std::shared_ptr<NotesRepo> repo) {
  const QList<RecoveredNote> kept = tearDown.recoveries();
  if (kept.isEmpty() || !repo || !parent) co_return;
  LocalizationScope *scope = LocalizationScope::of(parent);
  if (!scope) co_return;
  const AppLocalizations &l10n = scope->localizations();
  QPointer<QWidget> self = parent;
  QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Warning, l10n.recoveryOfferTitle(),
                                              l10n.recoveryOfferBody(static_cast<qint64>(kept.size())),
                                              QMessageBox::NoButton, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton *restore = box->addButton(l10n.recoveryRestore(), QMessageBox::AcceptRole);
  box->addButton(l10n.recoveryDiscard(), QMessageBox::DestructiveRole);
  box->open();
  co_await qCoro(box.data(), &QMessageBox::finished);
  if (!self || !box) co_return;
  const bool restoring = box->clickedButton() == static_cast<QAbstractButton *>(restore);
  for (const RecoveredNote &note : kept) {
    if (!restoring) {
      tearDown.removeRecovery(note);
      continue;
    }
    auto restored = tearDown.restore(repo, note);
    co_await std::move(restored);
  }
}
