/*
 * Gives note rows their text, JSON and hash through row_format, and builds the table description
 * once, on first use, for all callers to share.
 */
#include "app/data/local/note_row.h"

#include "app/data/local/local_row_format.h"

QString NoteRow::toString() const { return row_format::toString("NoteRow", *this); }

Json NoteRow::toJson() const { return row_format::toJson(*this); }

size_t qHash(const NoteRow &row, size_t seed) { return row_format::rowHash(row, seed); }

const TableSpec &notesTableSpec() {
  static const TableSpec spec = tableSpecOf(QStringLiteral("notes"), noteFields, QStringLiteral("id"));
  return spec;
}
