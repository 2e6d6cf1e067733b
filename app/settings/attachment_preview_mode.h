#pragma once
// When attachments are previewed inside a note; stored in the settings by name.
#include <QString>
#include <optional>

enum class AttachmentPreviewMode { always, wideOnly, never };

QString attachmentPreviewName(AttachmentPreviewMode mode);
// The mode of that name; `wideOnly` for any other text or none.
AttachmentPreviewMode attachmentPreviewFromName(const std::optional<QString> &name);
