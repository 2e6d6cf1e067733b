/*
 * Stands in for the store and the dialogs behind the home window's controller, answering from
 * plain fields that a test fills in and reads back. Store methods look up or change in-memory
 * lists, and several log their arguments so a test can check what was asked. Selected calls can be
 * made to wait: they park on a promise until release() finishes it, and the outcome is worked out
 * after that, from the fields as they then stand. The dialogs answer from preset values without
 * waiting for a person, and note what was shown or asked.
 */
#pragma once
// An in-memory store and scripted dialogs for the home window's controller: its rules run without
// a window and without the local database. Reads answer at once unless a test holds them.
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPromise>
#include <QStringList>
#include <deque>
#include <map>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <stdexcept>

#include "app/data/notes_repo.h"
#include "app/widgets/shell_dialog_service.h"
#include "app/shell/shell_repo.h"

namespace shell_world {

// A failure that reads like a lost connection.
inline std::runtime_error networkFailure() { return std::runtime_error("Connection refused (SocketException)"); }

// One object plays both repositories, and notes() hands out a pointer that shares ownership with
// it. It must therefore be owned by a std::shared_ptr; on a stack object shared_from_this() throws
// std::bad_weak_ptr. Some writes change the lists (tags, note lock, folder parent, creation), some
// are only logged (rename, snapshot, opened mark), and the rest do nothing, so check the method
// before expecting a later read to show a write.
class FakeShellStore : public ShellRepo, public NotesRepo, public std::enable_shared_from_this<FakeShellStore> {
 public:
  QList<NoteMeta> noteList;
  QList<Folder> folderList;
  QHash<QString, Json> contents;
  // Attachment bytes by storage path; a path not here fails as a download does.
  QHash<QString, QByteArray> attachmentBytes;
  // The logs below pair the id with the value written, in the order the calls got that far.
  QList<QPair<QString, QString>> renames;
  QStringList touched;
  QList<QPair<QString, Json>> saves;
  QList<QPair<QString, Json>> snapshots;
  QStringList searches;
  QList<QPair<QString, QStringList>> tagWrites;
  QList<QPair<QString, std::optional<QString>>> folderMoves;
  // Looked at after the hold, so a test can start a tag write, let it wait, then decide whether it
  // fails.
  bool failTagWrites = false;
  bool holdTagWrites = false;
  int fetchNotesCalls = 0;
  // The folders whose note list was read, in order (none: the root).
  QList<std::optional<QString>> listedFolders;
  // When set, content reads fail with this.
  std::optional<std::runtime_error> contentFailure;
  bool failFetchNotes = false;
  // Reads of the note list (and of folders, when set) wait until released.
  bool holdFetchNotes = false;
  // Separate from holdFetchNotes: a test can let the notes arrive while the folders still wait, or
  // the other way round.
  bool holdFolders = false;
  // Content reads wait until released.
  bool holdContent = false;
  // The mark of an opened note waits until released (and then fails, when set).
  bool holdTouchOpened = false;
  bool failTouchOpened = false;
  int recentNotesCalls = 0;

  // Lets go of the calls waiting now, in the order they began to wait. The hold flags stay as they
  // are, so while a flag is set the next such call waits again and needs another release().
  void release() {
    // Taken into a local first, so that a call which starts waiting during the loop joins the
    // member list and cannot upset the iteration.
    auto held = std::move(_held);
    // A moved-from vector has no promised content; clearing makes it surely empty for the next
    // waits.
    _held.clear();
    for (auto &p : held) p->finish();
  }

  // Puts a note straight into the store with an empty page as its content. Ids are not checked:
  // adding "a" twice gives two list entries that share one content. The returned note is a copy,
  // so changing it leaves the store as it was.
  NoteMeta addNote(const QString &id, const QString &title, std::optional<QString> folder = std::nullopt,
                   QStringList tags = {}) {
    NoteMeta m;
    m.id = id;
    m.title = title;
    m.folderId = folder;
    m.tags = tags;
    noteList.append(m);
    contents.insert(id, Json::object({{"type", "page"}}));
    return m;
  }
  // Like addNote(), returns a copy; the parent id is not checked against the list.
  Folder addFolder(const QString &id, const QString &name, std::optional<QString> parent = std::nullopt) {
    Folder f;
    f.id = id;
    f.name = name;
    f.parentId = parent;
    folderList.append(f);
    return f;
  }

