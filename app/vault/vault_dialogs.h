#pragma once
// The vault's small dialogs: the recovery code (copy, "I saved it"), a new PIN typed twice on the
// six-digit pad, the recovery code typed when the PIN is forgotten, and the folder a note moves
// out to.
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/vault/vault_pin_pad_slot.h"

class Clock;
class QWidget;
struct VaultFolderChoice;

QCoro::Task<> showVaultRecoveryDialog(QWidget *context, QString code, Clock &clock);
// The PIN typed twice alike; none when cancelled.
QCoro::Task<std::optional<QString>> showVaultPinDialog(QWidget *context, QString title, VaultPinPadFactory pads);
// The typed recovery code; none when cancelled.
QCoro::Task<std::optional<QString>> showVaultForgotPinDialog(QWidget *context);
// Confirmed: the chosen folder (none: "No folder"); not confirmed: none at the outer level.
QCoro::Task<std::optional<std::optional<QString>>> showVaultMoveOutDialog(QWidget *context, QList<VaultFolderChoice> folders);
