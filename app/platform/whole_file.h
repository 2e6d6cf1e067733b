#pragma once
// A file written whole or not at all: the bytes go into a temporary file beside it, are forced to
// the disk, and only then take the file's name. A write that fails on the way (a full disk, a
// file size limit, a disk error) leaves neither the file nor its temporary file behind. Qt's own
// save file does not do for this: it reports success for a write whose buffered bytes a full disk
// refused at the end, and leaves an empty file.
#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <optional>

// Writes `bytes` into `path` with `permissions`; none when it is written, else the system's reason.
std::optional<QString> writeWholeFile(const QString &path, const QByteArray &bytes,
                                      QFileDevice::Permissions permissions);
