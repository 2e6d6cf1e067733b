#pragma once
// Argon2id password hashes in their encoded text form ("$argon2id$v=19$m=...").
#include <QString>

namespace localbackend {

QString hashPassword(const QString &password);
bool verifyPassword(const QString &password, const QString &encodedHash);

}  // namespace localbackend
