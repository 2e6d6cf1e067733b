/*
 * Builds list records from backend rows, with the search text cut down to a snippet, and derives
 * changed copies of them.
 */
#include "app/data/note_meta.h"

#include "app/data/record_reading.h"

using namespace record_reading;

QString noteSnippet(QString searchText) {
  constexpr int kMax = 140;
  // In place: a list maps thousands of these, and a text read for it is its own.
  if (searchText.size() > kMax) {
    // The cut comes before the trim, so leading spaces count towards the 140 and a space just
    // before the ellipsis stays. A text of 200 units becomes 141 at most.
    searchText.truncate(kMax);
    searchText.append(QChar(0x2026));
  }
  return std::move(searchText).trimmed();
}

NoteMeta NoteMeta::fromJson(const Json &row) {
  requireObject(row, "note");
  NoteMeta m;
  m.id = requiredText(row, "id");
  m.folderId = optionalText(row, "folder_id");
  m.title = textOr(row, "title", {});
  m.createdAt = strictTime(row, "created_at");
  m.updatedAt = strictTime(row, "updated_at");
  m.deletedAt = lenientTime(row, "deleted_at");
  m.aiTouchedAt = lenientTime(row, "ai_touched_at");
  m.hasAttachments = flag(row, "has_attachments");
  m.snippet = noteSnippet(textOr(row, "search_text", {}));
  // A missing or null key leaves the tags empty; another value that is not a list is refused, with
  // its JSON type in the message.
  auto tags = row.find("tags");
  if (tags != row.end() && !tags->is_null()) {
    if (!tags->is_array())
      throw RecordError(QStringLiteral("type error: \"tags\" must be a list or null, not %1")
                            .arg(QLatin1String(tags->type_name())));
    for (const Json &t : *tags) m.tags.append(textForm(t));
  }
  m.locked = flag(row, "locked");
  m.lockPinHash = optionalText(row, "lock_pin_hash");
  return m;
}

NoteMeta NoteMeta::copyWith(const NoteMetaChanges &changes) const {
  NoteMeta c = *this;
  if (changes.folderId) c.folderId = *changes.folderId;
  if (changes.title) c.title = *changes.title;
  if (changes.tags) c.tags = *changes.tags;
  if (changes.locked) c.locked = *changes.locked;
  // An empty slot keeps the old hash, so a copy can get another hash but cannot drop the one it
  // has.
  if (changes.lockPinHash) c.lockPinHash = *changes.lockPinHash;
  c.deletedAt.reset();
  return c;
}
