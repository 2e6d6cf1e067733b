/*
 * Answers the sidebar controllers from plain public fields, so a test sets up a situation by
 * assigning lists and switches and then reads back what was recorded. Reads go through a check
 * that throws when its switch is on, and writes are logged before theirs, so a refused write still
 * shows up in the record. Held fetches wait in a queue shared by both own-note reads and leave it
 * oldest first. The host half answers dialogs from preset values without suspending, and notes
 * tabs, messages and unlock questions.
 */
#pragma once
// A scripted repository and shell host for the sidebar and note-list controllers: lists the test
// fills in (answered as copies: GCC moves a member named in co_return), server reads that fail while "offline", folder fetches that can be held until
// released, and a record of every write and every message.
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <deque>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <stdexcept>

#include "app/shell/sidebar/sidebar_host.h"
#include "app/shell/sidebar/sidebar_repo.h"

// An empty name falls back to the id, so makeFolder("A") is also called "A" and tests can compare
// names with ids. No parent means the folder lies at the root.
inline Folder makeFolder(const QString &id, std::optional<QString> parent = std::nullopt, QString name = {}) {
  Folder f;
  f.id = id;
  f.parentId = std::move(parent);
  f.name = name.isEmpty() ? id : name;
  return f;
}

// The title falls back to the id in the same way, which lets a test list titles and expect ids:
// makeNote("b") shows as "b".
inline NoteMeta makeNote(const QString &id, std::optional<QString> folder = std::nullopt, QString title = {}) {
  NoteMeta n;
  n.id = id;
  n.folderId = std::move(folder);
  n.title = title.isEmpty() ? id : title;
  return n;
}

// The defaults describe the usual case, an accepted share with edit rights. Folder and note are
// passed through unchecked, so the caller decides which of the two is set.
inline Share makeShare(const QString &id, std::optional<QString> folder, std::optional<QString> note,
                       SharePerm perm = SharePerm::edit, QString status = QStringLiteral("accepted")) {
  Share s;
  s.id = id;
  s.folderId = std::move(folder);
  s.noteId = std::move(note);
  s.permission = perm;
  s.status = std::move(status);
  return s;
}

// The fields are read when a call reaches them, so a test may change them between calls or while a
// fetch is held.
class FakeSidebarRepo final : public SidebarRepo {
 public:
  QList<Folder> folders;
  QList<NoteMeta> recent;
  std::vector<std::pair<QString, int>> tags;
  QList<NoteMeta> templates;
  QList<NoteMeta> notes;  // every own note; fetchNotes filters by folder
  QList<Shortcut> shortcuts;
  QList<Share> shares;
  QList<NoteMeta> sharedNotes;
  QList<Folder> sharedFolders;
  // Keyed by the id of the shared folder; an id without an entry answers with an empty list.
  QHash<QString, QList<NoteMeta>> sharedFolderNotes;
  bool offline = false;      // server reads throw
  bool failLocal = false;    // local reads throw
  bool failWrites = false;   // writes throw
  // Looked at when a fetch starts. Turning it off lets later fetches through but leaves those
  // already waiting in the queue until they are released.
  bool holdNoteFetches = false;
  // Writes and fetchNotes only, in call order; the other reads leave no entry, so exact
  // comparisons of this list need not allow for them.
  QStringList calls;
  int sharedFolderFetches = 0;

  // Lets the oldest held fetch continue. At least one must be waiting, since front() on an empty
  // deque is undefined. The waiting coroutine may resume only when events run, so a test awaits
  // its task or drains events afterwards.
  void releaseNoteFetch() {
    auto held = _held.front();
    _held.pop_front();
    held->finish();
  }

