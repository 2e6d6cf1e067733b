// BackupService::restore: chosen folders and notes of an opened archive into the user's notes,
// matched by name and title, with attachments uploaded again under the restoring user.
#include <QCryptographicHash>
#include <QRegularExpression>

#include "app/backup/backup_archive.h"
#include "app/backup/backup_service.h"
#include "app/backup/backup_yield.h"
#include "app/backup/backup_store.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace detail_backup_restore {

// Parents before children, each chosen folder once; a cycle in the parent links ends the walk.
// No recursion: a crafted backup nests thousands of folders.
QList<BackupFolder> ordered(const QList<BackupFolder> &all, const QSet<QString> &chosen) {
  // Holds pointers into `all`, which must stay unchanged during the walk. If an id occurs twice,
  // the later folder is the one found as a parent.
  QHash<QString, const BackupFolder *> byId;
  for (const BackupFolder &folder : all)
    if (chosen.contains(folder.id)) byId.insert(folder.id, &folder);
  QList<BackupFolder> out;
  QSet<QString> added;
  // Ids stay in here after their chain is done. With A and B as each other's parents, the walk
  // from A takes A, then B, and stops on meeting A again; the result is B, A.
  QSet<QString> visiting;
  for (const BackupFolder &folder : all) {
    if (!chosen.contains(folder.id)) continue;
    // The folder and its chosen ancestors not yet added, nearest first.
    QList<const BackupFolder *> chain;
    const BackupFolder *at = &folder;
    while (at && !added.contains(at->id) && !visiting.contains(at->id)) {
      visiting.insert(at->id);
      chain.append(at);
      // A parent that was not chosen is not in byId, so the chain ends there and restore() puts
      // the folder at the top level.
      at = at->parentId ? byId.value(*at->parentId) : nullptr;
    }
    for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
      added.insert((*it)->id);
      out.append(**it);
    }
  }
  return out;
}

// Numbers start at 2: with "Plan" and "Plan (2)" taken, the result is "Plan (3)".
QString uniqueName(const QString &name, const std::function<bool(const QString &)> &taken) {
  if (!taken(name)) return name;
  for (int n = 2;; ++n) {
    const QString candidate = name + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    if (!taken(candidate)) return candidate;
  }
}

// Appends the text of the blocks below `node`, each block before its own children; the delta of
// `node` itself is not read. A block with a delta list ends in a line break even when it has no
// text, so blocks "A" and "B" give "A\nB\n".
void collectText(const Json &node, QString &out) {
  auto children = node.find("children");
  if (children == node.end() || !children->is_array()) return;
  for (const Json &child : *children) {
    if (!child.is_object()) continue;
    auto data = child.find("data");
    if (data != child.end() && data->is_object()) {
      auto delta = data->find("delta");
      if (delta != data->end() && delta->is_array()) {
        for (const Json &op : *delta) {
          if (!op.is_object()) continue;
          auto insert = op.find("insert");
          if (insert != op.end() && insert->is_string() && !insert->get_ref<const std::string &>().empty())
            out += fromStd(insert->get_ref<const std::string &>());
        }
        out += QLatin1Char('\n');
      }
    }
    collectText(child, out);
  }
}

// Changes string values in place at every depth; object keys stay as they are. The rules run in
// order over the same string, so a later rule sees what an earlier one wrote.
void rewriteStrings(Json &value, const QList<std::pair<QRegularExpression, QString>> &rules) {
  if (value.is_string()) {
    QString text = fromStd(value.get_ref<const std::string &>());
    bool changed = false;
    for (const auto &[pattern, path] : rules) {
      if (!text.contains(pattern)) continue;
      text.replace(pattern, path);
      changed = true;
    }
    if (changed) value = toStd(text);
  } else if (value.is_object() || value.is_array()) {
    for (Json &item : value) rewriteStrings(item, rules);
  }
}


// Keeps an upload's new path and computed hash beside its manifest reference, because the
// attachment record can be written only once the note's id is known.
struct Uploaded {
  QString path;
  QString hash;
  BackupAttachmentRef ref;
};

}  // namespace detail_backup_restore

using namespace detail_backup_restore;

QString backupPlainText(const Json &content) {
  QString out;
  auto document = content.find("document");
  if (document != content.end() && document->is_object()) collectText(*document, out);
  return out.trimmed();
}

