/*
 * Converts a note order to its stored name and back through one table of names.
 */
#include "app/data/note_sort.h"

namespace {
// Indexed by Value, so the names must stand in the enum's declared order: kNames[2] is
// "updatedDesc".
const char *const kNames[] = {"titleAsc", "titleDesc", "updatedDesc", "updatedAsc", "createdDesc", "createdAsc"};
}

NoteSort NoteSort::parse(const QString &text) {
  for (Value v : values())
    if (text == QLatin1String(kNames[v])) return v;
  return updatedDesc;
}

QString NoteSort::name() const { return QLatin1String(kNames[_value]); }

QString NoteSort::toString() const { return QStringLiteral("NoteSort.") + name(); }