  // ShellRepo.
  std::shared_ptr<NotesRepo> notes() override { return std::shared_ptr<NotesRepo>(shared_from_this(), this); }
  QCoro::Task<QList<NoteMeta>> fetchNotes(std::optional<QString> folderId, NoteSort) override {
    // Counted and logged before the wait, so a test can see that a read has begun while it is
    // still held.
    ++fetchNotesCalls;
    listedFolders.append(folderId);
    if (holdFetchNotes) {
      auto holding = hold();
      co_await std::move(holding);
    }
    if (failFetchNotes) throw std::runtime_error("store unreadable");
    QList<NoteMeta> out;
    // Compares optionals, so no folder matches just the notes without one, not the whole list.
    // Notes added during the hold are in the answer, in insertion order; the sort is ignored.
    for (const NoteMeta &m : noteList)
      if (m.folderId == folderId) out.append(m);
    co_return out;
  }
  QList<NoteMeta> templateList;
  // A copy: returning the member itself from a coroutine moves it out with this compiler.
  QCoro::Task<QList<NoteMeta>> fetchTemplates() override { co_return QList<NoteMeta>(templateList); }
  QCoro::Task<std::vector<std::pair<QString, int>>> fetchAllTags() override {
    // An ordered map, so the tags come out sorted by name. Notes tagged {a, b} and {b} give a:1,
    // b:2.
    std::map<QString, int> counts;
    for (const NoteMeta &m : noteList)
      for (const QString &t : m.tags) ++counts[t];
    co_return std::vector<std::pair<QString, int>>(counts.begin(), counts.end());
  }
  QCoro::Task<QList<NoteMeta>> recentNotes() override {
    ++recentNotesCalls;
    co_return {};
  }
  QCoro::Task<QList<NoteMeta>> searchNotes(QString query) override {
    searches.append(query);
    QList<NoteMeta> out;
    // Matches titles only, ignoring case. An empty query is contained in any title, so it finds
    // the whole list.
    for (const NoteMeta &m : noteList)
      if (m.title.contains(query, Qt::CaseInsensitive)) out.append(m);
    co_return out;
  }
  QCoro::Task<QList<Folder>> searchFolders(QString) override { co_return {}; }
  // One shared tag is enough to match.
  QCoro::Task<QList<NoteMeta>> fetchNotesByTags(QStringList tags) override {
    QList<NoteMeta> out;
    for (const NoteMeta &m : noteList)
      for (const QString &t : m.tags)
        if (tags.contains(t)) {
          out.append(m);
          // Stops at the first match so that a note tagged {a, b} is listed once, not twice, when
          // both are asked for.
          break;
        }
    co_return out;
  }
  QCoro::Task<QList<NoteMeta>> fetchNewestNotesByTags(QStringList tags, int count) override {
    auto all = fetchNotesByTags(std::move(tags));
    // Takes the first `count` matches in insertion order; no date is compared, so a test controls
    // which ones come by the order it adds notes.
    co_return (co_await std::move(all)).mid(0, count);
  }
  QCoro::Task<ShellTrash> fetchDeleted() override { co_return {}; }
  QCoro::Task<QList<NoteMeta>> fetchSharedFolderNotes(QString, NoteSort) override { co_return {}; }
  QCoro::Task<QList<NoteMeta>> fetchSharedNotesByIds(QStringList) override { co_return {}; }
  QCoro::Task<NoteMeta> createNote(std::optional<QString> folderId, QString title) override {
    // The number is the list's size before the addition: with two notes present the new one is
    // "new-2". Ids stay distinct as long as the test does not shrink the list.
    co_return addNote(QStringLiteral("new-%1").arg(noteList.size()), title, folderId);
  }
  QCoro::Task<> setNoteTags(QString id, QStringList tags) override {
    if (holdTagWrites) {
      auto holding = hold();
      co_await std::move(holding);
    }
    if (failTagWrites) throw networkFailure();
    // Reached only by a write that succeeds; a failed one leaves neither a log entry nor a changed
    // note.
    tagWrites.append({id, tags});
    for (NoteMeta &m : noteList)
      if (m.id == id) m.tags = tags;
    co_return;
  }
  QCoro::Task<> setNoteLocked(QString id, bool locked, std::optional<QString>) override {
    for (NoteMeta &m : noteList)
      if (m.id == id) m.locked = locked;
    co_return;
  }
  QCoro::Task<> restoreNote(QString) override { co_return; }
  QCoro::Task<Folder> createFolder(QString name, std::optional<QString> parentId) override {
    // Numbered like new notes: the first folder in an empty store is "f-0".
    co_return addFolder(QStringLiteral("f-%1").arg(folderList.size()), name, parentId);
  }
  QCoro::Task<> updateFolderSort(QString, NoteSort) override { co_return; }
  QCoro::Task<> setFolderLocked(QString, bool, std::optional<QString>) override { co_return; }
  QCoro::Task<> moveFolder(QString id, std::optional<QString> parentId) override {
    // Logged even when no folder has this id; the loop then changes nothing.
    folderMoves.append({id, parentId});
    for (Folder &f : folderList)
      if (f.id == id) f.parentId = parentId;
    co_return;
  }
  QCoro::Task<> renameFolder(QString, QString) override { co_return; }
  QCoro::Task<> softDeleteFolder(QString) override { co_return; }
  QCoro::Task<> restoreFolder(QString) override { co_return; }