  QCoro::Task<QList<Folder>> fetchFolders() override {
    local();
    co_return QList<Folder>(folders);
  }
  QCoro::Task<QList<NoteMeta>> recentNotes() override {
    local();
    co_return QList<NoteMeta>(recent);
  }
  // Tags and templates obey none of the failure switches.
  QCoro::Task<std::vector<std::pair<QString, int>>> fetchAllTags() override { co_return std::vector<std::pair<QString, int>>(tags); }
  QCoro::Task<QList<NoteMeta>> fetchTemplates() override { co_return QList<NoteMeta>(templates); }
  // Answers in the order of notes, not of ids, and drops unknown ids, as for a deleted note. The
  // list is read after the wait, so a held call sees notes changed in the meantime.
  QCoro::Task<QList<NoteMeta>> fetchNotesByIds(QStringList ids) override {
    if (holdNoteFetches) {
      auto held = std::make_shared<QPromise<void>>();
      held->start();
      _held.push_back(held);
      co_await held->future();
    }
    QList<NoteMeta> out;
    for (const NoteMeta &n : notes)
      if (ids.contains(n.id)) out.append(n);
    co_return out;
  }
  // The order is only logged, not applied: rows come back as they stand in notes. An absent folder
  // id matches the notes without a folder and is logged as "root", for example "fetchNotes root
  // updatedDesc".
  QCoro::Task<QList<NoteMeta>> fetchNotes(std::optional<QString> folderId, NoteSort sort) override {
    calls.append(QStringLiteral("fetchNotes %1 %2").arg(folderId.value_or(QStringLiteral("root")), sort.name()));
    if (holdNoteFetches) {
      auto held = std::make_shared<QPromise<void>>();
      held->start();
      _held.push_back(held);
      co_await held->future();
    }
    // Checked after the wait, so a test can still make a held fetch fail before releasing it.
    local();
    QList<NoteMeta> out;
    for (const NoteMeta &n : notes)
      if (n.folderId == folderId) out.append(n);
    co_return out;
  }
  QCoro::Task<QList<Shortcut>> fetchShortcuts() override {
    server();
    co_return QList<Shortcut>(shortcuts);
  }
  QCoro::Task<QList<Share>> fetchIncomingShares() override {
    server();
    co_return QList<Share>(shares);
  }
  QCoro::Task<QList<NoteMeta>> fetchSharedNotesByIds(QStringList ids) override {
    server();
    QList<NoteMeta> out;
    for (const NoteMeta &n : sharedNotes)
      if (ids.contains(n.id)) out.append(n);
    co_return out;
  }
  QCoro::Task<QList<Folder>> fetchSharedFolders() override {
    server();
    // Counted after the connection check, so an offline attempt does not count.
    ++sharedFolderFetches;
    co_return QList<Folder>(sharedFolders);
  }
  QCoro::Task<QList<NoteMeta>> fetchSharedFolderNotes(QString folderId, NoteSort) override {
    // Unlike the other server reads this one answers offline with an empty list instead of
    // throwing.
    co_return offline ? QList<NoteMeta>{} : sharedFolderNotes.value(folderId);
  }
  // A refused write throws before the append, so the folder list changes only on success. The flag
  // is logged as 0 or 1, as in "createFolder New A 0".
  QCoro::Task<Folder> createFolder(QString name, std::optional<QString> parentId, bool agentWorkspace) override {
    write(QStringLiteral("createFolder %1 %2 %3").arg(name, parentId.value_or(QStringLiteral("root"))).arg(agentWorkspace));
    Folder f = makeFolder(QStringLiteral("new-") + name, parentId, name);
    f.agentWorkspace = agentWorkspace;
    folders.append(f);
    co_return f;
  }
  // Returns the new folder without adding it to sharedFolders, so a later fetch does not list it.
  QCoro::Task<Folder> createFolderInSharedFolder(QString name, QString parentId) override {
    write(QStringLiteral("createFolderInSharedFolder %1 %2").arg(name, parentId));
    co_return makeFolder(QStringLiteral("new-") + name, parentId, name);
  }
  // Only recorded: the stored folder keeps its name, and a refresh reads the old one. Moves, locks
  // and sort orders are likewise not applied.
  QCoro::Task<> renameFolder(QString id, QString name) override {
    write(QStringLiteral("renameFolder %1 %2").arg(id, name));
    co_return;
  }
  QCoro::Task<> moveFolder(QString id, std::optional<QString> parentId) override {
    write(QStringLiteral("moveFolder %1 %2").arg(id, parentId.value_or(QStringLiteral("root"))));
    co_return;
  }
  QCoro::Task<> softDeleteFolder(QString id) override {
    write(QStringLiteral("softDeleteFolder ") + id);
    // Takes the folder and its direct children, and only once the write was let through; a refused
    // delete leaves the list whole.
    folders.removeIf([&](const Folder &f) { return f.id == id || f.parentId == id; });
    co_return;
  }
  QCoro::Task<> setFolderLocked(QString id, bool locked, std::optional<QString> hash) override {
    write(QStringLiteral("setFolderLocked %1 %2 %3").arg(id).arg(locked).arg(hash.value_or(QStringLiteral("none"))));
    co_return;
  }
  QCoro::Task<> softDeleteSharedFolder(QString id) override {
    write(QStringLiteral("softDeleteSharedFolder ") + id);
    co_return;
  }
  QCoro::Task<> updateFolderSort(QString id, NoteSort sort) override {
    write(QStringLiteral("updateFolderSort %1 %2").arg(id, sort.name()));
    co_return;
  }
  QCoro::Task<> acceptShare(QString id) override {
    write(QStringLiteral("acceptShare ") + id);
    co_return;
  }
  QCoro::Task<> revokeShare(QString id) override {
    write(QStringLiteral("revokeShare ") + id);
    co_return;
  }
  QCoro::Task<> removeShortcut(QString id) override {
    write(QStringLiteral("removeShortcut ") + id);
    co_return;
  }
  QCoro::Task<> reorderShortcuts(QStringList ids) override {
    write(QStringLiteral("reorderShortcuts ") + ids.join(QLatin1Char(',')));
    co_return;
  }
  QCoro::Task<> clearRecent(QString id) override {
    write(QStringLiteral("clearRecent ") + id);
    co_return;
  }

