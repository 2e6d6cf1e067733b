#pragma once
// The app's six-digit pads for the vault's views.
#include "app/vault/vault_pin_pad_slot.h"

class Clock;

VaultPinPadFactory vaultPinPads(Clock &clock);
