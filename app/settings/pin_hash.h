#pragma once
// The app-lock PIN as the settings keep it. A PIN has only four digits and its hash travels in the
// cloud copy, so it is stored as an Argon2id hash with a random salt in the self-describing encoded
// form ("$argon2id$v=19$m=…,t=…,p=…$salt$hash"), which every device of the user can verify.
// The earlier form (a SHA-256 over a fixed prefix and the PIN, 64 hexadecimal characters) is still
// accepted, so that a PIN set before keeps working, and is replaced after its first successful check.
//
// Both functions are slow on purpose: call them off the user-interface thread.
#include <QString>

// A new encoded hash of the trimmed PIN. Throws std::runtime_error when hashing fails.
QString hashPinEncoded(const QString &pin);
// Whether `pin` (trimmed) matches `stored`, in either form; compares in constant time.
bool verifyPinEncoded(const QString &stored, const QString &pin);
// The earlier form: lower-case hexadecimal SHA-256 of the fixed prefix and the trimmed PIN.
QString legacyPinHash(const QString &pin);
bool isLegacyPinHash(const QString &stored);
