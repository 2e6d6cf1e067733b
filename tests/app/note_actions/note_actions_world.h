#pragma once
// A small world for the note actions: an in-memory store that logs every write, dialogs that
// answer from a script, and a shell host whose callbacks record what the actions asked of it.
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <deque>
#include <memory>
#include <stdexcept>

#include "app/note_session/editor_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/note_actions/note_actions.h"
#include "app/note_actions/note_actions_store.h"
#include "app/note_actions/note_dialogs.h"
#include "app/note_session/note_session.h"
#include "app/page/editor_page.h"
#include "app/settings/pin_hash.h"
#include "engine/l10n/locale_id.h"
#include "tests/app/shell/fake_notes_repo.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

namespace note_actions_world {

// Builds a page holding one paragraph whose delta is a single insert of the text. Json::array is
// spelled out because a bare braced list of pairs would be read as an object.
inline Json paragraphDoc(const QString &text) {
  return Json{{"document",
               {{"type", "page"},
                {"children",
                 Json::array({{{"type", "paragraph"}, {"data", {{"delta", Json::array({{{"insert", toStd(text)}}})}}}}})}}}};
}

// Without a parent the folder lies at the top level. Ids are taken as Latin-1 and the name as
// UTF-8, so non-ASCII letters belong in the name alone.
inline Folder folder(const char *id, std::optional<const char *> parent, const char *name, bool workspace = false) {
  Folder f;
  f.id = QLatin1String(id);
  if (parent) f.parentId = QLatin1String(*parent);
  f.name = QString::fromUtf8(name);
  f.agentWorkspace = workspace;
  return f;
}

// Templates and soft-deleted notes live in `notes` beside the ordinary ones, told apart by
// `templateIds` and `deletedAt`. Ids aren't checked for duplicates, and lookups take the first
// match.
class FakeActionsStore final : public NoteActionsStore {
 public:
  QList<NoteMeta> notes;
  QHash<QString, Json> contents;
  QSet<QString> templateIds;
  QList<Folder> folders;
  QHash<QString, QList<NoteVersion>> versions;
  QHash<QString, VersionContent> versionContents;
  QList<NoteMeta> backlinks;
  QList<NoteMeta> sharedNotes;
  QList<FolderImage> images;
  // One line per logged operation, the name first and then its main arguments, such as "moveNote
  // n1 root". Besides the writes, a few fetches log as well.
  QStringList log;
  // Operations (by name) that fail; "offline" makes every server call fail like a lost connection.
  QSet<QString> failing;
  bool offline = false;
  // Gets every content written by updateNote as well (the open note's session repository).
  FakeNotesRepo *mirror = nullptr;
  int nextId = 1;
  // Fixed, and not tied to the world's FakeClock. It stamps new and soft-deleted notes, so a test
  // that needs different times has to change it in between.
  UtcTime now = UtcTime::fromMillis(1'700'000'000'000);

  // Returns a copy, which stays valid when `notes` grows.
  std::optional<NoteMeta> note(const QString &id) const {
    for (const NoteMeta &n : notes)
      if (n.id == id) return n;
    return std::nullopt;
  }
  // Returns a reference into the list, so it must not be kept across addNote, which can move the
  // elements. An unknown id throws, so a write to a missing note fails visibly.
  NoteMeta &noteRef(const QString &id) {
    for (NoteMeta &n : notes)
      if (n.id == id) return n;
    throw std::runtime_error("no such note");
  }
  // Neither logs nor consults the failure switches, so tests can seed notes with it while the
  // create methods build on it. Creation and update times both start at `now`.
  NoteMeta addNote(const QString &id, const QString &title, std::optional<QString> folderId = std::nullopt,
                   Json content = Json::object()) {
    NoteMeta n;
    n.id = id;
    n.title = title;
    n.folderId = std::move(folderId);
    n.createdAt = now;
    n.updatedAt = now;
    notes.append(n);
    contents.insert(id, std::move(content));
    return n;
  }

