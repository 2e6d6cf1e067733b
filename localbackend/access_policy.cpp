#include "localbackend/access_policy.h"

namespace localbackend {

namespace {

// Folders shared with the user (accepted) and every folder below them, each with the sharer's id.
// The walk follows only the sharer's own folders: a folder someone else placed below a shared one
// (a grantee's own, say) is not the sharer's to give, so no access flows through it.
SqlBuilder sharedFolderTree(const Caller &caller, bool editOnly) {
  SqlBuilder b;
  b.add(QStringLiteral("(WITH RECURSIVE tree(id, owner) AS (SELECT s.folder_id, s.owner_id FROM shares s"
                       " JOIN folders root ON root.id = s.folder_id AND root.owner_id = s.owner_id WHERE s.grantee_id = "))
      .bind(caller.userId)
      .add(QStringLiteral(" AND s.status = 'accepted'"));
  if (editOnly) b.add(QStringLiteral(" AND s.permission = 'edit'"));
  b.add(QStringLiteral(" UNION SELECT f.id, tree.owner FROM folders f JOIN tree ON f.parent_id = tree.id AND f.owner_id = tree.owner)"
                       " SELECT id, owner FROM tree)"));
  return b;
}

SqlBuilder notesCondition(const Caller &caller, bool editOnly) {
  SqlBuilder b;
  // A vault note is its owner's alone, whatever was shared before it moved into the vault.
  b.add(QStringLiteral("(notes.owner_id = ")).bind(caller.userId);
  b.add(QStringLiteral(" OR (COALESCE(notes.is_vault, 0) = 0 AND (notes.id IN (SELECT note_id FROM shares WHERE grantee_id = "))
      .bind(caller.userId)
      .add(QStringLiteral(" AND status = 'accepted' AND note_id IS NOT NULL"));
  if (editOnly) b.add(QStringLiteral(" AND permission = 'edit'"));
  // Through a shared folder only the sharer's own notes are reached.
  b.add(QStringLiteral(") OR (notes.folder_id, notes.owner_id) IN ")).append(sharedFolderTree(caller, editOnly)).add(QStringLiteral(")))"));
  return b;
}

SqlBuilder ownerCondition(const TableDef &table, const Caller &caller) {
  SqlBuilder b;
  b.add(table.name + QLatin1Char('.') + table.ownerColumn + QStringLiteral(" = ")).bind(caller.userId);
  return b;
}

SqlBuilder isSystemAdmin(const Caller &caller) {
  SqlBuilder b;
  b.add(QStringLiteral("EXISTS (SELECT 1 FROM auth_users me WHERE me.id = ")).bind(caller.userId);
  b.add(QStringLiteral(" AND me.role = 'system_admin')"));
  return b;
}

SqlBuilder isAdministrator(const Caller &caller) {
  SqlBuilder b;
  b.add(QStringLiteral("EXISTS (SELECT 1 FROM auth_users me WHERE me.id = ")).bind(caller.userId);
  b.add(QStringLiteral(" AND me.role IN ('system_admin', 'company_admin'))"));
  return b;
}

// The user themselves, a system administrator, or the administrator of the user's company (who
// never manages a system administrator).
SqlBuilder managedUserCondition(const TableDef &table, const Caller &caller) {
  const QString user = table.name + QLatin1Char('.') + table.ownerColumn;
  SqlBuilder b;
  b.add(QStringLiteral("(")).append(ownerCondition(table, caller)).add(QStringLiteral(" OR ")).append(isSystemAdmin(caller));
  b.add(QStringLiteral(" OR ") + user + QStringLiteral(" IN (SELECT u.id FROM auth_users u JOIN auth_users me ON me.id = "));
  b.bind(caller.userId);
  b.add(QStringLiteral(" WHERE me.role = 'company_admin' AND me.company_id IS NOT NULL AND u.company_id = me.company_id"
                       " AND u.role != 'system_admin'))"));
  return b;
}

}  // namespace

SqlBuilder accessCondition(const TableDef &table, const Caller &caller, Access access) {
  if (!caller.signedIn() || (table.serverWritten && access != Access::read)) return SqlBuilder().add(QStringLiteral("0"));
  SqlBuilder b;
  switch (table.visibility) {
    case Visibility::ownerOnly: return ownerCondition(table, caller);
    case Visibility::managedUser:
      if (access != Access::read) return ownerCondition(table, caller);
      return managedUserCondition(table, caller);
    case Visibility::systemAdmins: return isSystemAdmin(caller);
    case Visibility::administrators:
      if (access == Access::remove) return SqlBuilder().add(QStringLiteral("0"));
      return isAdministrator(caller);
    case Visibility::notes:
      if (access == Access::remove) return ownerCondition(table, caller);
      return notesCondition(caller, access == Access::update);
    case Visibility::folders:
      if (access == Access::remove) return ownerCondition(table, caller);
      b.add(QStringLiteral("(folders.owner_id = ")).bind(caller.userId).add(QStringLiteral(" OR (folders.id, folders.owner_id) IN "));
      b.append(sharedFolderTree(caller, access == Access::update)).add(QStringLiteral(")"));
      return b;
    case Visibility::byNote:
      if (access != Access::read) return ownerCondition(table, caller);
      b.add(QStringLiteral("(")).append(ownerCondition(table, caller));
      b.add(QStringLiteral(" OR ") + table.name + QStringLiteral(".note_id IN (SELECT notes.id FROM notes WHERE "));
      b.append(notesCondition(caller, false)).add(QStringLiteral("))"));
      return b;
    case Visibility::shares:
      b.add(QStringLiteral("(")).append(ownerCondition(table, caller));
      // The invited user reads the invitation and accepts or declines it.
      b.add(QStringLiteral(" OR shares.grantee_id = ")).bind(caller.userId);
      if (!caller.email.isEmpty())
        b.add(QStringLiteral(" OR lower(shares.invited_email) = lower(")).bind(caller.email).add(QStringLiteral(")"));
      b.add(QStringLiteral(")"));
      return b;
  }
  return SqlBuilder().add(QStringLiteral("0"));
}

}  // namespace localbackend
