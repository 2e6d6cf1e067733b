#include "localbackend/schema.h"

namespace localbackend {

namespace {

using T = ColumnType;
using D = ColumnDefault;

ColumnDef col(const char *name, ColumnType type, ColumnDefault fallback = D::null, const char *text = "") {
  return ColumnDef{QString::fromLatin1(name), type, fallback, QString::fromLatin1(text)};
}

const char *sqlType(ColumnType type) {
  switch (type) {
    case T::boolean:
    case T::integer:
    case T::timestamp: return "INTEGER";
    case T::real: return "REAL";
    default: return "TEXT";
  }
}

}  // namespace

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

Schema::Schema() {
  const QString id = QStringLiteral("id");
  _tables.append(TableDef{QStringLiteral("notes"),
                          {col("id", T::uuid, D::newUuid), col("owner_id", T::uuid), col("folder_id", T::uuid),
                           col("title", T::text, D::emptyText), col("content", T::json, D::emptyObject),
                           col("format", T::text, D::text, "doc"), col("search_text", T::text, D::emptyText),
                           col("tags", T::json, D::emptyArray), col("locked", T::boolean, D::falseValue),
                           col("lock_pin_hash", T::text), col("ai_touched_at", T::timestamp),
                           col("has_attachments", T::boolean, D::falseValue),
                           col("has_open_todos", T::boolean, D::falseValue),
                           col("is_template", T::boolean, D::falseValue), col("is_vault", T::boolean, D::falseValue),
                           col("created_at", T::timestamp, D::now), col("updated_at", T::timestamp, D::now),
                           col("deleted_at", T::timestamp)},
                          {id},
                          {},
                          QStringLiteral("owner_id"),
                          Visibility::notes,
                          true});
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
  _tables.append(TableDef{QStringLiteral("attachments"),
                          {col("id", T::uuid, D::newUuid), col("note_id", T::uuid, D::none),
                           col("storage_path", T::text, D::none), col("file_name", T::text, D::none),
                           col("mime", T::text, D::none), col("size_bytes", T::integer, D::none), col("hash", T::text),
                           col("owner_id", T::uuid), col("created_at", T::timestamp, D::now)},
                          {id},
                          {},
                          QStringLiteral("owner_id"),
                          Visibility::byNote});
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
  _tables.append(TableDef{QStringLiteral("shortcuts"),
                          {col("id", T::uuid, D::newUuid), col("note_id", T::uuid), col("folder_id", T::uuid),
                           col("position", T::integer), col("owner_id", T::uuid), col("created_at", T::timestamp, D::now)},
                          {id},
                          {},
                          QStringLiteral("owner_id")});
  _tables.append(TableDef{QStringLiteral("note_opens"),
                          {col("user_id", T::uuid), col("note_id", T::uuid, D::none),
                           col("opened_at", T::timestamp, D::now)},
                          {QStringLiteral("user_id"), QStringLiteral("note_id")},
                          {},
                          QStringLiteral("user_id")});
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
                          Visibility::ownerOnly,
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
  _tables.append(TableDef{QStringLiteral("usage_counters"),
                          {col("user_id", T::uuid), col("note_count", T::integer), col("storage_bytes", T::integer)},
                          {QStringLiteral("user_id")},
                          {},
                          QStringLiteral("user_id"),
                          Visibility::ownerOnly,
                          false,
                          true});
}

const Schema &Schema::backend() {
  static const Schema schema;
  return schema;
}

const TableDef *Schema::table(const QString &name) const {
  for (const TableDef &t : _tables)
    if (t.name == name) return &t;
  return nullptr;
}

QString Schema::createStatements() const {
  QString sql;
  for (const TableDef &t : _tables) {
    QStringList parts;
    for (const ColumnDef &c : t.columns) parts << c.name + QLatin1Char(' ') + QLatin1String(sqlType(c.type));
    parts << QStringLiteral("PRIMARY KEY (") + t.primaryKey.join(QLatin1Char(',')) + QLatin1Char(')');
    for (const QStringList &key : t.uniqueKeys) parts << QStringLiteral("UNIQUE (") + key.join(QLatin1Char(',')) + QLatin1Char(')');
    sql += QStringLiteral("CREATE TABLE IF NOT EXISTS ") + t.name + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) +
           QStringLiteral(");\n");
    if (t.hasColumn(QStringLiteral("owner_id")) || t.ownerColumn != QLatin1String("owner_id"))
      sql += QStringLiteral("CREATE INDEX IF NOT EXISTS ") + t.name + QStringLiteral("_owner ON ") + t.name +
             QStringLiteral(" (") + t.ownerColumn + QStringLiteral(");\n");
  }
  return sql;
}

}  // namespace localbackend
