/*
 * Shows the vault as a stack of bodies: loading, choosing a PIN, unlocking, and the note list with
 * room for an editor beside it. The controller holds the state; its changed signal leads to
 * rebuild(), which picks the body and refills it from that state. On a wide screen a chosen note
 * opens inline next to the list, otherwise as a page over the whole screen. Pending edits are
 * saved or kept sealed before another inline note opens or the screen is left by its back button.
 * When the session locks, both kinds of editor are taken down.
 */
#include "app/vault/vault_screen.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/note_session/editor_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/material_icons.h"
#include "app/vault/vault_dialogs.h"
#include "app/vault/vault_note_draft.h"
#include "app/vault/vault_note_editor.h"
#include "app/vault/vault_session.h"
#include "app/widgets/busy_ring.h"
#include "app/widgets/marlowen_logo.h"
#include "app/widgets/menu_button.h"
#include "app/widgets/section_splitter.h"
#include "app/widgets/shell_dialogs.h"
#include "engine/infra/detached_task.h"

Q_LOGGING_CATEGORY(lcVaultScreen, "VaultScreen")

namespace detail_vault_screen {

// The add button (56) and the 16 under it.
constexpr int addRowHeight = 72;

QWidget *busyIndicator(QWidget *parent) { return new BusyRing(36, parent); }

QToolButton *screenIconButton(const QString &icon, const QString &tip, QWidget *parent, const QString &name = {}) {
  auto *b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setIcon(materialIcon(icon, parent->palette().color(QPalette::WindowText), 22));
  b->setToolTip(tip);
  b->setObjectName(name);
  return b;
}

// A centred column at most 360 wide.
QVBoxLayout *centredColumn(QWidget *view) {
  // The column and the stretches beside it have weight 1 each. Leaving margins aside, a view of
  // 900 gives the column 300 if its contents fit; at 1500 its third would be 500, so it stops at
  // 360 and the sides take 570 each.
  auto *outer = new QHBoxLayout(view);
  auto *inner = new QWidget(view);
  inner->setMaximumWidth(360);
  outer->addStretch(1);
  outer->addWidget(inner, 1);
  outer->addStretch(1);
  // Stretches above and below centre it; the texts take the column's whole width and wrap there.
  auto *outerColumn = new QVBoxLayout(inner);
  outerColumn->setContentsMargins(0, 0, 0, 0);
  auto *column = new QVBoxLayout;
  outerColumn->addStretch(1);
  outerColumn->addLayout(column);
  outerColumn->addStretch(1);
  return column;
}

// Empties a view so that centredColumn can lay it out anew: a widget accepts no second layout
// while it still has one, hence the layout is deleted as well. Widgets go through deleteLater
// because a refill may start from a handler of one of them, such as the PIN pad's onComplete,
// which must be able to return first.
void clear(QWidget *w) {
  if (QLayout *l = w->layout()) {
    while (QLayoutItem *item = l->takeAt(0)) {
      // Hidden at once: until it is deleted it would still be drawn, and clicked, where it was.
      if (item->widget()) item->widget()->hide();
      if (item->widget()) item->widget()->deleteLater();
      if (item->layout()) delete item->layout();
      delete item;
    }
    delete l;
  }
  for (QWidget *child : w->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) child->deleteLater();
}

QLabel *centredLabel(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// A note opens in its newest sealed form: one still waiting for the connection, or one this device
// wrote since the list was read, is newer than the list's row.
VaultNoteEditorParams editorParams(const std::optional<VaultListItem> &note, const VaultSession &session) {
  VaultNoteEditorParams params;
  if (!note) return params;
  VaultNoteForm listed{SealedNote{note->ciphertext, note->wrapped}};
  // An empty date stays unset instead of becoming an empty string, so it is not taken for a real
  // updated_at.
  if (!note->updatedAt.isEmpty()) listed.updatedAt = note->updatedAt;
  // Text, wrapped key and date are taken together from the one form returned. The key belongs to
  // that text and the date says which state of the row it stems from, so they must not be mixed
  // with the listed values.
  VaultNoteForm newest = session.newestForm(note->id, std::move(listed));
  params.noteId = note->id;
  params.ciphertext = std::move(newest.sealed.ciphertext);
  params.noteKeyWrapped = std::move(newest.sealed.noteKeyWrapped);
  params.baseUpdatedAt = std::move(newest.updatedAt);
  return params;
}

}  // namespace detail_vault_screen

using namespace detail_vault_screen;

VaultScreen::VaultScreen(VaultSession &session, Clock &clock, AppSettings *settings, VaultPinPadFactory pads,
                         QWidget *parent)
    : QWidget(parent), _session(session), _clock(clock), _settings(settings), _pads(std::move(pads)) {
  setObjectName(QStringLiteral("vaultScreen"));
  setProperty("ownTopBar", true);
  const AppLocalizations &t = AppLocalizations::of(this);
  _controller = new VaultScreenController(session, [this]() -> const AppLocalizations & { return AppLocalizations::of(this); },
                                          this);
  _editorController = new EditorController(this);

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The outer stack: index 0 is the screen with its bar, and a full-page editor is added next to
  // it, covering the bar as well when shown.
  _pages = new QStackedWidget(this);
  outer->addWidget(_pages);
  auto *main = new QWidget(_pages);
  _pages->addWidget(main);
  auto *column = new QVBoxLayout(main);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto *bar = new QWidget(main);
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 8, 8, 8);
  QToolButton *backButton = screenIconButton(QStringLiteral("arrow_back"), QString(), bar, QStringLiteral("vaultBack"));
  connect(backButton, &QToolButton::clicked, this, &VaultScreen::back);
  row->addWidget(backButton);
  const bool dark = palette().color(QPalette::Window).lightness() < 128;
  row->addWidget(new MarlowenWordmark(26, dark, palette().color(QPalette::WindowText), bar));
  auto *lockIcon = new QLabel(bar);
  lockIcon->setPixmap(materialIcon(QStringLiteral("lock"), palette().color(QPalette::WindowText), 16).pixmap(16, 16));
  row->addWidget(lockIcon);
  row->addStretch(1);
  _actions = new QWidget(bar);
  new QHBoxLayout(_actions);
  _actions->layout()->setContentsMargins(0, 0, 0, 0);
  row->addWidget(_actions);
  column->addWidget(bar);
  auto *accent = new QFrame(main);
  accent->setObjectName(QStringLiteral("vaultAccent"));
  accent->setFixedHeight(2);
  accent->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 palette(highlight), stop:1 transparent);"));
  column->addWidget(accent);

  _body = new QStackedWidget(main);
  column->addWidget(_body, 1);
  auto *loading = new QWidget(_body);
  auto *loadingColumn = new QVBoxLayout(loading);
  loadingColumn->addWidget(busyIndicator(loading), 0, Qt::AlignCenter);
  _setup = new QWidget(_body);
  _setup->setObjectName(QStringLiteral("vaultSetupView"));
  _unlock = new QWidget(_body);
  _unlock->setObjectName(QStringLiteral("vaultUnlockView"));
  auto *unlocked = new QWidget(_body);
  auto *split = new QHBoxLayout(unlocked);
  split->setContentsMargins(0, 0, 0, 0);
  split->setSpacing(0);
  auto *listPane = new QWidget(unlocked);
  auto *listColumn = new QVBoxLayout(listPane);
  listColumn->setContentsMargins(0, 0, 0, 0);
  // The list, or the empty vault's text centred in the pane as the app's other empty lists have it.
  _listStack = new QStackedWidget(listPane);
  _list = new QListWidget(_listStack);
  _list->setObjectName(QStringLiteral("vaultList"));
  _list->setFrameShape(QFrame::NoFrame);
  _listStack->addWidget(_list);
  _emptyList = new ListStatus(ListStatus::Kind::empty, t.vaultEmpty(), false, {}, {}, _listStack);
  _emptyList->setObjectName(QStringLiteral("vaultEmpty"));
  // The add button's row lies below the list's place; as much room above keeps the text in the
  // middle of the whole pane.
  _emptyList->setContentsMargins(0, addRowHeight, 0, 0);
  _listStack->addWidget(_emptyList);
  listColumn->addWidget(_listStack, 1);
  auto *add = new QPushButton(materialIcon(QStringLiteral("add"), palette().color(QPalette::HighlightedText), 24), QString(), listPane);
  add->setObjectName(QStringLiteral("vaultAdd"));
  add->setToolTip(t.newNote());
  add->setFixedSize(56, 56);
  add->setStyleSheet(QStringLiteral("QPushButton { background: palette(highlight); border-radius: 16px; }"));
  auto *addRow = new QHBoxLayout;
  addRow->setContentsMargins(16, 0, 16, addRowHeight - 56);
  addRow->addStretch(1);
  addRow->addWidget(add);
  listColumn->addLayout(addRow);
  connect(add, &QPushButton::clicked, this, [this] { openNote(std::nullopt); });
  connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
    // Rows and items run in step, row n showing items[n]. The index is checked against the
    // controller's current items because these may have been replaced since the rows were built.
    const int index = _list->row(item);
    if (_controller->items() && index >= 0 && index < _controller->items()->size()) openNote(_controller->items()->at(index));
  });
  split->addWidget(listPane);
  _rightPane = new QWidget(unlocked);
  auto *rightRow = new QHBoxLayout(_rightPane);
  rightRow->setContentsMargins(0, 0, 0, 0);
  rightRow->setSpacing(0);
  auto *divider = new QFrame(_rightPane);
  divider->setFixedWidth(1);
  divider->setStyleSheet(QStringLiteral("background: palette(mid);"));
  rightRow->addWidget(divider);
  _right = new QStackedWidget(_rightPane);
  _placeholder = centredLabel(t.vaultPickNote(), _right);
  _placeholder->setForegroundRole(QPalette::PlaceholderText);
  _right->addWidget(_placeholder);
  rightRow->addWidget(_right, 1);
  split->addWidget(_rightPane, 1);
  // rebuild() uses the numeric value of Body as the index here, so this order has to match the
  // enumerators: loading 0, setup 1, unlock 2, unlocked 3. A new body needs its place in both.
  for (QWidget *w : {loading, _setup, _unlock, unlocked}) _body->addWidget(w);

  connect(_controller, &VaultScreenController::changed, this, &VaultScreen::rebuild);
  connect(&_session, &VaultSession::changed, this, [this] {
    // The key is gone: the inline editor closes (its pending edits were sealed before it went).
    if (_session.locked()) {
      closeInline();
      if (_pageEditor) {
        _pages->removeWidget(_pageEditor);
        _pageEditor->deleteLater();
      }
    }
  });
  // Installed on the application because keys and clicks are delivered to the child widget under
  // the focus or the pointer, not to this screen.
  qApp->installEventFilter(this);
  // The signals are connected before this call, so a change reported at once is not missed. The
  // rebuild() after it draws the state as it stands, even if nothing was reported.
  _controller->open();
  rebuild();
}

