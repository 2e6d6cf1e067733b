#pragma once
// Argon2id password hashes in their encoded text form ("$argon2id$v=19$m=...").
#include <QString>
#include <QtGlobal>

namespace localbackend {

QString hashPassword(const QString &password);
bool verifyPassword(const QString &password, const QString &encodedHash);
// How many password checks this process has run; sign-in must run one for every attempt.
quint64 passwordVerifications();

}  // namespace localbackend
