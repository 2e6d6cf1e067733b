/*
 * Reads folder rows and walks folder lists as trees. workspaceRootFor climbs from a folder through
 * its parents; TreeWalk goes down from the top level and writes a flat list with depths. Both
 * remember visited ids, so a parent cycle cannot keep them running, and both hold pointers into
 * the caller's list, which must not change during the walk.
 */
#include "app/data/folder.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "app/data/record_reading.h"

using namespace record_reading;

Folder Folder::fromJson(const Json &row) {
  requireObject(row, "folder");
  Folder f;
  f.id = requiredText(row, "id");
  f.parentId = optionalText(row, "parent_id");
  f.name = textOr(row, "name", {});
  f.createdAt = strictTime(row, "created_at");
  f.updatedAt = strictTime(row, "updated_at");
  f.deletedAt = lenientTime(row, "deleted_at");
  auto sort = row.find("note_sort");
  if (sort != row.end() && !sort->is_null()) {
    if (!sort->is_string())
      throw RecordError(QStringLiteral("type error: \"note_sort\" must be a text, not %1")
                            .arg(QLatin1String(sort->type_name())));
    f.noteSort = NoteSort::parse(fromStd(sort->get_ref<const std::string &>()));
  }
  f.locked = flag(row, "locked");
  f.lockPinHash = optionalText(row, "lock_pin_hash");
  f.agentWorkspace = flag(row, "agent_workspace");
  f.ownerId = optionalText(row, "owner_id");
  return f;
}

// Calling it without a sort clears the order; it does not keep the old one.
Folder Folder::copyWith(std::optional<NoteSort> sort) const {
  Folder c = *this;
  c.noteSort = sort;
  return c;
}

std::optional<Folder> workspaceRootFor(const std::optional<Folder> &folder, const QList<Folder> &folders) {
  QHash<QString, const Folder *> byId;
  // When two folders share an id, the later one replaces the earlier.
  for (const Folder &f : folders) byId.insert(f.id, &f);
  QSet<QString> visited;
  const Folder *current = folder ? &*folder : nullptr;
  while (current) {
    // With A under B and B under A, the climb ends on meeting A again.
    if (visited.contains(current->id)) return std::nullopt;
    visited.insert(current->id);
    if (current->agentWorkspace) return *current;
    // A parent that is not in the list ends the climb without an answer.
    current = current->parentId ? byId.value(*current->parentId, nullptr) : nullptr;
  }
  return std::nullopt;
}

bool isInAgentWorkspace(const std::optional<Folder> &folder, const QList<Folder> &folders) {
  return workspaceRootFor(folder, folders).has_value();
}

namespace {

// Serves one run: `_visited` and `_out` fill up during the walk and are not reset.
class TreeWalk {
 public:
  explicit TreeWalk(const QList<Folder> &folders) : _folders(folders) {
    for (const Folder &f : folders) {
      _ids.insert(f.id);
      _children[f.parentId.value_or(QString())].append(&f);
      if (!f.parentId) _topLevel.append(&f);
    }
  }

  QList<FolderTreeEntry> run() {
    visitLevel(sorted(_topLevel), 0);
    QList<const Folder *> orphans;
    // What is still unvisited hangs below a missing parent or belongs to a cycle. Only folders
    // whose parent id is unknown start here, and take brings their descendants along: X with a
    // missing parent gets depth 0 and its child Y depth 1. Members of a cycle have known parents,
    // so they are not picked.
    for (const Folder &f : _folders)
      if (!_visited.contains(f.id) && f.parentId && !_ids.contains(*f.parentId)) orphans.append(&f);
    for (const Folder *f : sorted(orphans)) {
      // Two orphans can share an id; taking the first marks it visited for both.
      if (_visited.contains(f->id)) continue;
      take(f, 0);
    }
    return _out;
  }

 private:
  static QList<const Folder *> sorted(QList<const Folder *> level) {
    // The sort is stable, so names equal in lower case, such as "Work" and "work", keep their
    // order from the list.
    std::stable_sort(level.begin(), level.end(),
                     [](const Folder *a, const Folder *b) { return a->name.toLower() < b->name.toLower(); });
    return level;
  }

  void take(const Folder *f, int depth) {
    _out.append({depth, *f});
    // Marked before going down, so a folder that turns up again among its own descendants is not
    // taken twice.
    _visited.insert(f->id);
    visitLevel(sorted(_children.value(f->id)), depth + 1);
  }

  void visitLevel(const QList<const Folder *> &level, int depth) {
    for (const Folder *f : level)
      if (!_visited.contains(f->id)) take(f, depth);
  }

  const QList<Folder> &_folders;
  QSet<QString> _ids;
  QSet<QString> _visited;
  QHash<QString, QList<const Folder *>> _children;
  QList<const Folder *> _topLevel;
  QList<FolderTreeEntry> _out;
};

}  // namespace

QList<FolderTreeEntry> orderedFolderTree(const QList<Folder> &folders) { return TreeWalk(folders).run(); }

std::pair<QList<FolderTreeEntry>, QList<FolderTreeEntry>> orderedFolderTreeByOwner(
    const QList<Folder> &folders, const std::optional<QString> &ownerId) {
  QList<Folder> own, others;
  for (const Folder &f : folders) {
    // A folder without an owner, or a call without one, counts as own.
    const bool foreign = ownerId && f.ownerId && *f.ownerId != *ownerId;
    (foreign ? others : own).append(f);
  }
  // Each list is walked by itself, so a folder whose parent landed in the other list is an orphan
  // here and starts at depth 0, after the real tree.
  return {orderedFolderTree(own), orderedFolderTree(others)};
}
