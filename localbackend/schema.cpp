/*
 * Describes the backend's tables as data and turns that description into SQLite tables, indexes
 * and triggers. The constructor fills one list of tables, which backend() shares across the
 * process; the row rules look up tables and columns in it by name, and createStatements() walks
 * the same list to write its SQL. addMissingColumns() adds to stored tables the columns they lack,
 * so the tables must exist before it runs. keepVaultNotesWithoutVersions() needs both notes and
 * note_versions, with notes.is_vault present, so it belongs after the other two. Usage counters
 * are kept by triggers written here, inside the same transaction as the change they count.
 */
#include "localbackend/schema.h"

#include "localbackend/sqlite_db.h"
#include <utility>

namespace localbackend {

namespace {

using T = ColumnType;
using D = ColumnDefault;

// `text` matters only with D::text, as in col("format", T::text, D::text, "doc"). The fallback
// stays in this description: createStatements() writes no DEFAULT clause, so an SQL insert that
// leaves the column out stores NULL. Names pass through fromLatin1, so they must be plain Latin-1
// literals.
ColumnDef col(const char *name, ColumnType type, ColumnDefault fallback = D::null, const char *text = "") {
  return ColumnDef{QString::fromLatin1(name), type, fallback, QString::fromLatin1(text)};
}

// Takes the column by value and hands back the changed copy, so it can wrap a col() call inside a
// column list. Columns not wrapped keep the access that ColumnDef itself starts with.
ColumnDef withAccess(ColumnDef column, ColumnAccess access) {
  column.access = access;
  return column;
}

// Sets the usage counters of the user `user` (an expression of a trigger's row). Given what the
// row moved (`notesMoved`, `bytesMoved`), the stored counters move by that much, so that a write
// costs the same however many rows the user holds; a user without stored counters yet, or
// without `notesMoved`, is counted in full.
QString setUsageCounters(const QString &user, const QString &notesMoved = {}, const QString &bytesMoved = {}) {
  // Notes with deleted_at set are left out, so moving a note to the trash lowers the count at
  // once, before its row is gone. The triggers' per-row terms must use this same test, or the
  // moved and the full counts would drift apart.
  QString notes = QStringLiteral("(SELECT count(*) FROM notes WHERE owner_id = %1 AND deleted_at IS NULL)").arg(user);
  // sum() over no rows is NULL in SQL, so coalesce turns a user without attachments into 0.
  // Attachments of a trashed note still count as long as their own rows exist.
  QString bytes =
      QStringLiteral("(SELECT coalesce(sum(size_bytes), 0) FROM attachments WHERE owner_id = %1)").arg(user);
  // `notesMoved` alone decides between moving and counting, so `bytesMoved` must come with it:
  // left empty, it would give "storage_bytes + ()", which is no valid SQL. The full count remains
  // as the fallback inside coalesce. It runs after the row has changed and so already includes
  // that change, which is why the moved amount is not added to it.
  if (!notesMoved.isEmpty()) {
    // The three-argument arg() fills all places in one pass, so text put in for one place is not
    // searched for the next. The parentheses around %1 keep a difference such as "a - b" one term.
    notes = QStringLiteral("coalesce((SELECT note_count + (%1) FROM usage_counters WHERE user_id = %2), %3)")
                .arg(notesMoved, user, notes);
    bytes = QStringLiteral("coalesce((SELECT storage_bytes + (%1) FROM usage_counters WHERE user_id = %2), %3)")
                .arg(bytesMoved, user, bytes);
  }
  // The values are worked out before the old counter row is replaced, so they can still read it.
  // With note_count 4 stored and one live note inserted, the subquery gives 4 + 1 and the row is
  // rewritten with 5. Replacing relies on user_id being the primary key of usage_counters; without
  // that key each write would add a row. The leading space and closing semicolon let two such
  // statements follow each other in one trigger body.
  return QStringLiteral(
             " INSERT OR REPLACE INTO usage_counters (user_id, note_count, storage_bytes) VALUES (%1, %2, %3);")
      .arg(user, notes, bytes);
}

// The declared type sets SQLite's column affinity, and with it how values compare. Timestamps must
// be INTEGER: in a TEXT column numbers would be stored as text, where "10" sorts before "9".
const char *sqlType(ColumnType type) {
  switch (type) {
    case T::boolean:
    case T::integer:
    case T::timestamp: return "INTEGER";
    case T::real: return "REAL";
    // Uuid, text and json columns end up here, and so would a column type added later without a
    // case of its own.
    default: return "TEXT";
  }
}

}  // namespace

// Names compare case-sensitively, although SQLite's own do not, so "Title" finds nothing where
// "title" does. The pointer leads into this table's list and lasts as long as the table does; for
// tables of Schema::backend() that is until the program ends. An unknown name gives null, which
// callers must check when the name comes from a client.
const ColumnDef *TableDef::column(const QString &name) const {
  for (const ColumnDef &c : columns)
    if (c.name == name) return &c;
  return nullptr;
}

QStringList TableDef::columnNames() const {
  QStringList names;
  for (const ColumnDef &c : columns) names << c.name;
  return names;
}

// Leaves out contact_config's smtp_password, the one write-only column, but keeps has_password,
// which is how a reader learns that a password is stored. Build whatever is sent back to a client
// from this list rather than from columnNames().
QStringList TableDef::readableColumnNames() const {
  QStringList names;
  for (const ColumnDef &c : columns)
    if (c.access != ColumnAccess::writeOnlySecret) names << c.name;
  return names;
}

// Each entry gives, in order, the name, columns, primary key, further unique keys, owner column,
// visibility and two flags. The flags are positional, so a table that needs the second must write
// out the first even when it is false. No foreign keys are declared, which lets a note arrive
// before the folder it names.
Schema::Schema() {
  const QString id = QStringLiteral("id");
  // checkRowWrite() names the columns that only the owner may change as literal text: the key, the
  // owner, the folder, the lock and the vault columns. Renaming one of them here without changing
  // that list would leave the renamed column open to everyone with edit rights.
  _tables.append(TableDef{QStringLiteral("notes"),
                          {col("id", T::uuid, D::newUuid), col("owner_id", T::uuid), col("folder_id", T::uuid),
                           col("title", T::text, D::emptyText), col("content", T::json, D::emptyObject),
                           col("format", T::text, D::text, "doc"), col("search_text", T::text, D::emptyText),
                           col("tags", T::json, D::emptyArray), col("locked", T::boolean, D::falseValue),
                           col("lock_pin_hash", T::text), col("ai_touched_at", T::timestamp),
                           col("has_attachments", T::boolean, D::falseValue),
                           col("has_open_todos", T::boolean, D::falseValue),
                           col("is_template", T::boolean, D::falseValue), col("is_vault", T::boolean, D::falseValue),
                           col("ciphertext", T::text), col("note_key_wrapped", T::text), col("cipher_alg", T::text),
                           col("created_at", T::timestamp, D::now), col("updated_at", T::timestamp, D::now),
                           col("deleted_at", T::timestamp)},
                          {id},
                          {},
                          QStringLiteral("owner_id"),
                          Visibility::notes,
                          true});
  // parent_id does for folders what folder_id does for notes: checkRowWrite() lets a change
  // through only when the new parent is null, not stored yet, or a folder the writer may change.
  _tables.append(TableDef{QStringLiteral("folders"),
                          {col("id", T::uuid, D::newUuid), col("parent_id", T::uuid), col("name", T::text, D::emptyText),
                           col("note_sort", T::text), col("locked", T::boolean, D::falseValue),
                           col("lock_pin_hash", T::text), col("agent_workspace", T::boolean, D::falseValue),
                           col("owner_id", T::uuid), col("created_at", T::timestamp, D::now),
                           col("updated_at", T::timestamp, D::now), col("deleted_at", T::timestamp)},
                          {id},
                          {},
                          QStringLiteral("owner_id"),
                          Visibility::folders,
                          true});
  // Visibility::byNote makes checkRowWrite() demand edit rights on the note whenever note_id is
  // set or changed, besides the owner rule. size_bytes feeds the owner's storage_bytes through the
  // usage triggers, where a NULL size counts as 0.
  _tables.append(TableDef{QStringLiteral("attachments"),
                          {col("id", T::uuid, D::newUuid), col("note_id", T::uuid, D::none),
                           col("storage_path", T::text, D::none), col("file_name", T::text, D::none),
                           col("mime", T::text, D::none), col("size_bytes", T::integer, D::none), col("hash", T::text),
                           col("owner_id", T::uuid), col("created_at", T::timestamp, D::now),
                           col("is_encrypted", T::boolean, D::falseValue), col("key_wrapped", T::text),
                           col("enc_alg", T::text)},
                          {id},
                          {},
                          QStringLiteral("owner_id"),
                          Visibility::byNote});
  // The vault key, wrapped twice; one row per user, only ever seen by that user.
  _tables.append(TableDef{QStringLiteral("vault_keys"),
                          {col("owner_id", T::uuid), col("vk_pin", T::text, D::none), col("salt_pin", T::text, D::none),
                           col("vk_recovery", T::text, D::none), col("salt_recovery", T::text, D::none),
                           col("created_at", T::timestamp, D::now), col("updated_at", T::timestamp, D::now)},
                          {QStringLiteral("owner_id")},
                          {},
                          QStringLiteral("owner_id"),
                          Visibility::ownerOnly});
  // On a new share fillServerColumns() overwrites owner_email, owner_name and status whatever the
  // client sent, so "pending" holds there even without the default. checkShareWrite() dereferences
  // the lookup of grantee_id without a null check, so that column must keep its name.
  _tables.append(TableDef{QStringLiteral("shares"),
                          {col("id", T::uuid, D::newUuid), col("note_id", T::uuid), col("folder_id", T::uuid),
                           col("invited_email", T::text, D::none), col("grantee_id", T::uuid), col("owner_id", T::uuid),
                           col("owner_email", T::text), col("owner_name", T::text),
                           col("permission", T::text, D::text, "read"), col("status", T::text, D::text, "pending"),
                           col("created_at", T::timestamp, D::now)},
                          {id},
                          {},
                          QStringLiteral("owner_id"),
                          Visibility::shares});
  // No visibility is given, so the one TableDef starts with applies; note_opens and mcp_grants
  // below do the same.
  _tables.append(TableDef{QStringLiteral("shortcuts"),
                          {col("id", T::uuid, D::newUuid), col("note_id", T::uuid), col("folder_id", T::uuid),
                           col("position", T::integer), col("owner_id", T::uuid), col("created_at", T::timestamp, D::now)},
                          {id},
                          {},
                          QStringLiteral("owner_id")});
  // The key is the pair of user and note, so there is at most one row for each pair: opening a
  // note again can only change opened_at, not add a second row.
  _tables.append(TableDef{QStringLiteral("note_opens"),
                          {col("user_id", T::uuid), col("note_id", T::uuid, D::none),
                           col("opened_at", T::timestamp, D::now)},
                          {QStringLiteral("user_id"), QStringLiteral("note_id")},
                          {},
                          QStringLiteral("user_id")});
  // Vault notes may have no rows here; the triggers of keepVaultNotesWithoutVersions() see to
  // that, on top of the byNote check in checkRowWrite().
  _tables.append(TableDef{QStringLiteral("note_versions"),
                          {col("id", T::uuid, D::newUuid), col("note_id", T::uuid, D::none),
                           col("title", T::text, D::emptyText), col("content", T::json, D::emptyObject),
                           col("owner_id", T::uuid), col("created_at", T::timestamp, D::now)},
                          {id},
                          {},
                          QStringLiteral("owner_id"),
                          Visibility::byNote});
  _tables.append(TableDef{QStringLiteral("user_settings"),
                          {col("user_id", T::uuid), col("settings", T::json, D::emptyObject),
                           col("updated_at", T::timestamp, D::now)},
                          {QStringLiteral("user_id")},
                          {},
                          QStringLiteral("user_id"),
                          Visibility::ownerOnly,
                          true});
  // Grants of AI clients, made by the user's consent to a client; the user changes scope, writing
  // and revocation, never whose grant it is.
  _tables.append(TableDef{QStringLiteral("mcp_grants"),
                          {col("id", T::uuid, D::newUuid), col("user_id", T::uuid), col("client_name", T::text),
                           col("scope", T::json, D::emptyObject), col("can_write", T::boolean, D::falseValue),
                           col("created_at", T::timestamp, D::now), col("last_used_at", T::timestamp),
                           col("revoked_at", T::timestamp)},
                          {id},
                          {},
                          QStringLiteral("user_id")});
  // Written by the authentication service and the edge functions only.
  _tables.append(TableDef{QStringLiteral("profiles_dec"),
                          {col("id", T::uuid), col("email", T::text, D::emptyText), col("role", T::text, D::text, "user"),
                           col("company_id", T::uuid), col("first_name", T::text), col("infix", T::text),
                           col("last_name", T::text), col("active", T::boolean), col("mfa", T::boolean),
                           col("vault_notes", T::integer), col("vault_attachments", T::integer),
                           col("created_at", T::timestamp, D::now), col("last_sign_in_at", T::timestamp),
                           col("last_active_at", T::timestamp), col("auth_providers", T::json, D::emptyArray)},
                          {id},
                          {},
                          id,
                          Visibility::ownerOnly,
                          false,
                          true});
  _tables.append(TableDef{QStringLiteral("legal_consents"),
                          {col("id", T::uuid, D::newUuid), col("user_id", T::uuid), col("doc", T::text),
                           col("doc_version", T::text), col("accepted_at", T::timestamp, D::now), col("lang", T::text),
                           col("ip", T::text), col("source", T::text)},
                          {id},
                          {},
                          QStringLiteral("user_id"),
                          Visibility::managedUser,
                          false,
                          true});
  // Uses of a grant, written by the server that answers the AI clients.
  _tables.append(TableDef{QStringLiteral("mcp_access_log"),
                          {col("id", T::uuid, D::newUuid), col("grant_id", T::uuid), col("user_id", T::uuid),
                           col("tool", T::text), col("count", T::integer), col("at", T::timestamp, D::now)},
                          {id},
                          {},
                          QStringLiteral("user_id"),
                          Visibility::ownerOnly,
                          false,
                          true});
  // Rows come from the usage triggers that createStatements() writes, which address all three
  // columns by name and rely on user_id as the key.
  _tables.append(TableDef{QStringLiteral("usage_counters"),
                          {col("user_id", T::uuid), col("note_count", T::integer), col("storage_bytes", T::integer)},
                          {QStringLiteral("user_id")},
                          {},
                          QStringLiteral("user_id"),
                          Visibility::managedUser,
                          false,
                          true});
  // Administration: companies (system administrators add them), and what the server records about
  // itself (its retention runs, the alerts it sent, its health samples), read by system administrators.
  _tables.append(TableDef{QStringLiteral("companies"),
                          {col("id", T::uuid, D::newUuid), col("name", T::text, D::emptyText),
                           col("created_at", T::timestamp, D::now)},
                          {id},
                          {},
                          QString(),
                          Visibility::systemAdmins});
  // An empty owner column means that createStatements() makes no owner index and checkRowWrite()
  // skips its owner rule; access then rests on the visibility and the flags alone.
  _tables.append(TableDef{QStringLiteral("retention_runs"),
                          {col("id", T::uuid, D::newUuid), col("task", T::text, D::emptyText),
                           col("ran_at", T::timestamp, D::now), col("ok", T::boolean), col("result", T::json)},
                          {id},
                          {},
                          QString(),
                          Visibility::systemAdmins,
                          false,
                          true});
  // Keyed by the alert's own key instead of a generated id, so repeats of one alert share a row
  // and its two counts.
  _tables.append(TableDef{QStringLiteral("ops_alerts"),
                          {col("key", T::text), col("last_sent_at", T::timestamp, D::now), col("send_count", T::integer),
                           col("suppressed_count", T::integer), col("last_subject", T::text)},
                          {QStringLiteral("key")},
                          {},
                          QString(),
                          Visibility::systemAdmins,
                          false,
                          true});
  _tables.append(TableDef{QStringLiteral("server_health_samples"),
                          {col("id", T::uuid, D::newUuid), col("collected_at", T::timestamp, D::now),
                           col("data", T::json, D::emptyObject)},
                          {id},
                          {},
                          QString(),
                          Visibility::systemAdmins,
                          false,
                          true});
  // The contact form's delivery settings: one row (id 1) that the server makes; administrators
  // read and change it. The SMTP password is written, never read back: has_password tells
  // whether one is stored.
  _tables.append(TableDef{QStringLiteral("contact_config"),
                          {col("id", T::integer), col("smtp_host", T::text), col("smtp_port", T::integer),
                           col("smtp_user", T::text), col("smtp_secure", T::boolean), col("to_address", T::text),
                           col("from_address", T::text), col("max_per_day", T::integer),
                           withAccess(col("smtp_password", T::text), ColumnAccess::writeOnlySecret),
                           withAccess(col("has_password", T::boolean, D::falseValue), ColumnAccess::serverKept),
                           col("updated_at", T::timestamp, D::now)},
                          {id},
                          {},
                          QString(),
                          Visibility::administrators,
                          true});
  // The e-mail sequence service's start signals ("wrenpost-dispatch" delivers them) and the
  // addresses that unsubscribed from it; written by the server, read by system administrators.
  _tables.append(TableDef{QStringLiteral("wrenpost_outbox"),
                          {col("id", T::uuid, D::newUuid), col("event", T::text, D::emptyText), col("user_id", T::uuid),
                           col("email", T::text), col("lang", T::text), col("status", T::text, D::text, "pending"),
                           col("attempts", T::integer), col("sequence_code", T::text), col("http_status", T::integer),
                           col("error", T::text), col("test_email", T::text), col("created_at", T::timestamp, D::now)},
                          {id},
                          {},
                          QString(),
                          Visibility::systemAdmins,
                          false,
                          true});
  _tables.append(TableDef{QStringLiteral("wrenpost_optouts"),
                          {col("email", T::text), col("created_at", T::timestamp, D::now)},
                          {QStringLiteral("email")},
                          {},
                          QString(),
                          Visibility::systemAdmins,
                          false,
                          true});
}

// The list is built on the first call, once even when several threads arrive together, and never
// changes afterwards. References and pointers into it may therefore be kept.
const Schema &Schema::backend() {
  static const Schema schema;
  return schema;
}

// Gives null for a name that is not listed, and that includes tables that do exist in the
// database: auth_users, which the row rules query, is not described here.
const TableDef *Schema::table(const QString &name) const {
  for (const TableDef &t : _tables)
    if (t.name == name) return &t;
  return nullptr;
}

// Tables, indexes and the password triggers are made only if absent, so editing their text here
// does not alter a database that already has them. The usage triggers are dropped and made again,
// so edits to those do take effect. The password trigger on updates watches smtp_password alone,
// so its own write to has_password does not set it off again.
QString Schema::createStatements() const {
  QString sql;
  for (const TableDef &t : _tables) {
    QStringList parts;
    for (const ColumnDef &c : t.columns) parts << c.name + QLatin1Char(' ') + QLatin1String(sqlType(c.type));
    // Written as a table constraint so that a key of several columns works too: note_opens gets
    // "PRIMARY KEY (user_id,note_id)".
    parts << QStringLiteral("PRIMARY KEY (") + t.primaryKey.join(QLatin1Char(',')) + QLatin1Char(')');
    for (const QStringList &key : t.uniqueKeys) parts << QStringLiteral("UNIQUE (") + key.join(QLatin1Char(',')) + QLatin1Char(')');
    sql += QStringLiteral("CREATE TABLE IF NOT EXISTS ") + t.name + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) +
           QStringLiteral(");\n");
    // The owner column may have another name, such as user_id, or id for profiles_dec. The test
    // keeps a table that gives owner_id as its owner from getting an index on a column it lacks.
    if (!t.ownerColumn.isEmpty() && (t.hasColumn(QStringLiteral("owner_id")) || t.ownerColumn != QLatin1String("owner_id")))
      sql += QStringLiteral("CREATE INDEX IF NOT EXISTS ") + t.name + QStringLiteral("_owner ON ") + t.name +
             QStringLiteral(" (") + t.ownerColumn + QStringLiteral(");\n");
  }
  // Whether a contact SMTP password is stored, kept by the server as the (sealed) password changes.
  for (const char *event : {"INSERT", "UPDATE OF smtp_password"})
    sql += QStringLiteral("CREATE TRIGGER IF NOT EXISTS contact_config_password_%1 AFTER %2 ON contact_config BEGIN"
                          " UPDATE contact_config SET has_password = (coalesce(NEW.smtp_password, '') != '')"
                          " WHERE rowid = NEW.rowid; END;\n")
               .arg(QString::fromLatin1(event).section(QLatin1Char(' '), 0, 0).toLower(), QLatin1String(event));
  // The server keeps each user's usage counters current as notes and attachments change. The
  // triggers are made anew at every start, so that a data folder made before gets them as they are now.
  struct Usage {
    // Goes into the trigger names as well, as in usage_notes_insert, so the two tables' triggers
    // do not clash.
    const char *table;
    const char *notes;  // what a row (%1) adds to note_count
    const char *bytes;  // and to storage_bytes
  };
  // Notes move only the note count and attachments only the bytes; the "0" leaves the other
  // counter as it was.
  for (const Usage &u :
       {Usage{"notes", "(%1.deleted_at IS NULL)", "0"}, Usage{"attachments", "0", "coalesce(%1.size_bytes, 0)"}}) {
    // Uses replace() because a plain "0" has no place to fill, and arg() would print a warning
    // about that.
    const auto adds = [](const char *what, const char *row) {
      return QString::fromLatin1(what).replace(QLatin1String("%1"), QLatin1String(row));
    };
    // The body is joined on after arg() has run, so a percent sign inside it is not taken for a
    // place to fill.
    const auto trigger = [&](const char *name, const char *event, const char *when, const QString &body) {
      sql += QStringLiteral("DROP TRIGGER IF EXISTS usage_%1_%2;\nCREATE TRIGGER usage_%1_%2 AFTER %3 ON %1%4 BEGIN")
                 .arg(QLatin1String(u.table), QLatin1String(name), QLatin1String(event), QLatin1String(when)) +
             body + QStringLiteral(" END;\n");
    };
    trigger("insert", "INSERT", "",
            setUsageCounters(QStringLiteral("NEW.owner_id"), adds(u.notes, "NEW"), adds(u.bytes, "NEW")));
    // Removing a note that was already in the trash gives -(0), so it is not subtracted a second
    // time.
    trigger("delete", "DELETE", "",
            setUsageCounters(QStringLiteral("OLD.owner_id"), QStringLiteral("-") + adds(u.notes, "OLD"),
                             QStringLiteral("-") + adds(u.bytes, "OLD")));
    // The difference covers every kind of edit: trashing a note gives 0 - 1, restoring it 1 - 0,
    // and changing its title 1 - 1. IS, unlike =, treats two NULL owners as equal, so exactly one
    // of the two update triggers fires for each row.
    trigger("update", "UPDATE", " WHEN OLD.owner_id IS NEW.owner_id",
            setUsageCounters(QStringLiteral("NEW.owner_id"),
                             adds(u.notes, "NEW") + QStringLiteral(" - ") + adds(u.notes, "OLD"),
                             adds(u.bytes, "NEW") + QStringLiteral(" - ") + adds(u.bytes, "OLD")));
    // A row that changes hands leaves one user's counts and joins the other's.
    trigger("update_owner", "UPDATE", " WHEN OLD.owner_id IS NOT NEW.owner_id",
            setUsageCounters(QStringLiteral("OLD.owner_id")) + setUsageCounters(QStringLiteral("NEW.owner_id")));
  }
  return sql;
}