  // NotesRepo.
  QCoro::Task<QList<NoteMeta>> fetchNotesByIds(QStringList ids) override {
    QList<NoteMeta> out;
    for (const NoteMeta &m : noteList)
      if (ids.contains(m.id)) out.append(m);
    co_return out;
  }
  QCoro::Task<Json> fetchNoteContent(QString id) override {
    if (holdContent) {
      auto holding = hold();
      co_await std::move(holding);
    }
    // Throws a copy, so the failure stays set and hits later reads too until the test resets it.
    if (contentFailure) throw *contentFailure;
    // An unknown id gives an empty object rather than an error.
    co_return contents.value(id, Json::object());
  }
  QCoro::Task<std::optional<UtcTime>> updateNote(QString id, std::optional<Json> content, std::optional<QString>,
                                                 std::optional<QString>, std::optional<QString>) override {
    // Only content is kept. A call that carries just the other fields leaves no trace in `saves`,
    // and the answer has no time in either case.
    if (content) {
      saves.append({id, *content});
      contents.insert(id, *content);
    }
    co_return std::nullopt;
  }
  QCoro::Task<> renameNote(QString id, QString title) override {
    // Logged only: the title in noteList stays, so a later fetch still returns the old one.
    renames.append({id, title});
    co_return;
  }
  QCoro::Task<> moveNote(QString, std::optional<QString>) override { co_return; }
  QCoro::Task<> softDeleteNote(QString) override { co_return; }
  QCoro::Task<> deleteNote(QString) override { co_return; }
  QCoro::Task<NoteMeta> createNoteInSharedFolder(QString, bool, QString) override { unused(); }
  QCoro::Task<> snapshotNoteVersion(Json content, QString noteId, QString) override {
    // Stored id first, the reverse of the parameter order, to match the other logs. The note's
    // current content is not touched.
    snapshots.append({noteId, content});
    co_return;
  }
  QCoro::Task<QList<NoteVersion>> fetchVersions(QString) override { co_return {}; }
  QCoro::Task<VersionContent> fetchVersionContent(QString) override { unused(); }
  QCoro::Task<QList<NoteMeta>> fetchBacklinks(QString) override { co_return {}; }
  QCoro::Task<> touchOpened(QString noteId) override {
    // Logged before the wait and the failure, unlike tag writes: an entry here means the mark was
    // attempted, not that it succeeded.
    touched.append(noteId);
    if (holdTouchOpened) {
      auto holding = hold();
      co_await std::move(holding);
    }
    if (failTouchOpened) throw std::runtime_error("store unwritable");
  }
  QCoro::Task<> clearRecent(QString) override { co_return; }
  QCoro::Task<QList<Folder>> fetchFolders() override {
    if (holdFolders) {
      auto holding = hold();
      co_await std::move(holding);
    }
    // Copied for the reason given at fetchTemplates(); without it a read could empty the store's
    // folder list.
    co_return QList<Folder>(folderList);
  }
  QCoro::Task<QList<Folder>> fetchSharedFolders() override { co_return {}; }
  QCoro::Task<Folder> createFolderInSharedFolder(QString, QString) override { unused(); }
  QCoro::Task<> softDeleteSharedFolder(QString) override { co_return; }
  QCoro::Task<> deleteFolder(QString) override { co_return; }
  QCoro::Task<QList<FolderImage>> fetchFolderImages(QString) override { co_return {}; }
  QCoro::Task<QList<Share>> fetchSharesFor(std::optional<QString>, std::optional<QString>) override { co_return {}; }
  QCoro::Task<QList<Share>> fetchIncomingShares() override { co_return {}; }
  QCoro::Task<QList<Share>> fetchOutgoingShares() override { co_return {}; }
  QCoro::Task<> shareResource(QString, std::optional<QString>, std::optional<QString>, std::optional<QString>,
                              SharePerm) override {
    co_return;
  }
  QCoro::Task<> acceptShare(QString) override { co_return; }
  QCoro::Task<> updateSharePermission(QString, SharePerm) override { co_return; }
  QCoro::Task<> revokeShare(QString) override { co_return; }
  QCoro::Task<QList<Shortcut>> fetchShortcuts() override { co_return {}; }
  QCoro::Task<> addShortcut(QString) override { co_return; }
  QCoro::Task<> removeShortcut(QString) override { co_return; }
  QCoro::Task<> reorderShortcuts(QStringList) override { co_return; }
  QCoro::Task<QList<Attachment>> fetchAttachments(QString) override { co_return {}; }
  QCoro::Task<QHash<QString, QList<Attachment>>> fetchAttachmentsForNotes(QStringList) override { co_return {}; }
  QCoro::Task<> addAttachmentRecord(QString, std::optional<QString>, QString, QString, int64_t, QString) override {
    co_return;
  }
  QCoro::Task<QString> uploadAttachmentBytes(QByteArray, QString, QString, QString) override { unused(); }
  QCoro::Task<QByteArray> downloadAttachment(QString path) override {
    if (!attachmentBytes.contains(path)) throw std::runtime_error("Object not found");
    co_return attachmentBytes.value(path);
  }
  QCoro::Task<QUrl> signedAttachmentUrl(QString) override { unused(); }
  QCoro::Task<QUrl> signedAttachmentThumbUrl(QString) override { unused(); }

