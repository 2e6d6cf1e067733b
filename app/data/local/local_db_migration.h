#pragma once
// Creation of a new local database file and the upgrade of older files to the current schema.
class SqliteConnection;

namespace local_db_migration {
// Creates folders, notes, attachments and sync_meta in their current form (when missing).
void createAll(SqliteConnection &conn);
// Runs every upgrade step whose threshold lies above `from`, in order.
void upgrade(SqliteConnection &conn, int from, int to);
}  // namespace local_db_migration
