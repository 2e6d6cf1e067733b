#pragma once
// The dialog in which the owner shares a note or a folder by e-mail address, read or edit, sees
// the shares made so far and withdraws them; and the rules its texts follow.
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/share.h"

class AppLocalizations;
class NotesRepo;
class QWidget;

// What the typed address may be sent as: the trimmed address, or the text that says why not
// (empty for an empty field, which does nothing).
struct InviteAddress {
  std::optional<QString> address;
  QString problem;
};
InviteAddress inviteAddress(const AppLocalizations &t, const QString &typed, const std::optional<QString> &ownEmail);

// A share's second line in the dialog: "Read" or "Edit", with " · Pending" while pending.
QString shareDialogSubtitle(const AppLocalizations &t, const Share &share);

// Shows the dialog for exactly one of `noteId` and `folderId`; completes when it is closed.
QCoro::Task<> showShareDialog(QWidget *parent, QString title, std::optional<QString> ownerName, std::shared_ptr<NotesRepo> repository,
                              std::optional<QString> ownEmail, std::optional<QString> noteId,
                              std::optional<QString> folderId);