// Only adds: a column dropped from the description stays in the database, and a changed type or
// key is not applied. Rows already stored hold NULL in an added column, whatever default the
// description gives, so readers must cope with that.
void addMissingColumns(SqliteDb &db, const Schema &schema) {
  for (const TableDef &t : schema.tables()) {
    QStringList present;
    for (const SqlRow &row : db.query(QStringLiteral("PRAGMA table_info(") + t.name + QLatin1Char(')'), {}))
      present << std::get<QString>(row[1]);
    for (const ColumnDef &c : t.columns)
      if (!present.contains(c.name))
        db.exec(QStringLiteral("ALTER TABLE ") + t.name + QStringLiteral(" ADD COLUMN ") + c.name + QLatin1Char(' ') +
                QLatin1String(sqlType(c.type)) + QLatin1Char(';'));
  }
}

// Holds the rule in the database itself, so it applies to whichever code writes the rows. A note
// that becomes a vault note loses its versions, and a version can be neither added to a vault note
// nor moved to one.
void keepVaultNotesWithoutVersions(SqliteDb &db) {
  // Shared tail of the insert and update triggers. ABORT undoes the whole statement that fired it,
  // and the message matches the wording of refuseRowWrite(). A version whose note is not stored
  // passes, as EXISTS finds nothing.
  const QString refused = QStringLiteral(
      " ON note_versions WHEN EXISTS (SELECT 1 FROM notes WHERE notes.id = NEW.note_id AND notes.is_vault = 1)"
      " BEGIN SELECT RAISE(ABORT, 'new row violates row-level security policy for table \"note_versions\"'); END;");
  // The closing DELETE runs at every call and clears versions of notes that were vault notes
  // before the triggers existed. The triggers cannot refuse it, since they watch only inserts and
  // updates of note_versions.
  db.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS vault_note_drops_versions AFTER UPDATE OF is_vault ON notes"
                         " WHEN NEW.is_vault = 1 BEGIN DELETE FROM note_versions WHERE note_id = NEW.id; END;"
                         "CREATE TRIGGER IF NOT EXISTS vault_note_refuses_new_versions BEFORE INSERT") +
          refused + QStringLiteral("CREATE TRIGGER IF NOT EXISTS vault_note_refuses_moved_versions BEFORE UPDATE") + refused +
          QStringLiteral("DELETE FROM note_versions WHERE note_id IN (SELECT id FROM notes WHERE is_vault = 1);"));
}

}  // namespace localbackend
