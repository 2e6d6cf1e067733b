#include "app/data/local/note_row.h"

#include "app/data/local/local_row_format.h"

QString NoteRow::toString() const { return row_format::toString("NoteRow", *this); }

Json NoteRow::toJson() const { return row_format::toJson(*this); }

size_t qHash(const NoteRow &row, size_t seed) { return row_format::rowHash(row, seed); }

const TableSpec &notesTableSpec() {
  static const TableSpec spec{
      QStringLiteral("notes"),
      {
          {QStringLiteral("id"), ColumnKind::text, false, QString(), true},
          {QStringLiteral("folder_id"), ColumnKind::text, true, QString(), false},
          {QStringLiteral("title"), ColumnKind::text, false, QStringLiteral("''"), false},
          {QStringLiteral("content"), ColumnKind::json, true, QString(), false},
          {QStringLiteral("search_text"), ColumnKind::text, false, QStringLiteral("''"), false},
          {QStringLiteral("tags"), ColumnKind::json, false, QStringLiteral("'[]'"), false},
          {QStringLiteral("locked"), ColumnKind::flag, false, QStringLiteral("0"), false},
          {QStringLiteral("is_template"), ColumnKind::flag, false, QStringLiteral("0"), false},
          {QStringLiteral("has_open_todos"), ColumnKind::flag, false, QStringLiteral("0"), false},
          {QStringLiteral("has_attachments"), ColumnKind::flag, false, QStringLiteral("0"), false},
          {QStringLiteral("lock_pin_hash"), ColumnKind::text, true, QString(), false},
          {QStringLiteral("last_opened_at"), ColumnKind::dateTime, true, QString(), false},
          {QStringLiteral("created_at"), ColumnKind::dateTime, false, QString(), true},
          {QStringLiteral("updated_at"), ColumnKind::dateTime, false, QString(), true},
          {QStringLiteral("dirty"), ColumnKind::flag, false, QStringLiteral("0"), false},
          {QStringLiteral("deleted_at"), ColumnKind::dateTime, true, QString(), false},
          {QStringLiteral("synced_at"), ColumnKind::dateTime, true, QString(), false},
          {QStringLiteral("server_updated_at"), ColumnKind::dateTime, true, QString(), false},
      },
      QStringLiteral("id")};
  return spec;
}
