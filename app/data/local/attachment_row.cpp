#include "app/data/local/attachment_row.h"

#include "app/data/local/local_row_format.h"

QString AttachmentRow::toString() const { return row_format::toString("AttachmentRow", *this); }

Json AttachmentRow::toJson() const { return row_format::toJson(*this); }

size_t qHash(const AttachmentRow &row, size_t seed) { return row_format::rowHash(row, seed); }

const TableSpec &attachmentsTableSpec() {
  static const TableSpec spec{
      QStringLiteral("attachments"),
      {
          {QStringLiteral("id"), ColumnKind::text, false, QString(), true},
          {QStringLiteral("note_id"), ColumnKind::text, false, QString(), true},
          {QStringLiteral("storage_path"), ColumnKind::text, false, QString(), true},
          {QStringLiteral("file_name"), ColumnKind::text, false, QStringLiteral("''"), false},
          {QStringLiteral("mime"), ColumnKind::text, false, QStringLiteral("''"), false},
          {QStringLiteral("size_bytes"), ColumnKind::integer, false, QStringLiteral("0"), false},
          {QStringLiteral("hash"), ColumnKind::text, true, QString(), false},
          {QStringLiteral("local_path"), ColumnKind::text, true, QString(), false},
          {QStringLiteral("upload_pending"), ColumnKind::flag, false, QStringLiteral("0"), false},
          {QStringLiteral("download_pending"), ColumnKind::flag, false, QStringLiteral("0"), false},
          {QStringLiteral("deleted_at"), ColumnKind::dateTime, true, QString(), false},
          {QStringLiteral("synced_at"), ColumnKind::dateTime, true, QString(), false},
      },
      QStringLiteral("id")};
  return spec;
}