 private:
  // The methods that call this contain no co_await or co_return, so they are plain functions: the
  // exception leaves the call itself, not the awaiting of a task.
  [[noreturn]] static void unused() { throw std::logic_error("not used by the home window"); }
  QFuture<void> holdFuture() {
    auto p = std::make_shared<QPromise<void>>();
    // Started but not finished, so a coroutine awaiting the future suspends until release().
    p->start();
    _held.push_back(p);
    return p->future();
  }
  // QCoro tasks run at once up to their first suspension, so the promise is already in the list
  // when this returns and a release() right after the call finds it.
  QCoro::Task<> hold() {
    QFuture<void> held = holdFuture();
    co_await held;
  }
  // One promise for each waiting call, whatever its kind: release() cannot free a content read and
  // leave a tag write waiting.
  std::vector<std::shared_ptr<QPromise<void>>> _held;
};

// Set the answers before the controller asks, since a dialog here reads them as soon as it is
// opened. The defaults let unlock and reauthentication succeed, while menus, prompts and
// confirmations end without a choice.
class ScriptedDialogs final : public ShellDialogService {
 public:
  struct Message {
    QString text;
    // -1 marks a message that came with an action.
    int durationMs;
  };
  QList<Message> messages;
  bool unlockAnswer = true;
  int unlockAsks = 0;
  int pinAsks = 0;
  // The check from the latest PIN prompt, kept so a test can try another PIN against it
  // afterwards.
  std::function<QCoro::Task<bool>(QString pin)> lastCheck;
  // Left empty, it means the person chose "forgot" instead of typing.
  QString pinToType;
  bool reauthAnswer = true;
  // One queue for both kinds of menu, used up front to back. An entry may itself be nullopt, to
  // dismiss one menu and still answer the next.
  std::deque<std::optional<QString>> menuAnswers;
  QList<QList<ShellMenuEntry>> menusShown;
  // Filled by showMenu() only, so after a context menu its positions no longer line up with those
  // of menusShown.
  QList<std::optional<QString>> menuTitles;
  int offlineNotices = 0;
  QList<ShellScreen> screens;
  int shortcutsShown = 0;