  // As in the other coroutines here, an exception from check() goes to whoever awaits the task.
  // Two empty optionals compare equal, so an empty `folderId` selects the notes at the top level.
  QCoro::Task<QList<NoteMeta>> fetchNotes(std::optional<QString> folderId) override {
    check("fetchNotes");
    QList<NoteMeta> out;
    for (const NoteMeta &n : notes)
      if (n.folderId == folderId && !n.deletedAt && !templateIds.contains(n.id)) out.append(n);
    co_return out;
  }
  // The result follows the order of `notes`, not that of `ids`. Unknown ids are left out silently,
  // while deleted notes and templates are included.
  QCoro::Task<QList<NoteMeta>> fetchNotesByIds(QStringList ids) override {
    QList<NoteMeta> out;
    for (const NoteMeta &n : notes)
      if (ids.contains(n.id)) out.append(n);
    co_return out;
  }
  QCoro::Task<QList<NoteMeta>> fetchSharedNotesByIds(QStringList ids) override {
    server("fetchSharedNotesByIds");
    QList<NoteMeta> out;
    for (const NoteMeta &n : sharedNotes)
      if (ids.contains(n.id)) out.append(n);
    co_return out;
  }
  QCoro::Task<QList<Folder>> fetchFolders() override {
    check("fetchFolders");
    QList<Folder> out;
    for (const Folder &f : folders)
      if (!f.deletedAt) out.append(f);
    co_return out;
  }
  // The counterpart of the deletedAt filter in fetchNotes and fetchFolders: it returns just what
  // they leave out for being deleted.
  QCoro::Task<DeletedItems> fetchDeleted() override {
    DeletedItems d;
    for (const Folder &f : folders)
      if (f.deletedAt) d.folders.append(f);
    for (const NoteMeta &n : notes)
      if (n.deletedAt) d.notes.append(n);
    co_return d;
  }
  QCoro::Task<Json> fetchNoteContent(QString id) override {
    check("fetchNoteContent");
    // A note without stored content yields an empty object, not an error.
    co_return contents.value(id, Json::object());
  }
  QCoro::Task<NoteMeta> createNote(std::optional<QString> folderId, QString title) override {
    check("createNote");
    // Passing both values in one arg() call fills the places in a single pass, so a title that
    // itself contains "%1" is logged unchanged.
    log << QStringLiteral("createNote %1 %2").arg(folderId.value_or(QStringLiteral("root")), title);
    co_return addNote(newId(), title, folderId);
  }
  QCoro::Task<NoteMeta> createNoteInSharedFolder(QString folderId, bool markdown, QString title) override {
    server("createNoteInSharedFolder");
    log << QStringLiteral("createNoteInSharedFolder %1 %2 %3").arg(folderId, markdown ? "md" : "doc", title);
    // The two kinds of note differ in content alone: a Markdown note starts with an empty
    // "markdown" entry, the other with an empty object.
    co_return addNote(newId(), title, folderId, markdown ? Json{{"markdown", ""}} : Json::object());
  }
  QCoro::Task<NoteMeta> createImportedNote(Json content, std::optional<QString> folderId, QString title,
                                           std::optional<QString> searchText) override {
    check("createImportedNote");
    log << QStringLiteral("createImportedNote %1 %2").arg(folderId.value_or(QStringLiteral("root")), title);
    co_return addNote(newId(), title, folderId, content);
  }
  QCoro::Task<NoteMeta> createFromTemplate(QString templateId, std::optional<QString> folderId) override {
    check("createFromTemplate");
    // The template must exist in `notes`, as the optional is dereferenced unchecked. It is copied
    // because addNote appends to that same list.
    const NoteMeta t = *note(templateId);
    log << QStringLiteral("createFromTemplate %1 %2").arg(templateId, folderId.value_or(QStringLiteral("root")));
    // The new id isn't put in `templateIds`, so the result is an ordinary note with the template's
    // title and content.
    co_return addNote(newId(), t.title, folderId, contents.value(templateId));
  }
  QCoro::Task<NoteMeta> createTemplate(Json content, QString title) override {
    check("createTemplate");
    log << QStringLiteral("createTemplate %1").arg(title);
    NoteMeta n = addNote(newId(), title, std::nullopt, content);
    // This entry is what makes the note a template and hides it from fetchNotes.
    templateIds.insert(n.id);
    co_return n;
  }
  QCoro::Task<NoteMeta> duplicateNote(QString id, QString suffix) override {
    check("duplicateNote");
    // The source must exist, as in createFromTemplate. The copy lands in the same folder, so
    // "Plan" with the suffix " (copy)" becomes "Plan (copy)" beside it.
    const NoteMeta source = *note(id);
    log << QStringLiteral("duplicateNote %1").arg(id);
    co_return addNote(newId(), source.title + suffix, source.folderId, contents.value(id));
  }
  // Without a title the old one is kept, and the id then isn't looked up among the notes. The
  // answer is `now`, but the note's own `updatedAt` stays as it was.
  QCoro::Task<std::optional<UtcTime>> updateNote(QString id, Json content, QString, std::optional<QString> title) override {
    check("updateNote");
    log << QStringLiteral("updateNote %1").arg(id);
    contents.insert(id, content);
    if (mirror) mirror->storedContent = content;
    if (title) noteRef(id).title = *title;
    co_return now;
  }
  QCoro::Task<> renameNote(QString id, QString title) override {
    check("renameNote");
    log << QStringLiteral("renameNote %1 %2").arg(id, title);
    noteRef(id).title = title;
    co_return;
  }
  QCoro::Task<> moveNote(QString id, std::optional<QString> folderId) override {
    check("moveNote");
    log << QStringLiteral("moveNote %1 %2").arg(id, folderId.value_or(QStringLiteral("root")));
    noteRef(id).folderId = folderId;
    co_return;
  }
  // Stamps the note and keeps it in the list, so restoreNote can bring it back. It also works with
  // `offline` set, unlike deleteNote.
  QCoro::Task<> softDeleteNote(QString id) override {
    check("softDeleteNote");
    log << QStringLiteral("softDeleteNote %1").arg(id);
    noteRef(id).deletedAt = now;
    co_return;
  }
  // Removes the note for good, and counts as a server call. Its entry in `contents` stays behind.
  QCoro::Task<> deleteNote(QString id) override {
    server("deleteNote");
    log << QStringLiteral("deleteNote %1").arg(id);
    notes.removeIf([&](const NoteMeta &n) { return n.id == id; });
    co_return;
  }
  QCoro::Task<> restoreNote(QString id) override {
    check("restoreNote");
    log << QStringLiteral("restoreNote %1").arg(id);
    noteRef(id).deletedAt.reset();
    co_return;
  }
  QCoro::Task<> setNoteLocked(QString id, bool locked, std::optional<QString> hash) override {
    check("setNoteLocked");
    log << QStringLiteral("setNoteLocked %1 %2").arg(id, locked ? "true" : "false");
    noteRef(id).locked = locked;
    // The hash is stored as passed, so an empty optional clears an earlier one. The log line shows
    // the locked state but not the hash.
    noteRef(id).lockPinHash = hash;
    co_return;
  }
  // Replaces the content and sets the folder in one operation, so the log holds a single line and
  // no separate moveNote.
  QCoro::Task<> convertNoteToDoc(QString id, Json content, std::optional<QString> folderId, QString) override {
    check("convertNoteToDoc");
    log << QStringLiteral("convertNoteToDoc %1 %2").arg(id, folderId.value_or(QStringLiteral("root")));
    contents.insert(id, content);
    noteRef(id).folderId = folderId;
    co_return;
  }
  QCoro::Task<> convertNoteToMarkdown(QString id, std::optional<QString> folderId, QString markdown, QString) override {
    check("convertNoteToMarkdown");
    log << QStringLiteral("convertNoteToMarkdown %1 %2").arg(id, folderId.value_or(QStringLiteral("root")));
    // Stored under the same "markdown" key that createNoteInSharedFolder uses.
    contents.insert(id, Json{{"markdown", toStd(markdown)}});
    noteRef(id).folderId = folderId;
    co_return;
  }
  QCoro::Task<Folder> createFolder(QString name, std::optional<QString> parentId) override {
    check("createFolder");
    // The parent isn't logged; a test that cares about it has to look at `folders`.
    log << QStringLiteral("createFolder %1").arg(name);
    Folder f;
    f.id = newId();
    f.name = name;
    f.parentId = parentId;
    folders.append(f);
    co_return f;
  }
  QCoro::Task<> updateFolderSort(QString id, NoteSort) override {
    check("updateFolderSort");
    log << QStringLiteral("updateFolderSort %1").arg(id);
    co_return;
  }
  QCoro::Task<> deleteFolder(QString id) override {
    server("deleteFolder");
    log << QStringLiteral("deleteFolder %1").arg(id);
    // Removes the folder alone. Notes and subfolders that point to it keep their folder id.
    folders.removeIf([&](const Folder &f) { return f.id == id; });
    co_return;
  }
  QCoro::Task<> restoreFolder(QString id) override {
    check("restoreFolder");
    log << QStringLiteral("restoreFolder %1").arg(id);
    // An unknown id changes nothing, though the call is logged, whereas restoreNote throws for
    // one.
    for (Folder &f : folders)
      if (f.id == id) f.deletedAt.reset();
    co_return;
  }
  QCoro::Task<> addShortcut(QString noteId) override {
    server("addShortcut");
    log << QStringLiteral("addShortcut %1").arg(noteId);
    co_return;
  }
  QCoro::Task<> removeShortcut(QString id) override {
    server("removeShortcut");
    log << QStringLiteral("removeShortcut %1").arg(id);
    co_return;
  }
  QCoro::Task<> snapshotNoteVersion(Json content, QString noteId, QString title) override {
    server("snapshotNoteVersion");
    // The whole content is logged as compact JSON, so a test can compare exactly what was saved.
    // Nothing is added to `versions`.
    log << QStringLiteral("snapshotNoteVersion %1 %2").arg(noteId, QString::fromStdString(content.dump()));
    co_return;
  }
  QCoro::Task<QList<NoteVersion>> fetchVersions(QString noteId) override {
    // Offline gives an empty list here, as in fetchBacklinks, while fetchVersionContent throws.
    if (offline) co_return {};
    co_return versions.value(noteId);
  }
  QCoro::Task<VersionContent> fetchVersionContent(QString versionId) override {
    server("fetchVersionContent");
    log << QStringLiteral("fetchVersionContent %1").arg(versionId);
    // A version without an entry yields a default-constructed VersionContent.
    co_return versionContents.value(versionId);
  }
  QCoro::Task<QList<NoteMeta>> fetchBacklinks(QString) override {
    if (offline) co_return {};
    co_return backlinks;
  }
  QCoro::Task<QString> uploadAttachmentBytes(QByteArray bytes, QString fileName, QString hash, QString mime) override {
    server("uploadAttachmentBytes");
    log << QStringLiteral("upload %1 %2 %3").arg(fileName, hash, mime);
    // The path is derived from the hash, so a test knows it beforehand: the hash "abc" gives
    // "u1/abc".
    co_return QStringLiteral("u1/") + hash;
  }
  QCoro::Task<> addAttachmentRecord(QString fileName, std::optional<QString> hash, QString mime, QString noteId,
                                    int64_t size, QString path) override {
    server("addAttachmentRecord");
    log << QStringLiteral("addAttachmentRecord %1 %2 %3 %4").arg(fileName, noteId, QString::number(size), path);
    co_return;
  }
  QCoro::Task<QByteArray> downloadAttachment(QString path) override {
    check("downloadAttachment");
    // The bytes name their own path, so a test can tell which attachment was fetched without
    // preparing data: "p/1.png" gives "bytes of p/1.png".
    co_return QByteArray("bytes of ") + path.toUtf8();
  }
  // The full and the thumbnail address differ in one segment, so a test can see which of the two
  // was asked for.
  QCoro::Task<QUrl> signedAttachmentUrl(QString path) override { co_return QUrl(QStringLiteral("http://x/full/") + path); }
  QCoro::Task<QUrl> signedAttachmentThumbUrl(QString path) override {
    co_return QUrl(QStringLiteral("http://x/thumb/") + path);
  }
  QCoro::Task<QList<FolderImage>> fetchFolderImages(std::optional<QString> folderId) override {
    server("fetchFolderImages");
    log << QStringLiteral("fetchFolderImages %1").arg(folderId.value_or(QStringLiteral("root")));
    co_return images;
  }
  QCoro::Task<> flushSyncNow() override {
    // Records the request and does nothing else; neither `offline` nor `failing` affects it.
    log << QStringLiteral("flushSyncNow");
    co_return;
  }