// A link is recognised by its end: 36 hex digits or dashes, a slash, then the last segment of a
// new path. For a new path ending in "/ab.png", an old "<36 characters>/ab.png" is replaced by the
// whole new path. The segment is escaped so that its dot matches only a dot.
Json rewriteAttachmentPaths(const Json &content, const QList<QString> &newPaths) {
  QList<std::pair<QRegularExpression, QString>> rules;
  for (const QString &path : newPaths) {
    const QString segment = path.section(QLatin1Char('/'), -1);
    rules.append({QRegularExpression(QStringLiteral("[0-9a-fA-F-]{36}/") + QRegularExpression::escape(segment)),
                  path});
  }
  Json out = content;
  rewriteStrings(out, rules);
  return out;
}

// Folders come first, so that `mapped` is complete when the notes look up their targets. Each note
// is then finished before the next: attachments uploaded, links rewritten, note created or
// updated, records added. Nothing is rolled back on a cancel or an error; what was written until
// then stays.
QCoro::Task<RestoreCounts> BackupService::restore(BackupArchive &archive, RestoreOptions options) {
  const BackupManifest &manifest = archive.manifest();
  QList<Folder> local = co_await _store->fetchFolders();
  QHash<QString, QString> mapped;  // backup folder -> local folder
  RestoreCounts counts;

  // Held in a variable: a temporary that a loop with awaits in it ranges over does not survive them.
  const QList<BackupFolder> chosenFolders = ordered(manifest.folders, options.folderIds);
  for (const BackupFolder &folder : chosenFolders) {
    std::optional<QString> parent;
    // Works because ordered() puts parents first: a chosen parent already has its local id here.
    if (folder.parentId && mapped.contains(*folder.parentId)) parent = mapped.value(*folder.parentId);
    auto taken = [&local, &parent](const QString &name) {
      for (const Folder &f : local)
        if (f.parentId == parent && f.name == name) return true;
      return false;
    };
    const Folder *existing = nullptr;
    for (const Folder &f : local)
      if (f.parentId == parent && f.name == folder.name) {
        existing = &f;
        break;
      }
    // With overwrite, a folder of the same name under the same parent is reused and only its id is
    // mapped. Without it, a second "Work" is created as "Work (2)".
    if (options.overwrite && existing) {
      mapped.insert(folder.id, existing->id);
      ++counts.folders;
      continue;
    }
    const QString name = uniqueName(folder.name, taken);
    std::optional<Folder> created;
    if (folder.agentWorkspace) {
      try {
        auto workspaceFolder = _store->createFolder(name, parent, true);
        created = co_await std::move(workspaceFolder);
      } catch (const std::exception &) {
        // Made again below as an ordinary folder.
      }
    }
    // Stands after the handler because C++ allows no co_await inside a catch block.
    if (!created) {
      auto creating = _store->createFolder(name, parent, false);
      created = co_await std::move(creating);
    }
    // Lets the folders still to come see this one, so two siblings of one name in the archive do
    // not both claim it.
    local.append(*created);
    mapped.insert(folder.id, created->id);
    ++counts.folders;
  }

  // Target folder ("" for the top level, or the templates) -> title -> note.
  QHash<QString, QHash<QString, NoteMeta>> titles;
  // Keeps the templates' titles apart from those of the top level, whose key is the empty string.
  const QString templatesKey = QStringLiteral("\ntemplates");
  for (const BackupNote &note : manifest.notes) {
    // An id in both sets is skipped.
    if (!options.noteIds.contains(note.id) || options.skipNoteIds.contains(note.id)) continue;
    // Cancelling takes effect between notes, so a note already begun is completed. The exception
    // carries the counts reached so far.
    if (options.isCancelled && options.isCancelled()) throw RestoreCancelledException(counts);
    std::optional<QString> target;
    // A note whose folder was not restored goes to the top level.
    if (!note.isTemplate && note.folderId && mapped.contains(*note.folderId)) target = mapped.value(*note.folderId);
    // A template is matched among the templates, as a note among its folder's notes.
    const QString key = note.isTemplate ? templatesKey : target.value_or(QString());
    // Each target is listed once, when its first note comes up; notes created later are added to
    // the cached titles by hand. Where local notes share a title, the first one listed is the
    // match.
    if (!titles.contains(key)) {
      QHash<QString, NoteMeta> byTitle;
      auto folderNotes = note.isTemplate ? _store->fetchTemplates() : _store->fetchNotes(target);
      const QList<NoteMeta> listed = co_await std::move(folderNotes);
      for (const NoteMeta &meta : listed)
        if (!byTitle.contains(meta.title)) byTitle.insert(meta.title, meta);
      titles.insert(key, byTitle);
    }
    // The reference is held across the awaits below. It stays valid because `titles` gets no new
    // key until the next note.
    QHash<QString, NoteMeta> &folderTitles = titles[key];
    std::optional<NoteMeta> existing;
    if (folderTitles.contains(note.title)) existing = folderTitles.value(note.title);

    QList<Uploaded> uploads;
    for (const BackupAttachmentRef &ref : note.attachments) {
      auto entryBytes = archive.readFile(ref.file);
      const std::optional<QByteArray> bytes = co_await std::move(entryBytes);
      // An entry without bytes gets no record and no link rewrite, but the note itself is still
      // restored.
      if (!bytes) continue;
      // The hash is what the bytes are, never what the manifest claims.
      const QString hash = QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Md5).toHex());
      auto uploadedPath = _store->uploadAttachmentBytes(*bytes, ref.fileName, hash, ref.mime);
      const QString path = co_await std::move(uploadedPath);
      uploads.append({path, hash, ref});
    }
    QList<QString> paths;
    for (const Uploaded &u : uploads) paths.append(u.path);
    const Json content = uploads.isEmpty() ? note.content : rewriteAttachmentPaths(note.content, paths);
    const QString searchText = backupPlainText(content);

    // With overwrite and onlyOlder, the local note is replaced only if it is strictly older. Local
    // 09:59 against backup 10:00 updates it; 10:00 against 10:00 leaves it alone and creates a
    // numbered copy.
    const bool createNew = !existing || !options.overwrite ||
                           (options.onlyOlder && existing->updatedAt.micros() >= note.updatedAt.micros());
    if (createNew) {
      NewImportedNote fresh;
      fresh.content = content;
      fresh.folderId = target;
      fresh.title = existing ? uniqueName(note.title, [&folderTitles](const QString &t) { return folderTitles.contains(t); })
                             : note.title;
      fresh.searchText = searchText;
      fresh.tags = note.tags;
      fresh.created = note.createdAt;
      fresh.updated = note.updatedAt;
      auto createdNote = note.isTemplate ? _store->createTemplate(fresh) : _store->createNote(fresh);
      const NoteMeta created = co_await std::move(createdNote);
      // A later note of the same title in the archive now finds this one, and is numbered or
      // written over it by the same rules.
      folderTitles.insert(fresh.title, created);
      if (!uploads.isEmpty()) {
        // The note must exist on the server before the attachment rows that point at it.
        auto flushing = _store->flushSyncNow();
        co_await std::move(flushing);
      }
      for (const Uploaded &u : uploads) {
        auto recording = _store->addAttachmentRecord(u.ref.fileName, u.hash, u.ref.mime, created.id, u.ref.sizeBytes, u.path);
        co_await std::move(recording);
      }
    } else {
      const bool markdown = content.contains("markdown") && content["markdown"].is_string();
      auto noteUpdated = _store->updateNote(existing->id, content, markdown ? QStringLiteral("md") : QStringLiteral("doc"),
                                  searchText, note.title);
      co_await std::move(noteUpdated);
      // A backup note without tags leaves the local note's tags as they are.
      if (!note.tags.isEmpty()) {
        auto tagging = _store->setNoteTags(existing->id, note.tags);
        co_await std::move(tagging);
      }
      if (!uploads.isEmpty()) {
        auto existingAttachments = _store->fetchAttachments(existing->id);
        const QList<Attachment> records = co_await std::move(existingAttachments);
        // Paths already recorded for the note are passed over, so restoring the same backup twice
        // adds no second record for a path. New paths join the set at once, which covers one file
        // attached twice.
        QSet<QString> known;
        for (const Attachment &a : records) known.insert(a.storagePath);
        for (const Uploaded &u : uploads)
          if (!known.contains(u.path)) {
            auto recordAdded = _store->addAttachmentRecord(u.ref.fileName, u.hash, u.ref.mime, existing->id, u.ref.sizeBytes,
                                                 u.path);
            co_await std::move(recordAdded);
            known.insert(u.path);
          }
      }
    }
    // Counts created and updated notes alike; notes left out by the options are not counted.
    ++counts.notes;
    if (options.onProgress) options.onProgress(counts.notes);
    co_await backupYield();
  }
  co_return counts;
}