 private:
  void server() const {
    if (offline) throw std::runtime_error("no connection");
  }
  void local() const {
    if (failLocal) throw std::runtime_error("database locked");
  }
  // Logs first and throws second, so a test can tell a write that was refused from one that was
  // not attempted.
  void write(const QString &call) {
    calls.append(call);
    if (failWrites) throw std::runtime_error("write refused");
  }
  // Shared because the waiting coroutine keeps its own reference: the promise has to outlive its
  // removal from the queue.
  std::deque<std::shared_ptr<QPromise<void>>> _held;
};

class FakeSidebarHost final : public SidebarHost {
 public:
  bool shown = true;
  QStringList messages;
  // Without a value the prompt answers as one that gave no text.
  std::optional<QString> promptAnswer;
  bool confirmAnswer = true;
  std::optional<QString> pinHash = QStringLiteral("hash-1234");
  bool unlockAnswer = true;
  QStringList unlockAsked;
  QSet<QString> unlocked;
  // Two levels, because "no folder chosen" and "the root chosen" are different answers; the inner
  // empty value is the root.
  std::optional<std::optional<QString>> chosenFolder;
  QHash<QString, std::optional<QString>> open;
  QStringList closedTabs;
  QList<std::pair<QString, bool>> opened;
  int folderSelections = 0;

  bool shellShown() const override { return shown; }
  void showMessage(const QString &text) override { messages.append(text); }
  QCoro::Task<std::optional<QString>> promptText(QString, QString, QString) override { co_return std::optional<QString>(promptAnswer); }
  QCoro::Task<bool> confirm(QString, QString, QString) override { co_return confirmAnswer; }
  QCoro::Task<std::optional<QString>> promptNewPinHash() override { co_return std::optional<QString>(pinHash); }
  // Asks only for a locked folder not yet in unlocked. A granted answer is not remembered here;
  // only markUnlocked adds to the set, so the same folder is asked about again without it.
  QCoro::Task<bool> unlock(QString id, bool locked, std::optional<QString>) override {
    if (!locked || unlocked.contains(id)) co_return true;
    unlockAsked.append(id);
    co_return unlockAnswer;
  }
  void markUnlocked(const QString &id) override { unlocked.insert(id); }
  QCoro::Task<std::optional<std::optional<QString>>> chooseFolder(QString) override { co_return std::optional<std::optional<QString>>(chosenFolder); }
  QHash<QString, std::optional<QString>> openNoteFolders() const override { return open; }
  void closeTab(const QString &id) override {
    closedTabs.append(id);
    // Also taken out of open, so the next openNoteFolders no longer reports the closed tab.
    open.remove(id);
  }
  void openNote(const NoteMeta &note, bool newTab) override { opened.append({note.id, newTab}); }
  // Recorded like an open in the current tab, so the two cannot be told apart in opened.
  void selectNote(const NoteMeta &note) override { opened.append({note.id, false}); }
  bool desktopLayout() const override { return true; }
  void folderSelected(bool) override { ++folderSelections; }
  void searchFor(const QString &) override {}
  bool searchActive() const override { return false; }
  void shareFolder(const QString &, const QString &) override {}
  void exportFolder(const QString &, const QString &) override {}
};