 private:
  // Notes and folders draw from the same counter, so a new note followed by a new folder get
  // "new1" and "new2".
  QString newId() { return QStringLiteral("new%1").arg(nextId++); }
  // `op` must be spelled as the test writes it in `failing`. The message repeats it, such as
  // "moveNote failed".
  void check(const char *op) {
    if (failing.contains(QLatin1String(op))) throw std::runtime_error(std::string(op) + " failed");
  }
  void server(const char *op) {
    // Tested before `failing`, so while offline the error reads like a lost connection even for an
    // operation that is also listed there.
    if (offline) throw std::runtime_error("Connection refused");
    check(op);
  }
};

// Answers each dialog from its queue; an empty queue answers as a dismissed dialog.
class ScriptedDialogs final : public NoteDialogs {
 public:
  // Answers are used from the front, one per dialog. A queued empty optional has the same effect
  // as an empty queue, which is useful for dismissing one dialog and answering the next.
  std::deque<std::optional<QString>> prompts;
  std::deque<bool> confirms;
  // Functions instead of plain answers, so the test can work the model as a user would before it
  // returns the choice. `previews` does the same.
  std::deque<std::function<std::optional<FolderChoice>(FolderChooserModel &)>> choosers;
  std::deque<bool> lossAnswers;
  std::deque<std::optional<VersionListChoice>> versionLists;
  std::deque<std::function<bool(VersionPreviewModel &)>> previews;
  std::deque<std::optional<FolderChoice>> templateTargets;
  std::deque<std::optional<QString>> pins;
  std::deque<std::optional<LocaleId>> languages;
  // The dialogs in the order they were opened, such as "prompt Rename [Plan]" with the initial
  // text in brackets, or "confirm Delete !" for a destructive one.
  QStringList asked;
  QList<FolderChooserModel> chooserModels;
  QList<SubsetAnalysis> lossShown;
  QList<NoteInfoData> infos;
  std::function<void(QString)> lastOpenLink;
  QList<QList<FolderTreeEntry>> templateFolders;
  QList<bool> languageExplicit;
  QStringList galleryTitles;
  std::optional<GallerySource> gallerySource;

