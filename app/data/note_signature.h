#pragma once
// What an import compares to find duplicate notes. Built from local rows or in memory, never from JSON.
#include <QString>
#include <optional>

struct NoteSignature {
  QString id;
  QString title;
  QString text;                     // the note's search text
  std::optional<QString> folderId;  // none for a note at the root
  bool operator==(const NoteSignature &) const = default;
};