VaultScreen::~VaultScreen() { qApp->removeEventFilter(this); }

// Keys, clicks and the wheel in the screen's own widgets count as activity and reach the session
// through touch(). isAncestorOf is false for widgets in another window, so clicks in an open menu
// do not count. Returning false passes the event on to its receiver.
bool VaultScreen::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
      if (auto *w = qobject_cast<QWidget *>(watched); w && (w == this || isAncestorOf(w))) _session.touch();
      break;
    default:
      break;
  }
  return false;
}

void VaultScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  _rightPane->setVisible(wide());
  if (auto *listPane = _listStack->parentWidget()) {
    if (wide()) listPane->setFixedWidth(320);
    else {
      // setFixedWidth had set both the minimum and the maximum, so both have to be undone when the
      // screen turns narrow. Lifting the minimum alone would leave the list stuck at 320 while the
      // right pane is hidden.
      listPane->setMinimumWidth(0);
      listPane->setMaximumWidth(QWIDGETSIZE_MAX);
    }
  }
}

void VaultScreen::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::PaletteChange) return;
  // The screen's icons were drawn in the ink of the theme they were made in: a change of theme
  // draws them again. A note editor on the screen draws its own.
  const QColor ink = palette().color(QPalette::WindowText);
  const auto inEditor = [](const QWidget *w) {
    for (; w; w = w->parentWidget())
      if (qobject_cast<const VaultNoteEditor *>(w)) return true;
    return false;
  };
  for (QToolButton *button : findChildren<QToolButton *>()) {
    // The name is read back from the icon itself, so the buttons need no list. An empty name marks
    // an icon that cannot be redrawn by name, and it is left alone.
    const QString name = materialIconName(button->icon());
    if (name.isEmpty() || inEditor(button)) continue;
    const QList<QSize> sizes = button->icon().availableSizes();
    button->setIcon(materialIcon(name, ink, sizes.isEmpty() ? 22 : sizes.front().width()));
  }
  for (QLabel *label : findChildren<QLabel *>()) {
    const QPixmap pixmap = label->pixmap();
    const QString name = materialIconName(pixmap);
    if (name.isEmpty() || inEditor(label)) continue;
    // Measured in device-independent pixels: at a display ratio of 2, a pixmap of 32 device pixels
    // counts as 16. With the raw width the icon would come back twice as large after a change of
    // theme.
    const int size = qRound(pixmap.deviceIndependentSize().width());
    label->setPixmap(materialIcon(name, ink, size).pixmap(size, size));
  }
  if (auto *add = findChild<QPushButton *>(QStringLiteral("vaultAdd")))
    add->setIcon(materialIcon(QStringLiteral("add"), palette().color(QPalette::HighlightedText), 24));
}

