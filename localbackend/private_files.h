#pragma once
// The data folder holds password hashes, second-factor keys, notes and the signing secret: only
// the user running the server may read it. Other users of the machine reach it on disk, not only
// through the loopback port.
#include <QByteArray>
#include <QString>

namespace localbackend {

// Creates the folder when missing and makes it owner-only (0700).
void makePrivateFolder(const QString &path);

// Creates the file owner-only (0600) when missing, and makes an existing one owner-only.
void makePrivateFile(const QString &path);

// Reads the key kept in `name` inside `folder`, or makes `size` random bytes and keeps them there
// (owner-only). Throws std::runtime_error when the key cannot be kept.
QByteArray loadOrCreateKey(const QString &folder, const QString &name, int size);

}  // namespace localbackend
