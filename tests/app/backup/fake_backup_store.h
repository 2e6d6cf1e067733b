/*
 * Answers the backup store's calls from plain lists and hashes that a test can fill beforehand and
 * read afterwards. Notes and templates share one list, and a set of ids tells them apart when they
 * are fetched. Storing a file takes two calls: an upload keeps the bytes under a path, and a
 * separate record ties that path to a note. Fetches return copies, so sorting them leaves the
 * stored order alone.
 */
#pragma once
// An in-memory BackupStore: folders, notes with content, attachments by storage path, and the
// uploads and records a restore makes. A path listed in `failingDownloads` fails to download.
#include <QCryptographicHash>
#include <QSet>
#include <algorithm>
#include <stdexcept>

#include "app/backup/backup_store.h"

class FakeBackupStore final : public BackupStore {
 public:
  QList<Folder> folders;
  QList<NoteMeta> notes;
  QHash<QString, Json> contents;
  QHash<QString, QList<Attachment>> attachments;  // by note
  QHash<QString, QByteArray> files;               // by storage path
  QSet<QString> failingDownloads;
  QSet<QString> templates;  // the ids of the notes that are templates
  QString user = QStringLiteral("bbbbbbbb-bbbb-bbbb-bbbb-bbbbbbbbbbbb");
  bool workspaceFails = false;
  QHash<QString, QString> formats;  // note -> format of the last update
  // One counter serves folders, notes and attachments, so numbers may skip within a kind:
  // new-folder-1 can be followed by new-note-2.
  int nextId = 1;

