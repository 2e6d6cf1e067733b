/*
 * Passes an attachment row to the shared helpers for its text, JSON and hash, and describes its
 * table.
 */
#include "app/data/local/attachment_row.h"

#include "app/data/local/local_row_format.h"

QString AttachmentRow::toString() const { return row_format::toString("AttachmentRow", *this); }

Json AttachmentRow::toJson() const { return row_format::toJson(*this); }

size_t qHash(const AttachmentRow &row, size_t seed) { return row_format::rowHash(row, seed); }

const TableSpec &attachmentsTableSpec() {
  // Built at the first call; later calls get a reference to the same object.
  static const TableSpec spec = tableSpecOf(QStringLiteral("attachments"), attachmentFields, QStringLiteral("id"));
  return spec;
}
