#include "app/page/editor_page.h"

// The page's glue to the note it shows: the commands it fills into the note's `EditorController`
// (undo, find, emoji, attachments, focus, …), the editing hooks of the slash menu and the paste of
// pictures, and the page made for a `NoteSession`.
#include <QLoggingCategory>
#include <QPointer>

#include "app/blocks/rich_block_types.h"
#include "app/convert/md_note_codec.h"
#include "app/convert/md_note_content.h"
#include "app/editing/emoji_insert.h"
#include "app/editing/note_find_bar.h"
#include "app/editing/rich_clipboard.h"
#include "app/editing/slash_menu_overlay.h"
#include "app/editing/slash_menu_items.h"
#include "app/note_session/editor_controller.h"
#include "app/note_session/note_session.h"
#include "app/settings/app_settings.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

Q_DECLARE_LOGGING_CATEGORY(lcEditorPage)

void EditorPage::fillControllerSlots() {
  EditorController *controller = _controller;
  if (!controller) return;
  QPointer<EditorPage> self = this;
  controller->setApplyRemote(this, [self](Json content) -> QCoro::Task<> {
    if (!self) co_return;
    auto merging = self->applyRemoteContent(std::move(content));
    co_await std::move(merging);
  });
  controller->undo = [self] {
    if (self && self->_state) self->_state->undoManager().undo();
  };
  controller->redo = [self] {
    if (self && self->_state) self->_state->undoManager().redo();
  };
  // Finding searches the whole note.
  controller->find = [self] {
    if (self) self->joinRestOfNote();
    if (self && self->_editor) showNoteFindBar(*self->_editor, *self->_state);
  };
  controller->findReplace = [self] {
    if (self) self->joinRestOfNote();
    if (self && self->_editor) showNoteFindBar(*self->_editor, *self->_state, QString(), true);
  };
  controller->openFindWith = [self](const QString &text) {
    const QString trimmed = text.trimmed();
    if (self) self->joinRestOfNote();
    if (!trimmed.isEmpty() && self && self->_editor && self->isVisible())
      showNoteFindBar(*self->_editor, *self->_state, trimmed);
  };
  controller->showDocumentJson = [self] {
    if (self) self->showDocumentJson();
  };
  controller->insertEmoji = [self] {
    if (!self || !self->_state || !self->_editor || self->_params.readOnly) return;
    runDetached(pickAndInsertEmoji(*self->_state, self->_editor), lcEditorPage(), QStringLiteral("emoji"));
  };
  controller->pickAndInsertAttachments = [self] {
    if (self && !self->_params.readOnly) self->pickAttachments();
  };
  controller->clearCheckedTodos = [self]() -> QCoro::Task<int> { co_return self ? self->rewriteCheckedTodos(true) : 0; };
  controller->resetCheckedTodos = [self]() -> QCoro::Task<int> { co_return self ? self->rewriteCheckedTodos(false) : 0; };
  controller->focus = [self] {
    if (!self || self->_params.readOnly) return;
    // The keyboard moves now: keys that waited while the note opened arrive before its first
    // frame and would otherwise go to whatever held it (the list whose row was clicked), or to an
    // editor without a caret. The caret goes to the note's start and stays where typing moves it.
    if (self->_editor && self->_state && self->isVisible()) {
      if (self->_state->editable() && !self->_state->selection())
        self->_state->updateSelectionWithReason(Selection::single(Path{0}, 0), SelectionUpdateReason::uiEvent);
      self->_editor->setFocus();
    }
    self->runAfterFrame([self] {
      // A slash menu opened by a "/" typed before the frame keeps the keyboard for its filter.
      if (QWidget *menu = openSlashMenuCard(); menu && menu->hasFocus()) return;
      if (self && self->_editor && self->isVisible()) self->_editor->setFocus();
    });
  };
  controller->blur = [self] {
    if (self && !self->_params.readOnly && self->_editor && self->_editor->hasFocus()) self->_editor->clearFocus();
  };
}

