/*
 * Builds the view of one vault note: a title field and an editor page over a draft that opens the
 * sealed form. Typed text reaches the draft from both; when the draft saves, it reads the content
 * back from the page through a callback. Embedded, the view has a header with an accent bar; as a
 * full page it has a button bar. The draft has to be built first, since the title, its read-only
 * state and the choice between page and error line come from it. Leaving the full page runs
 * through back(), which waits for the draft before it emits closeRequested.
 */
#include "app/vault/vault_note_editor.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/note_session/editor_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/page/editor_format_bar.h"
#include "app/page/editor_page.h"
#include "app/settings/app_settings.h"
#include "app/theme/material_icons.h"
#include "app/vault/vault_note_draft.h"
#include "app/vault/vault_session.h"
#include "app/widgets/busy_ring.h"
#include "app/widgets/shell_dialogs.h"

namespace detail_vault_note_editor {

// The icon is drawn once, in the ink the parent's palette has at this moment. It does not follow a
// change of theme by itself, so buttons made here have to be listed in _barIcons for changeEvent
// to redraw them.
QToolButton *editorIconButton(const QString &icon, const QString &tip, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setIcon(materialIcon(icon, parent->palette().color(QPalette::WindowText), 22));
  b->setToolTip(tip);
  return b;
}

}  // namespace detail_vault_note_editor

using namespace detail_vault_note_editor;