void VaultScreen::rebuild() {
  using Body = VaultScreenController::Body;
  const Body body = _controller->body();
  _body->setCurrentIndex(int(body));
  if (body == Body::setup) rebuildSetup();
  if (body == Body::unlock) rebuildUnlock();
  if (body == Body::unlocked) rebuildList();
  rebuildActions();
}

// Serves both rounds of choosing a PIN: setupConfirming() switches the text from choosing to
// confirming, and each rebuild makes a new pad with the current error line. While the controller
// is busy a ring takes the pad's place, so no further PIN can be typed.
void VaultScreen::rebuildSetup() {
  const AppLocalizations &t = AppLocalizations::of(this);
  clear(_setup);
  QVBoxLayout *column = centredColumn(_setup);
  auto *icon = new QLabel(_setup);
  icon->setPixmap(materialIcon(QStringLiteral("lock_outline"), palette().color(QPalette::WindowText), 48).pixmap(48, 48));
  column->addWidget(icon, 0, Qt::AlignCenter);
  column->addWidget(centredLabel(t.vaultSetupIntro(), _setup));
  column->addWidget(centredLabel(_controller->setupConfirming() ? t.vaultConfirmPin() : t.vaultChoosePin(), _setup));
  if (_controller->setupBusy()) {
    column->addWidget(busyIndicator(_setup), 0, Qt::AlignCenter);
    return;
  }
  if (!_pads) return;
  VaultPinPadRequest request;
  request.error = _controller->setupError();
  QPointer<VaultScreen> self = this;
  request.onComplete = [self](const QString &pin) {
    if (!self) return;
    // A code comes back when setup has produced one; without it there is nothing to show here, and
    // the controller's state carries the rest. The dialog runs detached, as nothing in this
    // callback waits for it.
    QCoro::connect(self->_controller->setupPinEntered(pin), self.data(), [self](std::optional<QString> code) {
      if (!self || !code) return;
      runDetached(showVaultRecoveryDialog(self, *code, self->_clock), lcVaultScreen(), QStringLiteral("Herstelcode tonen"));
    });
  };
  QWidget *pad = _pads(request, _setup);
  column->addWidget(pad, 0, Qt::AlignCenter);
  pad->setFocus();
}