  QCoro::Task<std::optional<QString>> prompt(QString title, QString, QString initial) override {
    asked << QStringLiteral("prompt ") + title + QStringLiteral(" [") + initial + QLatin1Char(']');
    co_return take(prompts, std::optional<QString>());
  }
  QCoro::Task<bool> confirm(QString title, QString, QString, bool destructive) override {
    asked << QStringLiteral("confirm ") + title + (destructive ? QStringLiteral(" !") : QString());
    co_return take(confirms, false);
  }
  QCoro::Task<std::optional<FolderChoice>> chooseFolder(FolderChooserModel model) override {
    asked << QStringLiteral("chooseFolder");
    // The answer works on this stored copy, so after the action the test can still see what the
    // model held and what the answer did to it.
    chooserModels.append(model);
    if (choosers.empty()) co_return std::nullopt;
    // Copied out before the pop, which destroys the queue's own element.
    auto answer = choosers.front();
    choosers.pop_front();
    co_return answer(chooserModels.last());
  }
  QCoro::Task<bool> confirmWorkspaceConversion(SubsetAnalysis analysis) override {
    asked << QStringLiteral("loss");
    lossShown.append(analysis);
    co_return take(lossAnswers, false);
  }
  QCoro::Task<std::optional<VersionListChoice>> versionList(QList<NoteVersion> versions) override {
    asked << QStringLiteral("versions %1").arg(versions.size());
    co_return take(versionLists, std::optional<VersionListChoice>());
  }
  QCoro::Task<bool> versionPreview(VersionPreviewModel &model) override {
    asked << QStringLiteral("preview");
    if (previews.empty()) co_return false;
    auto answer = previews.front();
    previews.pop_front();
    // The model is the caller's own, passed by reference, so what the answer does to it is visible
    // to the action as well.
    co_return answer(model);
  }
  QCoro::Task<std::optional<FolderChoice>> templateTarget(QList<FolderTreeEntry> folders,
                                                         std::optional<QString>) override {
    asked << QStringLiteral("templateTarget");
    templateFolders.append(folders);
    co_return take(templateTargets, std::optional<FolderChoice>());
  }
  QCoro::Task<> noteInfo(NoteInfoData info, std::function<void(QString)> openLink) override {
    asked << QStringLiteral("noteInfo");
    infos.append(info);
    // Kept so that the test can follow a link later: the task finishes at once, with no dialog
    // left open to click in.
    lastOpenLink = openLink;
    co_return;
  }
  QCoro::Task<std::optional<QString>> newPin() override {
    asked << QStringLiteral("newPin");
    co_return take(pins, std::optional<QString>());
  }
  QCoro::Task<std::optional<LocaleId>> welcomeLanguage(bool explicitChoice) override {
    asked << QStringLiteral("welcomeLanguage");
    languageExplicit.append(explicitChoice);
    co_return take(languages, std::optional<LocaleId>());
  }
  QCoro::Task<> gallery(QString title, GallerySource source) override {
    galleryTitles << title;
    // The test calls the source's loaders itself. The gallery isn't added to `asked`; its title in
    // `galleryTitles` is the record.
    gallerySource = source;
    co_return;
  }