VaultNoteEditor::VaultNoteEditor(VaultSession &session, Clock &clock, VaultNoteEditorParams params, QWidget *parent)
    : QWidget(parent), _clock(clock) {
  setObjectName(QStringLiteral("vaultNoteEditor"));
  const AppLocalizations &t = AppLocalizations::of(this);
  _draft = new VaultNoteDraft(session, clock, params.noteId, params.ciphertext, params.noteKeyWrapped,
                              params.baseUpdatedAt, this);
  if (params.onSaved) connect(_draft, &VaultNoteDraft::saved, this, params.onSaved);
  EditorController *controller = params.controller;
  if (!controller) controller = _ownController = new EditorController(this);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _title = new QLineEdit(_draft->loadedTitle(), this);
  _title->setObjectName(QStringLiteral("vaultNoteTitle"));
  _title->setPlaceholderText(t.untitled());
  _title->setFrame(false);
  // The window's style draws a box round every text field; the title stands bare, as a note's does.
  _title->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
  _title->setReadOnly(_draft->failed());
  // Embedded: the small headline made bold; on its own page: the large title in the app bar.
  QFont titleFont = _title->font();
  titleFont.setBold(params.embedded);
  titleFont.setPixelSize(params.embedded ? 24 : 22);
  _title->setFont(titleFont);
  // textEdited fires for the user's typing but not for setText, so a title the draft replaces
  // through the line below is shown without coming back to setTitle as a new edit.
  connect(_title, &QLineEdit::textEdited, _draft, &VaultNoteDraft::setTitle);
  connect(_draft, &VaultNoteDraft::titleReplaced, _title, &QLineEdit::setText);

  if (params.embedded) {
    // Header and page together on the surface colour, as a note's editor pane is.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // The header is centred and at most 960 wide.
    auto *headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto *header = new QWidget(this);
    header->setMaximumWidth(960);
    headerRow->addWidget(header);
    auto *h = new QVBoxLayout(header);
    // Every gap of the header is its own number below; the layout adds none of its own.
    h->setSpacing(0);
    _header = h;
    auto *label = new QLabel(t.vault(), header);
    label->setObjectName(QStringLiteral("vaultHeaderLabel"));
    label->setForegroundRole(QPalette::PlaceholderText);
    h->addWidget(label);
    if (params.settings && params.settings->values().formatBarPinned) {
      h->addSpacing(10);
      // Vault notes link to nothing outside the vault: the bar opens no linked notes.
      h->addWidget(new EditorFormatBar(controller, false, appFormatBarHooks(this, *params.settings, {}), header));
    }
    h->addSpacing(14);
    auto *titleRow = new QHBoxLayout;
    _titleRow = titleRow;
    titleRow->addWidget(_title);
    h->addLayout(titleRow);
    auto *accent = new QFrame(header);
    accent->setObjectName(QStringLiteral("vaultTitleAccent"));
    accent->setFixedHeight(3);
    accent->setAutoFillBackground(true);
    accent->setBackgroundRole(QPalette::Highlight);
    auto *accentRow = new QHBoxLayout;
    _accentRow = accentRow;
    // The bar and the stretch after it have equal weight, so the accent fills half of the row.
    // With the header at its full 960, sides of 48 and an indent of 36 leave 828, and the accent
    // gets 414.
    accentRow->addWidget(accent, 1);
    accentRow->addStretch(1);
    h->addLayout(accentRow);
    column->addLayout(headerRow);
    // Called once the three layouts are stored: placeHeader takes a set _header to mean that
    // _titleRow and _accentRow are set too.
    placeHeader();
  } else {
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    QToolButton *backButton = editorIconButton(QStringLiteral("arrow_back"), QString(), bar);
    backButton->setObjectName(QStringLiteral("vaultPageBack"));
    connect(backButton, &QToolButton::clicked, this, &VaultNoteEditor::back);
    row->addWidget(backButton);
    row->addWidget(_title, 1);
    QToolButton *undo = editorIconButton(QStringLiteral("undo"), t.undo(), bar);
    QToolButton *redo = editorIconButton(QStringLiteral("redo"), t.redo(), bar);
    QToolButton *emoji = editorIconButton(QStringLiteral("emoji_emotions"), QString(), bar);
    QToolButton *find = editorIconButton(QStringLiteral("search"), QString(), bar);
    QToolButton *save = editorIconButton(QStringLiteral("save"), QString(), bar);
    save->setObjectName(QStringLiteral("vaultPageSave"));
    // The controller may be the caller's and go first, and an empty std::function throws when
    // called, so each click tests both the pointer and the slot.
    QPointer<EditorController> c = controller;
    connect(undo, &QToolButton::clicked, this, [c] { if (c && c->undo) c->undo(); });
    connect(redo, &QToolButton::clicked, this, [c] { if (c && c->redo) c->redo(); });
    connect(emoji, &QToolButton::clicked, this, [c] { if (c && c->insertEmoji) c->insertEmoji(); });
    connect(find, &QToolButton::clicked, this, [c] { if (c && c->find) c->find(); });
    // The ring stays until the flush ends, saved or not. The button is held weakly because the
    // editor may close while the save is running.
    connect(save, &QToolButton::clicked, this, [this, save] {
      setButtonBusy(save, true, save->palette().color(QPalette::WindowText));
      QPointer<QToolButton> button = save;
      QCoro::connect(flush(), this, [button](bool) { if (button) setButtonBusy(button, false, QColor()); });
    });
    for (QToolButton *b : {undo, redo, emoji, find, save}) row->addWidget(b);
    for (QToolButton *b : {backButton, undo, redo, emoji, find, save}) _barIcons.append({b, materialIconName(b->icon())});
    column->addWidget(bar);
  }

  if (_draft->failed()) {
    // The note did not open: say so and offer nothing that could write over it.
    auto *error = new QLabel(t.vaultGenericError(), this);
    error->setObjectName(QStringLiteral("vaultNoteError"));
    error->setAlignment(Qt::AlignCenter);
    column->addWidget(error, 1);
    // _page stays null from here on, so page() returns null for a note that did not open; callers
    // have to allow for that.
    return;
  }
  EditorPageParams page;
  page.noteId = _draft->editorTag();
  // The page gets the opened content itself and is where every save reads it back.
  QPointer<VaultNoteEditor> self = this;
  // The reader may be asked before the page exists or after it has gone. It then answers nullopt,
  // so that a missing page can be told apart from a note whose content was cleared.
  Json opened = _draft->handOverContent([self]() -> std::optional<Json> {
    if (!self || !self->_page) return std::nullopt;
    return self->_page->contentToSave();
  });
  if (!opened.empty()) page.content = std::move(opened);
  page.onChanged = [draft = _draft] { draft->contentChanged(); };
  page.controller = controller;
  page.clock = &clock;
  page.settings = params.settings;
  page.strikethroughDone = params.settings ? params.settings->values().strikethroughDone : true;
  page.dimChecked = params.settings ? params.settings->values().dimChecked : true;
  page.imagesFromBytes = true;
  page.showExternalImages = false;
  // The closures below may be called when the draft has already been deleted with the editor. The
  // weak pointer turns that into a clear answer: uploads throw, loading bytes gives nullopt.
  QPointer<VaultNoteDraft> draft = _draft;
  page.onUploadAttachment = [draft](QByteArray bytes, QString fileName, QString mime) -> QCoro::Task<AttachmentUploadResult> {
    if (!draft) throw std::runtime_error("the vault note is closed");
    auto uploadingFile = draft->uploadAttachment(std::move(bytes), std::move(fileName), std::move(mime));
    co_return co_await std::move(uploadingFile);
  };
  page.richBlocks.bytesOnly = true;
  page.richBlocks.loadBytes = [draft](QString path) -> QCoro::Task<std::optional<QByteArray>> {
    if (!draft) co_return std::nullopt;
    auto resolvingBytes = draft->resolveBytes(std::move(path));
    co_return co_await std::move(resolvingBytes);
  };
  page.richBlocks.uploadAttachment = [draft](QByteArray bytes, QString fileName, QString mime) -> QCoro::Task<UploadedAttachment> {
    if (!draft) throw std::runtime_error("the vault note is closed");
    auto uploadingBlockFile = draft->uploadAttachment(std::move(bytes), std::move(fileName), std::move(mime));
    const AttachmentUploadResult r = co_await std::move(uploadingBlockFile);
    co_return UploadedAttachment{r.storagePath, r.mime, r.fileName, r.sizeBytes, r.hash};
  };
  _page = new EditorPage(std::move(page), this);
  column->addWidget(_page, 1);
}

