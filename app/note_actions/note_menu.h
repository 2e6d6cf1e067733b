#pragma once
// The one menu of a note, as the note list's row menu and the editor's action bar show it.
#include <QList>
#include <QString>
#include <optional>

#include "app/data/share.h"

class AppLocalizations;

// A label and the value handed to the dispatcher; the divider has an empty label and "__div__".
struct NoteMenuEntry {
  QString label;
  QString value;
  bool operator==(const NoteMenuEntry &) const = default;
};

inline const QString noteMenuDivider = QStringLiteral("__div__");

// What the menu depends on besides the note itself.
struct NoteMenuFacts {
  std::optional<Share> incomingShare;  // the accepted share that covers the note, if any
  bool insideSharedWorkspace = false;  // the note lies in a shared agent workspace
  bool pinned = false;                 // a shortcut points to the note
  bool locked = false;
  bool phoneLayout = false;
  QString noteId;
};

QList<NoteMenuEntry> noteMenuItems(const NoteMenuFacts &facts, const AppLocalizations &l10n);
