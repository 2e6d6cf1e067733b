#pragma once
// A consent to the legal terms given at sign-up before a session existed (single sign-on, or an
// e-mail sign-up awaiting its code) is kept under "pendingConsent" ("terms|privacy[|lang]") and
// recorded once a user is signed in.
#include <qcoro/qcorotask.h>

class BackendClient;
class KeyValueStore;

// Records the pending consent through "record-consent" and removes the key; a value with fewer
// than two parts is only removed. A failed call keeps the key for the next attempt. Never fails.
QCoro::Task<> flushPendingConsent(BackendClient &backend, KeyValueStore &store);