 private:
  // T is deduced from the queue and the fallback together, so callers write out
  // std::optional<...>() where a bare nullopt would not compile.
  template <class T>
  static T take(std::deque<T> &queue, T fallback) {
    if (queue.empty()) return fallback;
    // A copy, because the reference from front() is dead after pop_front().
    T value = queue.front();
    queue.pop_front();
    return value;
  }
};

// The shell as the actions see it: plain fields the test sets, and a record of what was asked.
struct ActionsWorld {
  FakeClock clock;
  // Shared with NoteActions, so both the test and the actions keep the store alive and see the
  // same data.
  std::shared_ptr<FakeActionsStore> store = std::make_shared<FakeActionsStore>();
  ScriptedDialogs dialogs;
  std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(LocaleId(QStringLiteral("en")));

  bool mounted = true;
  bool phone = false;
  QList<Folder> sharedFolders;
  QList<Shortcut> shortcuts;
  std::optional<QString> selectedFolderId;
  QHash<QString, Share> incoming;  // note id -> covering share
  QHash<QString, Folder> sharedWorkspaces;
  // Not owned; the test creates the sessions and deletes them. Closing a tab disposes of a session
  // but doesn't free it.
  QHash<QString, NoteSession *> sessions;
  NoteSession *active = nullptr;
  bool copyBefore = false;
  bool copyCheckedOnly = false;