void EditorPage::registerEditingHooks(const RichBlockServices &services) {
  activeEditorContext() = this;
  QPointer<EditorPage> self = this;
  EditorSlashHooks hooks;
  // Math, location and diagram entries insert through their own commands, with their dialogs over this page.
  for (const RichBlockInsert &entry : richBlockInserts(services)) {
    if (QLatin1String(entry.type) == QLatin1String("attachment")) continue;
    hooks.blockInserters.insert(QString::fromLatin1(entry.type), [self, insert = entry.insert](EditorState &state, QWidget *) {
      if (self) insert(state, self.data());
    });
  }
  hooks.localNow = [clock = _params.clock] { return (clock ? *clock : Clock::system()).now().toDateTime().toLocalTime(); };
  hooks.insertNoteLink = [self](EditorState &state, const Selection &selection) {
    if (self && !self->_params.readOnly && self->_controller && self->_controller->insertNoteLink)
      self->_controller->insertNoteLink(state, selection);
  };
  // Attachments only where files can be added (the page's `AttachmentScope`).
  if (acceptsDrops()) {
    hooks.pickAttachments = [self] {
      if (self) self->pickAttachments();
    };
    hooks.pickImages = [self] {
      if (self) self->pickAttachments(pictureFileExtensions());
    };
    hooks.pasteImage = [self] {
      if (self) self->pasteImageFromMenu();
    };
    // Ctrl+V with a picture and no text attaches the picture.
    setPasteImageHook(*_state, [self](bool silent) -> QCoro::Task<bool> {
      if (!self) co_return false;
      co_return co_await self->pasteClipboardImage(silent);
    });
  }
  setEditorSlashHooks(*_state, std::move(hooks));
}

EditorPageParams sessionPageParams(NoteSession &session, Clock &clock, AppSettings *settings,
                                        std::function<void(const QString &noteId, bool newTab)> openNote,
                                        RichBlockServices richBlocks) {
  EditorPageParams params;
  params.settings = settings;
  params.openNote = std::move(openNote);
  if (settings) {
    params.strikethroughDone = settings->values().strikethroughDone;
    params.dimChecked = settings->values().dimChecked;
    params.showExternalImages = settings->values().showExternalImages;
  }
  params.richBlocks = std::move(richBlocks);
  if (auto upload = params.richBlocks.uploadAttachment) {
    params.onUploadAttachment = [upload](QByteArray bytes, QString fileName, QString mime) -> QCoro::Task<AttachmentUploadResult> {
      const UploadedAttachment stored = co_await upload(std::move(bytes), std::move(fileName), std::move(mime));
      co_return AttachmentUploadResult{stored.storagePath, stored.mime, stored.fileName, stored.sizeBytes, stored.hash};
    };
  }
  params.noteId = session.meta().id;
  QPointer<NoteSession> target = &session;
  params.newestContent = [target]() -> std::shared_ptr<const Json> {
    return target && !target->isDisposed() ? target->newestContent() : nullptr;
  };
  params.builtDocument = [target]() -> std::shared_ptr<Document> {
    return target ? target->takeOpenedDocument() : nullptr;
  };
  params.restOfNote = [target]() -> std::optional<QFuture<std::shared_ptr<Document>>> {
    return target ? target->takeRestOfNote() : std::nullopt;
  };
  params.savedContent = [target]() -> std::shared_ptr<const Json> {
    return target && !target->isDisposed() ? target->savedContent() : nullptr;
  };
  params.onChanged = [target] {
    if (target) target->onEditorChanged();
  };
  params.controller = &session.controller();
  params.clock = &clock;
  // A Markdown note is edited as its decoded document and saved as Markdown again.
  params.markdownToDocument = [](const QString &markdown) -> std::optional<Json> { return MdNoteCodec::decode(markdown); };
  params.markdownContentOf = [](const Json &document) { return contentFromDocument(document); };
  return params;
}

EditorPage *buildSessionPage(NoteSession &session, Clock &clock, QWidget *parent, AppSettings *settings,
                                  std::function<void(const QString &noteId, bool newTab)> openNote,
                                  RichBlockServices richBlocks) {
  return new EditorPage(sessionPageParams(session, clock, settings, std::move(openNote), std::move(richBlocks)),
                             parent);
}