void VaultScreen::rebuildUnlock() {
  const AppLocalizations &t = AppLocalizations::of(this);
  clear(_unlock);
  QVBoxLayout *column = centredColumn(_unlock);
  auto *icon = new QLabel(_unlock);
  icon->setPixmap(materialIcon(QStringLiteral("lock"), palette().color(QPalette::WindowText), 48).pixmap(48, 48));
  column->addWidget(icon, 0, Qt::AlignCenter);
  const bool dark = palette().color(QPalette::Window).lightness() < 128;
  column->addWidget(new MarlowenWordmark(26, dark, palette().color(QPalette::WindowText), _unlock), 0, Qt::AlignCenter);
  column->addWidget(centredLabel(t.vaultEnterPin(), _unlock));
  if (_controller->unlockBusy()) {
    column->addWidget(busyIndicator(_unlock), 0, Qt::AlignCenter);
    return;
  }
  if (!_pads) return;
  VaultPinPadRequest request;
  request.error = _controller->unlockError();
  request.forgotLabel = t.vaultForgotPin();
  QPointer<VaultScreen> self = this;
  // The continuation is empty because the outcome arrives through the controller's state: busy, an
  // error or another body, which the next rebuild() draws.
  request.onComplete = [self](const QString &pin) {
    if (self) QCoro::connect(self->_controller->unlockPinEntered(pin), self.data(), [] {});
  };
  // A dismissed dialog gives no code and leaves the vault locked. With a code the controller tries
  // to unlock by recovery, and the result is shown the same way as for a PIN.
  request.onForgot = [self] {
    if (!self) return;
    QCoro::connect(showVaultForgotPinDialog(self), self.data(), [self](std::optional<QString> code) {
      if (self && code) QCoro::connect(self->_controller->unlockWithRecovery(*code), self.data(), [] {});
    });
  };
  QWidget *pad = _pads(request, _unlock);
  column->addWidget(pad, 0, Qt::AlignCenter);
  pad->setFocus();
}

