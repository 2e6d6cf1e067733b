#pragma once
// The largest file a note takes as an attachment. A file goes to storage as one request body, and
// the backend takes uploads of at most 64 MiB; a larger file would be kept on this device, queued
// and then refused by the server after all, so it is turned away before it is read or sent.
#include <QtGlobal>

inline constexpr qint64 kAttachmentSizeLimit = 64LL * 1024 * 1024;  // inclusive
