/*
 * Maps each preview mode to its stored name and back; the reverse lookup compares against the
 * names the forward one produces, so the two directions cannot drift apart.
 */
#include "app/settings/attachment_preview_mode.h"

QString attachmentPreviewName(AttachmentPreviewMode mode) {
  switch (mode) {
    case AttachmentPreviewMode::always: return QStringLiteral("always");
    case AttachmentPreviewMode::wideOnly: return QStringLiteral("wideOnly");
    case AttachmentPreviewMode::never: return QStringLiteral("never");
  }
  // Reached only by a value outside the three enumerators, such as one cast from an integer.
  return QStringLiteral("wideOnly");
}

AttachmentPreviewMode attachmentPreviewFromName(const std::optional<QString> &name) {
  if (!name) return AttachmentPreviewMode::wideOnly;
  for (AttachmentPreviewMode mode :
       {AttachmentPreviewMode::always, AttachmentPreviewMode::wideOnly, AttachmentPreviewMode::never})
    if (attachmentPreviewName(mode) == *name) return mode;
  return AttachmentPreviewMode::wideOnly;
}
