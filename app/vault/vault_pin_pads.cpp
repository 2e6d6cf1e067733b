#include "app/vault/vault_pin_pads.h"

VaultPinPadFactory vaultPinPads() { return {}; }
