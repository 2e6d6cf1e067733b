/*
 * Makes a factory that builds a PIN pad wired to a request's callbacks and error line; it holds
 * the clock by reference, so the clock must outlive the factory.
 */
#include "app/vault/vault_pin_pads.h"

#include "app/l10n/app_localizations.h"
#include "app/lock/pin_pad.h"

VaultPinPadFactory vaultPinPads(Clock &clock) {
  return [&clock](const VaultPinPadRequest &request, QWidget *parent) -> QWidget * {
    auto *pad = new PinPad(PinPadLook{}, clock, request.texts ? *request.texts : AppLocalizations::of(parent), parent);
    pad->setObjectName(QStringLiteral("vaultPinPad"));
    pad->onComplete = request.onComplete;
    pad->setErrorText(request.error);
    if (request.onForgot) pad->setForgotPin(request.onForgot, request.forgotLabel);
    return pad;
  };
}