// Unset items are not the same as empty ones: unset shows a blank list, empty shows the vaultEmpty
// text. Three items become rows 0 to 2 in the same order, which the itemClicked handler and
// highlightOpenRow rely on. Clearing the list also drops its selection, so the highlight is set
// again at the end.
void VaultScreen::rebuildList() {
  const AppLocalizations &t = AppLocalizations::of(this);
  _list->clear();
  const auto &items = _controller->items();
  const bool empty = items && items->isEmpty();
  _listStack->setCurrentWidget(empty ? static_cast<QWidget *>(_emptyList) : _list);
  if (!items || empty) return;
  for (const VaultListItem &item : *items) {
    auto *entry = new QListWidgetItem(_list);
    auto *row = new QWidget(_list);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(12, 6, 6, 6);
    auto *icon = new QLabel(row);
    icon->setPixmap(materialIcon(QStringLiteral("description"), palette().color(QPalette::WindowText), 20).pixmap(20, 20));
    h->addWidget(icon);
    h->addWidget(new QLabel(item.title.isEmpty() ? t.untitled() : item.title, row), 1);
    QToolButton *menu = screenIconButton(QStringLiteral("more_vert"), QString(), row, QStringLiteral("vaultRowMenu"));
    // Captured by value: the loop's reference would dangle once the controller replaces its items.
    connect(menu, &QToolButton::clicked, this, [this, item, menu] { rowMenu(item, menu); });
    h->addWidget(menu);
    entry->setSizeHint(row->sizeHint());
    _list->setItemWidget(entry, row);
  }
  highlightOpenRow();
}

