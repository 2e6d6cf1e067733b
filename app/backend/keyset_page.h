#pragma once
// Paging through changed rows by a keyset cursor on (updated_at, id): each page asks for rows
// after the cursor in that order, so rows with the same update time are neither lost nor repeated
// at a page boundary.
#include <QString>

#include "app/backend/data_query.h"

struct KeysetCursor {
  QString time;  // updated_at of the last row received, as the server wrote it
  QString id;    // id of that row

  // Moves past `row` (its "updated_at" and "id").
  void advance(const Json &row);
};

// GET <table>?select=<columns>&owner_id=eq.<owner>&or=(<keyset>)&order=updated_at.asc.nullslast,
// id.asc.nullslast&limit=<pageSize>
DataQuery keysetPageQuery(BackendClient &client, const QString &table, const QString &columns, const QString &ownerId,
                          const KeysetCursor &cursor, int pageSize);
// The exact number of rows after the cursor, without rows (HEAD with Prefer: count=exact).
DataQuery keysetCountQuery(BackendClient &client, const QString &table, const QString &ownerId,
                           const KeysetCursor &cursor);
