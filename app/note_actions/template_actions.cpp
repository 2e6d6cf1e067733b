/*
 * Runs the template commands as coroutines over one shared environment that gives them the store,
 * the host callbacks and the dialogs. Both ways of saving a note end in createTemplateFrom: the
 * open note is flushed and read from its session, another one is fetched from the store. A new
 * note goes from the folder dialog, fed by orderedOwnFolders, to the store, then to the host's
 * folder view and the editor. Store writes pass through guarded, and an empty or false result ends
 * the command there.
 */
#include "app/note_actions/template_actions.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <utility>

#include "app/l10n/app_localizations.h"
#include "app/note_actions/note_actions_env.h"
#include "app/note_actions/note_actions_store.h"
#include "app/note_actions/note_dialogs.h"
#include "app/note_session/note_session.h"

namespace detail_template_actions {

// Appends a folder before its children, so the list reads from top to bottom with depth as the
// level.
void appendSubtree(QList<FolderTreeEntry> &out, const QHash<QString, QList<Folder>> &children, const QString &key,
                   int depth, QSet<QString> &seen) {
  for (const Folder &f : children.value(key)) {
    // One set serves the whole walk: an id listed both at the top and below itself would otherwise
    // recurse without end.
    if (seen.contains(f.id)) continue;
    seen.insert(f.id);
    out.append(FolderTreeEntry{depth, f});
    appendSubtree(out, children, f.id, depth + 1, seen);
  }
}

}  // namespace detail_template_actions

QList<FolderTreeEntry> orderedOwnFolders(const QList<Folder> &folders) {
  QHash<QString, QList<Folder>> children;  // "" holds the top level
  // With A and C at the top and B inside A, the result is (0, A), (1, B), (0, C).
  for (const Folder &f : folders) children[f.parentId.value_or(QString())].append(f);
  // Siblings whose names differ only in case keep the order they came in.
  for (auto &list : children)
    std::stable_sort(list.begin(), list.end(),
                     [](const Folder &a, const Folder &b) { return a.name.toLower() < b.name.toLower(); });
  QList<FolderTreeEntry> out;
  QSet<QString> seen;
  detail_template_actions::appendSubtree(out, children, QString(), 0, seen);
  return out;
}

QCoro::Task<> TemplateActions::openTemplateForEdit(NoteMeta templateNote) {
  auto env = _env;
  co_await env->selectNote(templateNote, false);
  if (env->mounted() && flash) flash(env->l10n().editingTemplateHint());
}

QCoro::Task<> TemplateActions::onRowMenuAction(NoteMeta templateNote, QString value) {
  auto env = _env;
  if (value == QLatin1String("edit")) co_await env->selectNote(templateNote, false);
  else if (value == QLatin1String("use")) co_await newFromTemplate(std::move(templateNote));
  else if (value == QLatin1String("delete")) co_await deleteTemplate(std::move(templateNote));
}

QCoro::Task<> TemplateActions::deleteTemplate(NoteMeta templateNote) {
  // This copy keeps the environment alive across the waits, even if the object that started the
  // command is gone by then.
  auto env = _env;
  auto remove = env->store->softDeleteNote(templateNote.id);
  // The tab closes only once the store has taken the deletion; after a failure tab and sidebar
  // stay as they were.
  if (!co_await guarded(*env, std::move(remove))) co_return;
  if (env->host.closeTabIfOpen) env->host.closeTabIfOpen(templateNote.id);
  co_await env->refreshSidebar();
}

QCoro::Task<> TemplateActions::newFromTemplate(NoteMeta templateNote) {
  auto env = _env;
  const QList<Folder> own = env->host.folders ? env->host.folders() : QList<Folder>();
  const std::optional<QString> current = env->host.selectedFolderId ? env->host.selectedFolderId() : std::nullopt;
  auto ask = env->dialogs->templateTarget(orderedOwnFolders(own), current);
  const std::optional<FolderChoice> target = co_await std::move(ask);
  // A dismissed dialog ends here, before anything is written.
  if (!target) co_return;
  auto create = env->store->createFromTemplate(templateNote.id, target->folderId);
  const std::optional<NoteMeta> created = co_await guarded(*env, std::move(create));
  if (!created || !env->mounted()) co_return;
  if (env->host.showNotesColumn) env->host.showNotesColumn();
  if (env->host.showFolder) {
    auto show = env->host.showFolder(created->folderId);
    co_await std::move(show);
  }
  // Asked again because the window can close while the folder is being shown.
  if (!env->mounted()) co_return;
  co_await env->selectNote(*created, false);
}

QCoro::Task<> TemplateActions::createTemplateFrom(Json content, QString title) {
  auto env = _env;
  auto create = env->store->createTemplate(std::move(content), title);
  const std::optional<NoteMeta> made = co_await guarded(*env, std::move(create));
  if (!made || !env->mounted()) co_return;
  env->snack(env->l10n().saved());
  co_await env->refreshSidebar();
}

QCoro::Task<> TemplateActions::saveNoteAsTemplate(NoteMeta note) {
  auto env = _env;
  NoteSession *active = env->activeSession();
  // The session may hold edits that the store does not have yet, so the open note takes the path
  // that flushes first.
  if (active && active->meta().id == note.id) {
    co_await saveAsTemplate();
    co_return;
  }
  auto fetch = env->store->fetchNoteContent(note.id);
  const std::optional<Json> content = co_await guarded(*env, std::move(fetch));
  co_await createTemplateFrom(content.value_or(Json::object()), note.title);
}

QCoro::Task<> TemplateActions::saveAsTemplate() {
  auto env = _env;
  NoteSession *active = env->activeSession();
  if (!active) co_return;
  // Turns null if the session is deleted during the flush; the raw pointer would dangle.
  QPointer<NoteSession> session = active;
  auto flush = active->flushSave();
  co_await std::move(flush);
  if (!session) co_return;
  // Read after the flush, so edits made while it ran are included.
  Json content = currentContentOf(*session);
  if (content.is_null()) content = Json::object();
  // Named first: a temporary chosen by ?: inside a co_await is destroyed twice by this compiler.
  auto creating = createTemplateFrom(std::move(content), session->meta().title);
  co_await std::move(creating);
}
