/*
 * Builds the queries that walk one owner's rows in pages, each starting after the cursor. A caller
 * runs the page query, advances the cursor with the last row received, and asks again.
 */
#include "app/backend/keyset_page.h"

#include "app/backend/backend_client.h"

void KeysetCursor::advance(const Json &row) {
  time = jsonString(row, "updated_at", time);
  id = jsonString(row, "id", id);
}

// The sort order must match the cursor's pair: with a page size of 1 and rows (10:00, a), (10:00,
// b), the second page finds b by its id.
DataQuery keysetPageQuery(BackendClient &client, const QString &table, const QString &columns, const QString &ownerId,
                          const KeysetCursor &cursor, int pageSize) {
  DataQuery query = client.from(table);
  query.select(columns)
      .eq(QStringLiteral("owner_id"), ownerId)
      .orFilter(keysetOrFilter(cursor.time, cursor.id))
      .order(QStringLiteral("updated_at"), Order::asc)
      .order(QStringLiteral("id"), Order::asc)
      .limit(pageSize);
  return query;
}

DataQuery keysetCountQuery(BackendClient &client, const QString &table, const QString &ownerId,
                           const KeysetCursor &cursor) {
  DataQuery query = client.from(table);
  query.select(QStringLiteral("id"))
      .eq(QStringLiteral("owner_id"), ownerId)
      .orFilter(keysetOrFilter(cursor.time, cursor.id))
      .count(true);
  return query;
}