VaultNoteEditor::~VaultNoteEditor() = default;

EditorPage *VaultNoteEditor::page() const { return _page; }

QCoro::Task<bool> VaultNoteEditor::flush() {
  auto flushing = _draft->flush();
  co_return co_await std::move(flushing);
}

void VaultNoteEditor::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placeHeader();
}

// Redraws the full page's bar icons in the new ink. Embedded, _barIcons is empty and the loop does
// nothing; colours set through palette roles, such as the accent's, follow the theme without help.
void VaultNoteEditor::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::PaletteChange) return;
  const QColor ink = palette().color(QPalette::WindowText);
  for (const auto &[button, icon] : std::as_const(_barIcons)) {
    if (!button) continue;
    // A saving button shows its ring; the icon it gets back afterwards is the one to redraw.
    const bool busy = button->findChild<BusyRing *>(QStringLiteral("buttonBusyRing"), Qt::FindDirectChildrenOnly);
    if (busy) button->setProperty("idleIcon", materialIcon(icon, ink, 22));
    else button->setIcon(materialIcon(icon, ink, 22));
  }
}

// The full page has no _header, so there this returns at once. The width measured is the window's,
// not this pane's. In a window of 719 the title starts 4 from the header's edge; from 720 on it
// starts at 48 + 36 = 84, with the accent bar at the same indent and the label above at 48.
void VaultNoteEditor::placeHeader() {
  if (!_header) return;
  const bool narrow = window()->width() < 720;
  const int side = narrow ? 4 : 48;
  const int indent = narrow ? 0 : 36;
  _header->setContentsMargins(side, 28, side, 4);
  _titleRow->setContentsMargins(indent, 0, 0, 0);
  _accentRow->setContentsMargins(indent, 8, 0, 0);
}

// Waits for flushOrKeep, which also accepts edits kept sealed for the connection, so the page can
// be left offline. If that fails too, the editor stays open with an error and the text remains
// within the user's reach.
void VaultNoteEditor::back() {
  QPointer<VaultNoteEditor> self = this;
  QCoro::connect(_draft->flushOrKeep(), this, [self](bool ok) {
    if (!self) return;
    if (ok) Q_EMIT self->closeRequested();
    else showCenteredFlash(self, AppLocalizations::of(self).vaultGenericError(), self->_clock);
  });
}