void VaultScreen::rebuildActions() {
  const AppLocalizations &t = AppLocalizations::of(this);
  QLayout *row = _actions->layout();
  while (QLayoutItem *item = row->takeAt(0)) {
    // Hidden at once: until it is deleted it would still be drawn, and clicked, under the new ones.
    if (item->widget()) item->widget()->hide();
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  // With any other body the bar stays empty. The lock button and the vault menu come with the
  // unlocked body; the editor's buttons need an open inline editor as well, since a full-page
  // editor brings its own bar.
  if (_controller->body() != VaultScreenController::Body::unlocked) return;
  QPointer<EditorController> c = _editorController;
  if (_editor) {
    struct Action {
      const char *icon;
      QString tip;
      std::function<void()> EditorController::*slot;
    };
    for (const Action &a : {Action{"undo", t.undo(), &EditorController::undo}, Action{"redo", t.redo(), &EditorController::redo},
                            Action{"search", t.find(), &EditorController::find},
                            Action{"emoji_emotions", t.insertEmoji(), &EditorController::insertEmoji},
                            Action{"attach_file", t.attachFile(), &EditorController::pickAndInsertAttachments}}) {
      QToolButton *b = screenIconButton(QString::fromLatin1(a.icon), a.tip, _actions);
      auto slot = a.slot;
      // The slot is a pointer to member, read at the click rather than copied now: the button
      // calls whatever function the controller holds by then, and does nothing if it holds none.
      connect(b, &QToolButton::clicked, this, [c, slot] {
        if (c && (c->*slot)) (c->*slot)();
      });
      row->addWidget(b);
    }
    QToolButton *more = screenIconButton(QStringLiteral("more_vert"), t.more(), _actions, QStringLiteral("vaultEditorMenu"));
    auto *menu = new QMenu(more);
    menu->addAction(t.findReplace(), this, [c] { if (c && c->findReplace) c->findReplace(); });
    menu->addAction(t.clearCheckedItems(), this, [c] { if (c && c->clearCheckedTodos) QCoro::connect(c->clearCheckedTodos(), c.data(), [](int) {}); });
    openMenuOnClick(more, menu);
    row->addWidget(more);
  }
  QToolButton *lock = screenIconButton(QStringLiteral("lock"), t.lock(), _actions, QStringLiteral("vaultLock"));
  connect(lock, &QToolButton::clicked, this, &VaultScreen::lockNow);
  row->addWidget(lock);
  QToolButton *more = screenIconButton(QStringLiteral("more_vert"), QString(), _actions, QStringLiteral("vaultMenu"));
  auto *menu = new QMenu(more);
  // A code the server did not take must not pass for changed: the old one is still the one that opens.
  QPointer<VaultScreen> self = this;
  const DetachedFailure failed = [self](const QString &) {
    if (self) self->showMessage(AppLocalizations::of(self).vaultGenericError());
  };
  menu->addAction(t.vaultChangePin(), this,
                  [this, failed] { runDetached(changePin(), lcVaultScreen(), QStringLiteral("Code wijzigen"), failed); });
  menu->addAction(t.vaultRegenerateRecovery(), this, [this, failed] {
    runDetached(regenerateRecovery(), lcVaultScreen(), QStringLiteral("Nieuwe herstelcode"), failed);
  });
  openMenuOnClick(more, menu);
  row->addWidget(more);
}

void VaultScreen::showMessage(const QString &text, const QString &icon) { showCenteredFlash(this, text, _clock, icon); }

// Asks for a real save, unlike flushOrKeepEditor, which also settles for edits kept sealed for the
// connection. moveOut needs this one, since it rereads the list to get the row just saved. With no
// editor open there is nothing to save and both return true.
QCoro::Task<bool> VaultScreen::flushEditor() {
  QPointer<VaultNoteEditor> editor = _editor ? _editor : _pageEditor;
  if (!editor) co_return true;
  auto flushing = editor->flush();
  co_return co_await std::move(flushing);
}

QCoro::Task<bool> VaultScreen::flushOrKeepEditor() {
  QPointer<VaultNoteEditor> editor = _editor ? _editor : _pageEditor;
  if (!editor) co_return true;
  auto flushing = editor->draft().flushOrKeep();
  co_return co_await std::move(flushing);
}

void VaultScreen::back() {
  QPointer<VaultScreen> self = this;
  // Offline the open note's edits wait sealed for the connection; the screen can still be left.
  QCoro::connect(flushOrKeepEditor(), this, [self](bool ok) {
    if (!self) return;
    if (!ok) return self->showMessage(AppLocalizations::of(self).vaultGenericError());
    if (self->onClose) self->onClose();
  });
}

void VaultScreen::lockNow() {
  // The open note's pending edits are sealed while the key is still there (and wait for the
  // connection when offline), so locking never waits for the server.
  _session.lock();
}

// Works with or without an open editor. The members are cleared before the last two calls because
// both read them: rebuildActions leaves out the editor's buttons when _editor is null, and
// highlightOpenRow deselects the row once _openNote is empty. deleteLater lets an editor whose
// signal led here finish first.
void VaultScreen::closeInline() {
  if (_editor) {
    _right->removeWidget(_editor);
    _editor->deleteLater();
    _editor = nullptr;
  }
  _openNote.reset();
  _right->setCurrentWidget(_placeholder);
  rebuildActions();
  highlightOpenRow();
}

void VaultScreen::openNote(std::optional<VaultListItem> note) {
  if (wide()) openInline(std::move(note));
  else openPage(std::move(note));
}

// The current note is settled before its editor is replaced; if that fails it stays open with a
// message and the new one is not shown. showInline runs after the wait, so reopening the same note
// can pick up the form just written.
void VaultScreen::openInline(std::optional<VaultListItem> note) {
  QPointer<VaultScreen> self = this;
  QCoro::connect(flushOrKeepEditor(), this, [self, note](bool ok) {
    if (!self) return;
    if (!ok) return self->showMessage(AppLocalizations::of(self).vaultGenericError());
    // A failure here would otherwise end silently inside the continuation, leaving the pane empty.
    try {
      self->showInline(note);
    } catch (const std::exception &error) {
      qCWarning(lcVaultScreen).noquote() << QStringLiteral("Kluisnotitie openen mislukt: ") + QString::fromUtf8(error.what());
      self->closeInline();
      self->showMessage(AppLocalizations::of(self).vaultGenericError());
    }
  });
}

void VaultScreen::showInline(const std::optional<VaultListItem> &note) {
  if (_editor) {
    _right->removeWidget(_editor);
    _editor->deleteLater();
    _editor = nullptr;
  }
  VaultNoteEditorParams params = editorParams(note, _session);
  params.embedded = true;
  params.controller = _editorController;
  params.settings = _settings;
  QPointer<VaultScreen> self = this;
  // A new note starts with _openNote unset. If its first save reports the id n1, _openNote becomes
  // an item with just that id, and once load() has refreshed the list the row n1 is the one
  // selected. Later saves under n1 leave _openNote as it is.
  params.onSaved = [self](const QString &noteId) {
    if (!self) return;
    // A new note has its identity from its first save on, and an edit its row no longer took is
    // edited in its copy from then on: that row is the one highlighted, and moving it out or
    // deleting it reaches the editor that shows it.
    if (self->_editor && (!self->_openNote || self->_openNote->id != noteId))
      self->_openNote = VaultListItem{QString(), noteId, QString(), QString()};
    QCoro::connect(self->_controller->load(), self.data(), [] {});
  };
  _openNote = note;
  _editor = new VaultNoteEditor(_session, _clock, params, _right);
  _right->addWidget(_editor);
  _right->setCurrentWidget(_editor);
  rebuildActions();
  // Only the highlight moves: the row being clicked stays where it is.
  highlightOpenRow();
}

// Selects the row of the open inline note and deselects the others; on a narrow screen nothing is
// selected. The loop stops at the shorter of the two counts, since the items can have changed
// while the old rows still stand: with 5 items and 3 rows it looks at rows 0 to 2.
void VaultScreen::highlightOpenRow() {
  const auto &items = _controller->items();
  if (!items) return;
  for (int row = 0; row < items->size() && row < _list->count(); ++row)
    _list->item(row)->setSelected(wide() && _editor && _openNote && _openNote->id == items->at(row).id);
}

// No controller is passed, so this editor makes its own and does not take over the one behind the
// inline buttons. Nor is onSaved set: the list is reread when the page closes, not after each
// save.
void VaultScreen::openPage(std::optional<VaultListItem> note) {
  VaultNoteEditorParams params = editorParams(note, _session);
  params.embedded = false;
  params.settings = _settings;
  _pageEditor = new VaultNoteEditor(_session, _clock, params, _pages);
  _pages->addWidget(_pageEditor);
  _pages->setCurrentWidget(_pageEditor);
  QPointer<VaultScreen> self = this;
  connect(_pageEditor, &VaultNoteEditor::closeRequested, this, [self] {
    if (!self || !self->_pageEditor) return;
    self->_pages->removeWidget(self->_pageEditor);
    self->_pageEditor->deleteLater();
    QCoro::connect(self->_controller->load(), self.data(), [] {});
  });
}

void VaultScreen::rowMenu(const VaultListItem &item, QWidget *anchor) {
  const AppLocalizations &t = AppLocalizations::of(this);
  QMenu menu(this);
  QAction *out = menu.addAction(t.vaultMoveOut());
  QAction *del = menu.addAction(t.delete_());
  QAction *chosen = menu.exec(anchor->mapToGlobal(QPoint(0, anchor->height())));
  if (chosen == out) runDetached(moveOut(item), lcVaultScreen(), QStringLiteral("Uit de kluis halen"));
  if (chosen == del) {
    QPointer<VaultScreen> self = this;
    // Copied because the callback runs after this function has returned, when the item it was
    // given may be gone. The inline editor closes once the removal has finished, and only if it
    // still shows that note.
    const QString id = item.id;
    QCoro::connect(_controller->remove(id), this, [self, id] {
      if (!self) return;
      if (self->_openNote && self->_openNote->id == id) self->closeInline();
      QCoro::connect(self->_controller->load(), self.data(), [] {});
    });
  }
}

// Takes the item by value, as it is needed again after several waits. The order is folders, the
// user's choice, saving the note if it is open inline, the move, then closing its editor. A
// dismissed dialog or a failed save ends it before anything moves.
QCoro::Task<> VaultScreen::moveOut(VaultListItem item) {
  QPointer<VaultScreen> self = this;
  auto readingFolders = _controller->fetchFolders();
  const QList<VaultFolderChoice> folders = co_await std::move(readingFolders);
  if (!self) co_return;
  auto choosingFolder = showVaultMoveOutDialog(this, folders);
  const auto answer = co_await std::move(choosingFolder);
  if (!self || !answer) co_return;
  // The open editor's pending edits belong in what moves out.
  if (_openNote && _openNote->id == item.id) {
    auto flushing = flushEditor();
    if (!co_await std::move(flushing)) co_return;
    if (!self) co_return;
    auto reloadingBeforeMove = _controller->load();
    co_await std::move(reloadingBeforeMove);
    // item was copied when its row was drawn, so after the flush its sealed text may be the one
    // from before the last edits. The row with the same id in the list just read takes its place.
    for (const VaultListItem &fresh : _controller->items().value_or(QList<VaultListItem>()))
      if (fresh.id == item.id) item = fresh;
  }
  auto movingOut = _controller->moveOut(item, *answer);
  co_await std::move(movingOut);
  if (!self) co_return;
  // Asked again, since another note may have been opened during the waits, and that one must stay
  // open.
  if (_openNote && _openNote->id == item.id) closeInline();
  showMessage(AppLocalizations::of(this).vaultMovedOut(), QStringLiteral("lock_open"));
  auto reloadingAfterMove = _controller->load();
  co_await std::move(reloadingAfterMove);
}

// A dismissed dialog gives no PIN and changes nothing. The saved message follows the finished
// change; if changePin throws, it is skipped and the error is left to the failure callback given
// to runDetached.
QCoro::Task<> VaultScreen::changePin() {
  QPointer<VaultScreen> self = this;
  auto choosingPin = showVaultPinDialog(this, AppLocalizations::of(this).vaultChangePin(), _pads);
  const std::optional<QString> pin = co_await std::move(choosingPin);
  if (!self || !pin) co_return;
  auto changingPin = _session.changePin(*pin);
  co_await std::move(changingPin);
  if (self) showMessage(AppLocalizations::of(this).saved());
}

// The dialog opens after the session's task has completed, with the code that task returned. If
// the task throws, no code is shown and the failure callback given to runDetached reports it, as
// for changePin.
QCoro::Task<> VaultScreen::regenerateRecovery() {
  QPointer<VaultScreen> self = this;
  auto makingRecovery = _session.regenerateRecovery();
  const QString code = co_await std::move(makingRecovery);
  if (!self) co_return;
  auto showing = showVaultRecoveryDialog(this, code, _clock);
  co_await std::move(showing);
}