  QStringList events;  // what the shell was asked to do, in order
  QStringList snacks;
  QList<NoteMeta> sessionMetas;

  // Declared last so that it is destroyed first, while the fields its callbacks read still exist.
  std::unique_ptr<NoteActions> actions;

  // The callbacks capture `this`, so the world must stay at the address where it was built.
  ActionsWorld() {
    NoteActionsHost host;
    host.l10n = [this]() -> const AppLocalizations & { return *l10n; };
    host.isMounted = [this] { return mounted; };
    host.isPhoneLayout = [this] { return phone; };
    host.folders = [this] {
      QList<Folder> live;
      for (const Folder &f : store->folders)
        if (!f.deletedAt) live.append(f);
      return live;
    };
    // As `folders`, with the shared folders added at the end.
    host.allFolders = [this] {
      QList<Folder> all;
      for (const Folder &f : store->folders)
        if (!f.deletedAt) all.append(f);
      return all + sharedFolders;
    };
    host.sharedFolders = [this] { return sharedFolders; };
    // Follows `selectedFolderId`: an empty one shows the notes at the top level, since two empty
    // optionals compare equal.
    host.shownNotes = [this] {
      QList<NoteMeta> shown;
      for (const NoteMeta &n : store->notes)
        if (n.folderId == selectedFolderId && !n.deletedAt) shown.append(n);
      return shown;
    };
    host.shortcuts = [this] { return shortcuts; };
    host.selectedFolderId = [this] { return selectedFolderId; };
    // Without a selection this is the localized name of the root. An id that isn't among the
    // store's folders, such as a shared folder's, gives an empty name.
    host.currentFolderName = [this] {
      if (!selectedFolderId) return l10n->rootFolder();
      for (const Folder &f : store->folders)
        if (f.id == *selectedFolderId) return f.name;
      return QString();
    };
    host.isSharedFolder = [this](const QString &id) {
      for (const Folder &f : sharedFolders)
        if (f.id == id) return true;
      return false;
    };
    host.incomingShareFor = [this](const NoteMeta &n) -> std::optional<Share> {
      // value() would return a default-constructed share for a missing note, so absence is tested
      // first and reported as an empty optional.
      if (!incoming.contains(n.id)) return std::nullopt;
      return incoming.value(n.id);
    };
    host.sharedWorkspaceOf = [this](const NoteMeta &n) -> std::optional<Folder> {
      if (!sharedWorkspaces.contains(n.id)) return std::nullopt;
      return sharedWorkspaces.value(n.id);
    };
    host.profileName = [] { return std::optional<QString>(QStringLiteral("Ann")); };
    host.copyBeforeClearChecked = [this] { return copyBefore; };
    host.copyCheckedOnly = [this] { return copyCheckedOnly; };
    // Null for a note that has no open session.
    host.sessionFor = [this](const QString &id) { return sessions.value(id, nullptr); };
    host.activeSession = [this] { return active; };
    host.selectNote = [this](NoteMeta n, bool newTab) -> QCoro::Task<> {
      // Reads "select n1 Plan", or "select n1 Plan newTab" when a new tab was asked for.
      events << QStringLiteral("select %1 %2%3").arg(n.id, n.title, newTab ? " newTab" : "");
      co_return;
    };
    host.closeTabIfOpen = [this](const QString &id) {
      events << QStringLiteral("closeTab %1").arg(id);
      // take() removes the entry before the session is disposed of, and `active` is cleared if it
      // was the same one, so neither callback hands out a disposed session. The event is recorded
      // even when no tab was open.
      if (NoteSession *s = sessions.take(id)) {
        s->dispose();
        if (active == s) active = nullptr;
      }
    };
    host.reloadNotes = [this]() -> QCoro::Task<> {
      events << QStringLiteral("reloadNotes");
      co_return;
    };
    host.refreshSidebar = [this]() -> QCoro::Task<> {
      events << QStringLiteral("refreshSidebar");
      co_return;
    };
    host.snack = [this](const QString &text) { snacks << text; };
    host.clearSelectedNotes = [this] { events << QStringLiteral("clearSelection"); };
    host.ensureActiveNote = [this](NoteMeta n) -> QCoro::Task<bool> {
      events << QStringLiteral("ensureActive %1").arg(n.id);
      // Opens nothing: the answer is true if the test has already made this note's session the
      // active one. A test of the other path leaves `active` null.
      co_return active && active->meta().id == n.id;
    };
    host.reloadSession = [this](QString id) -> QCoro::Task<> {
      events << QStringLiteral("reloadSession %1").arg(id);
      co_return;
    };
    host.updateSessionMeta = [this](const NoteMeta &n) { sessionMetas.append(n); };
    host.showFolder = [this](std::optional<QString> id) -> QCoro::Task<> {
      // Changes the selection for real, so shownNotes and currentFolderName follow it in the rest
      // of the action.
      selectedFolderId = id;
      events << QStringLiteral("showFolder %1").arg(id.value_or(QStringLiteral("root")));
      co_return;
    };
    host.openNoteFromSidebar = [this](NoteMeta n) -> QCoro::Task<> {
      events << QStringLiteral("openFromSidebar %1").arg(n.id);
      co_return;
    };
    host.showNotesColumn = [this] { events << QStringLiteral("showNotesColumn"); };
    host.ensureUnlocked = [this](NoteMeta n) -> QCoro::Task<bool> {
      events << QStringLiteral("ensureUnlocked %1").arg(n.id);
      // Agrees without asking for a PIN; the event shows that the action did ask.
      co_return true;
    };
    host.markUnlocked = [this](const QString &id) { events << QStringLiteral("markUnlocked %1").arg(id); };
    host.leaveShare = [this](Share s) -> QCoro::Task<> {
      events << QStringLiteral("leaveShare %1").arg(s.id);
      co_return;
    };
    host.downloadBytes = [this](QByteArray bytes, QString name, QString mime) -> QCoro::Task<> {
      // Name and type are recorded, the bytes are not.
      events << QStringLiteral("download %1 %2").arg(name, mime);
      co_return;
    };
    host.meldOffline = [this] { events << QStringLiteral("offline"); };
    host.setLocale = [this](const QString &code) { events << QStringLiteral("locale %1").arg(code); };
    // The host is moved in, so every callback has to be set before this line.
    actions = std::make_unique<NoteActions>(store, std::move(host), dialogs, clock);
  }
};

}  // namespace note_actions_world