  QStringList texts() const {
    QStringList out;
    for (const Message &m : messages) out.append(m.text);
    return out;
  }

  void showMessage(const QString &text, int durationMs) override { messages.append({text, durationMs}); }
  void showActionMessage(const QString &text, const QString &, std::function<void()> run) override {
    messages.append({text, -1});
    // Kept, not run: the test calls lastAction to press the button. clearMessages() does not reset
    // it.
    lastAction = std::move(run);
  }
  std::function<void()> lastAction;
  void clearMessages() override { messages.clear(); }
  QCoro::Task<bool> unlock(QString) override {
    ++unlockAsks;
    co_return unlockAnswer;
  }
  QCoro::Task<bool> promptCheckPin(QString, std::function<QCoro::Task<bool>(QString)> check,
                                   std::function<QCoro::Task<bool>()> onForgot) override {
    ++pinAsks;
    lastCheck = check;
    if (pinToType.isEmpty()) {
      // With no way to handle a forgotten PIN, the prompt counts as cancelled.
      if (!onForgot) co_return false;
      auto forgetting = onForgot();
      co_return co_await std::move(forgetting);
    }
    // A single attempt: a wrong PIN returns false at once instead of asking again.
    auto checking = check(pinToType);
    co_return co_await std::move(checking);
  }
  QCoro::Task<bool> reauthenticate() override { co_return reauthAnswer; }
  std::optional<QString> newPinAnswer;
  QCoro::Task<std::optional<QString>> promptNewPin() override { co_return newPinAnswer; }
  QCoro::Task<std::optional<QString>> showMenu(std::optional<QString> title, QList<ShellMenuEntry> entries,
                                               bool) override {
    menusShown.append(entries);
    menuTitles.append(title);
    // An unscripted menu is dismissed; it is still logged above, so a test can inspect its entries
    // without choosing one.
    if (menuAnswers.empty()) co_return std::nullopt;
    std::optional<QString> answer = menuAnswers.front();
    menuAnswers.pop_front();
    co_return answer;
  }
  QCoro::Task<std::optional<QString>> showContextMenu(QList<ShellMenuEntry> entries, QPoint) override {
    menusShown.append(entries);
    if (menuAnswers.empty()) co_return std::nullopt;
    std::optional<QString> answer = menuAnswers.front();
    menuAnswers.pop_front();
    co_return answer;
  }
  QCoro::Task<> showOfflineStart() override {
    ++offlineNotices;
    co_return;
  }
  QCoro::Task<std::optional<QString>> chooseLanguage(QString) override { co_return std::nullopt; }
  void showShortcuts() override { ++shortcutsShown; }
  QCoro::Task<std::optional<QString>> phoneSearch(QString) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> prompt(QString, QString, QString, QString) override { co_return std::nullopt; }
  // Declines, so steps that depend on a yes are not taken through this dialog.
  QCoro::Task<bool> confirm(QString, QString, QString, bool, QString) override { co_return false; }
  // The add-tag dialog: what `suggest` offers for `tagTyped`, answered with `tagAnswer`.
  QCoro::Task<std::optional<QString>> addTag(std::function<QStringList(const QString &)> suggest) override {
    ++tagAsks;
    // Asked for anew at each opening, so this holds the offers of the latest one; without a
    // `suggest` function it becomes empty.
    tagSuggestions = suggest ? suggest(tagTyped) : QStringList();
    co_return tagAnswer;
  }
  void openScreen(ShellScreen screen) override { screens.append(screen); }
  int tagAsks = 0;
  QString tagTyped;
  QStringList tagSuggestions;
  std::optional<QString> tagAnswer;
};

}  // namespace shell_world
