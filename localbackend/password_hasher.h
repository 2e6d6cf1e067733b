#pragma once
// Argon2id password hashes in their encoded text form ("$argon2id$v=19$m=...").
#include <QString>
#include <QtGlobal>

namespace localbackend {

QString hashPassword(const QString &password);
bool verifyPassword(const QString &password, const QString &encodedHash);
// How many password checks this process has run; sign-in must run one for every attempt.
quint64 passwordVerifications();
// A hash of a random password, checked against when an address is unknown, so that a sign-in
// costs the same whether or not the address has an account.
const QString &decoyPasswordHash();

}  // namespace localbackend