  // The reference points into the list and may dangle after the next append, so use it before
  // adding another folder. Duplicate ids are not rejected.
  Folder &addFolder(const QString &id, const QString &name, std::optional<QString> parent = std::nullopt) {
    Folder f;
    f.id = id;
    f.name = name;
    f.parentId = parent;
    folders.append(f);
    return folders.last();
  }
  // Also stores the content under the id, so a note added here can be fetched at once. The
  // returned reference lasts until the list next changes.
  NoteMeta &addNote(const QString &id, const QString &title, std::optional<QString> folder, Json content = Json::object(),
                    UtcTime updated = UtcTime::fromMillis(1700000000000)) {
    NoteMeta n;
    n.id = id;
    n.title = title;
    n.folderId = folder;
    n.createdAt = UtcTime::fromMillis(1690000000000);
    n.updatedAt = updated;
    notes.append(n);
    contents.insert(id, content);
    return notes.last();
  }
  void attach(const QString &noteId, const QString &path, const QString &fileName, const QString &mime,
              const QByteArray &bytes, std::optional<QString> hash = {}) {
    Attachment a;
    a.id = QStringLiteral("att-") + QString::number(nextId++);
    a.noteId = noteId;
    a.storagePath = path;
    a.fileName = fileName;
    a.mime = mime;
    a.sizeBytes = bytes.size();
    // Without a given hash the MD5 of the bytes is used; passing one lets a test record a hash
    // that does not match them.
    a.hash = hash ? hash : std::optional<QString>(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
    attachments[noteId].append(a);
    files.insert(path, bytes);
  }
  // Returns the first match in insertion order, templates included. An empty folder matches notes
  // at the top level, not notes anywhere, and the pointer is valid until the list changes.
  const NoteMeta *noteTitled(const QString &title, std::optional<QString> folder) const {
    for (const NoteMeta &n : notes)
      if (n.title == title && n.folderId == folder) return &n;
    return nullptr;
  }
  const Folder *folderNamed(const QString &name, std::optional<QString> parent) const {
    for (const Folder &f : folders)
      if (f.name == name && f.parentId == parent) return &f;
    return nullptr;
  }

  QCoro::Task<QList<Folder>> fetchFolders() override {
    QList<Folder> sorted = folders;
    // The stable sort keeps folders of equal name in the order they were added.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Folder &a, const Folder &b) { return a.name < b.name; });
    co_return sorted;
  }
  // No folder id means the top level, not all notes. Templates are held without a folder too, so
  // they must be filtered out here.
  QCoro::Task<QList<NoteMeta>> fetchNotes(std::optional<QString> folderId) override {
    QList<NoteMeta> out;
    for (const NoteMeta &n : notes)
      if (n.folderId == folderId && !templates.contains(n.id)) out.append(n);
    std::stable_sort(out.begin(), out.end(), [](const NoteMeta &a, const NoteMeta &b) { return a.title < b.title; });
    co_return out;
  }
  QCoro::Task<QList<NoteMeta>> fetchTemplates() override {
    QList<NoteMeta> out;
    for (const NoteMeta &n : notes)
      if (templates.contains(n.id)) out.append(n);
    std::stable_sort(out.begin(), out.end(), [](const NoteMeta &a, const NoteMeta &b) { return a.title < b.title; });
    co_return out;
  }
  QCoro::Task<Json> fetchNoteContent(QString noteId) override { co_return contents.value(noteId, Json::object()); }
  // Notes without attachments are missing from the result instead of having an empty list.
  QCoro::Task<QHash<QString, QList<Attachment>>> fetchAttachmentsForNotes(QStringList noteIds) override {
    QHash<QString, QList<Attachment>> out;
    for (const QString &id : noteIds)
      if (attachments.contains(id)) out.insert(id, attachments.value(id));
    co_return out;
  }
  QCoro::Task<QList<Attachment>> fetchAttachments(QString noteId) override { co_return attachments.value(noteId); }
  // A path that was never stored fails in the same way as one listed to fail.
  QCoro::Task<QByteArray> downloadAttachment(QString storagePath) override {
    if (failingDownloads.contains(storagePath) || !files.contains(storagePath))
      throw std::runtime_error("download failed");
    co_return files.value(storagePath);
  }
  QCoro::Task<Folder> createFolder(QString name, std::optional<QString> parentId, bool agentWorkspace) override {
    // Throws before anything is added, so a refused workspace leaves no folder behind and a retry
    // starts from the same state.
    if (agentWorkspace && workspaceFails) throw std::runtime_error("offline");
    Folder &f = addFolder(QStringLiteral("new-folder-") + QString::number(nextId++), name, parentId);
    f.agentWorkspace = agentWorkspace;
    co_return Folder(f);  // a copy: the task moves from what it is given
  }
  // A missing update time becomes a default UtcTime, not addNote's own default. The creation time
  // is addNote's fixed one.
  QCoro::Task<NoteMeta> createNote(NewImportedNote note) override {
    NoteMeta &n = addNote(QStringLiteral("new-note-") + QString::number(nextId++), note.title, note.folderId,
                          note.content, note.updated.value_or(UtcTime()));
    n.tags = note.tags;
    searchTexts.insert(n.id, note.searchText);
    co_return NoteMeta(n);
  }
  // Drops any folder the note names and registers the new id as a template; without that entry
  // fetchNotes would list it as a top-level note.
  QCoro::Task<NoteMeta> createTemplate(NewImportedNote note) override {
    NoteMeta &n = addNote(QStringLiteral("new-note-") + QString::number(nextId++), note.title, std::nullopt, note.content,
                          note.updated.value_or(UtcTime()));
    templates.insert(n.id);
    n.tags = note.tags;
    searchTexts.insert(n.id, note.searchText);
    co_return NoteMeta(n);
  }
  // Replaces content, format, search text and title, but leaves the folder, tags and update time
  // as they were.
  QCoro::Task<> updateNote(QString id, Json content, QString format, QString searchText, QString title) override {
    contents.insert(id, content);
    formats.insert(id, format);
    searchTexts.insert(id, searchText);
    for (NoteMeta &n : notes)
      if (n.id == id) n.title = title;
    co_return;
  }
  QCoro::Task<> setNoteTags(QString id, QStringList tags) override {
    for (NoteMeta &n : notes)
      if (n.id == id) n.tags = tags;
    co_return;
  }
  QCoro::Task<QString> uploadAttachmentBytes(QByteArray bytes, QString fileName, QString hash, QString) override {
    // The path is user, hash and lower-cased extension: Photo.PNG with hash h gives user/h.png,
    // and a name without a dot gives user/h. Equal bytes with equal extensions thus share one
    // path.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString path = user + QLatin1Char('/') + hash + (dot >= 0 ? fileName.mid(dot).toLower() : QString());
    files.insert(path, bytes);
    // Appended on each call, so uploading the same path twice shows up here although files holds
    // it once.
    uploads.append(path);
    co_return path;
  }
  // Writes the record alone and does not check that bytes exist under the path.
  QCoro::Task<> addAttachmentRecord(QString fileName, QString hash, QString mime, QString noteId, qint64 sizeBytes,
                                    QString storagePath) override {
    Attachment a;
    a.id = QStringLiteral("att-") + QString::number(nextId++);
    a.noteId = noteId;
    a.storagePath = storagePath;
    a.fileName = fileName;
    a.mime = mime;
    a.sizeBytes = sizeBytes;
    a.hash = hash;
    attachments[noteId].append(a);
    co_return;
  }

  QCoro::Task<> flushSyncNow() override {
    ++flushes;
    co_return;
  }

  QStringList uploads;
  int flushes = 0;
  QHash<QString, QString> searchTexts;
};
