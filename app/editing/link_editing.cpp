/*
 * Changes links in a block's text through transactions on the editor state. The external link flow
 * is a coroutine: it works out a range from the selection, waits for the dialog given by
 * `linkDialogRunner`, then reads the block again and formats or replaces that range. The note link
 * flow pops up a menu and hands the choice to `runNoteLinkMenuValue`, which looks the link up
 * anew. Both find their link from the start of the selection, and both remove one by setting its
 * `href` attribute to null.
 */
#include "app/editing/link_editing.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <qcoro/qcorosignal.h>

#include "app/editing/editor_dialog_scope.h"
#include "app/page/page_builders.h"
#include "app/theme/material_icons.h"
#include "app/l10n/app_localizations.h"
#include "engine/core/document/delta.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/detached_task.h"
#include "engine/infra/log.h"

namespace detail_link_editing {

// The strings are taken by value so that the coroutine's frame owns them across the wait;
// `context` is used only before it.
QCoro::Task<std::optional<LinkResult>> runLinkDialog(QWidget *context, QString text, QString url, bool editing) {
  QPointer<LinkDialog> dialog = new LinkDialog(pageTexts(context), text, url, editing, context);
  dialog->open();
  co_await qCoro(dialog.data(), &QDialog::finished);
  // The dialog is a child of `context` and is destroyed with it. The pointer is then null and the
  // answer counts as cancelled.
  if (!dialog) co_return std::nullopt;
  const std::optional<LinkResult> result = dialog->result();
  dialog->deleteLater();
  co_return result;
}

// The editor view a block is shown in, for dialogs over the caret's block.
QWidget *blockWidget(EditorState &state, const Node &node) {
  // Null when the block has no view or the view has no context; the shortcut then leaves the key
  // to others.
  BlockView *view = NodeExtensions::context(node, state);
  return view && view->context() ? view->context()->widget.data() : nullptr;
}

}  // namespace detail_link_editing

// Gives a reference to the single shared runner, so assigning to it changes the dialog that later
// `showExternalLinkEditor` calls open.
LinkDialogRunner &linkDialogRunner() {
  static LinkDialogRunner runner = detail_link_editing::runLinkDialog;
  return runner;
}

// An existing link takes precedence over the selection: its whole run is edited, even when only
// part of it is selected. The target is remembered as an offset and a length in the block where
// the selection starts, and at most one transaction is applied, after the dialog has answered.
QCoro::Task<> showExternalLinkEditor(QWidget *context, EditorState &state) {
  if (!state.selection()) co_return;
  const Selection selection = state.selection()->normalized();
  NodePtr node = state.getNodeAtPath(selection.start().path());
  const std::optional<Delta> delta = node ? node->delta() : std::nullopt;
  if (!delta) co_return;
  const QString plain = delta->toPlainText();
  const int startOffset = selection.start().offset();
  const std::optional<LinkRun> run = linkRunAt(*node, startOffset);
  if (run && noteLinkId(run->href)) co_return;
  QString text;
  QString url;
  bool editing = false;
  int rangeStart = startOffset;
  int rangeLength = 0;
  if (!run) {
    if (!selection.isCollapsed()) {
      // One offset and length in a single block is all that is carried past the dialog, so a
      // selection over several blocks stops here.
      if (!selection.isSingle()) co_return;
      rangeStart = std::clamp(startOffset, 0, int(plain.size()));
      // Limits the end to the text: in a block of 10 characters, a selection from 8 to 14 gives
      // the range 8 to 10, length 2.
      const int rangeEnd = std::clamp(selection.end().offset(), rangeStart, int(plain.size()));
      rangeLength = rangeEnd - rangeStart;
      text = plain.mid(rangeStart, rangeLength);
    }
  } else {
    rangeStart = run->start;
    rangeLength = run->len;
    editing = true;
    url = run->href;
    text = plain.mid(run->start, run->len);
  }
  // The widget and the state can both be destroyed while the coroutine is suspended, and a plain
  // reference would not show it. The guards are tested after the wait, before `restoreSelection`
  // and any other use of `state`.
  QPointer<QWidget> guard(context);
  QPointer<EditorState> stateGuard(&state);
  EditorDialogScope scope(state, context);
  const std::optional<LinkResult> result = co_await linkDialogRunner()(context, text, url, editing);
  if (!result || !guard || !stateGuard || !scope.restoreSelection()) co_return;
  // The block may have changed while the dialog was open: take its text again.
  node = state.getNodeAtPath(selection.start().path());
  const std::optional<Delta> now = node ? node->delta() : std::nullopt;
  if (!now) co_return;
  const QString current = now->toPlainText();
  // Fits the remembered range to the current text. For start 5 and length 4, a text cut to 7
  // characters gives 5 to 7, and one cut to 3 gives an empty range at 3.
  const int end = std::clamp(rangeStart + rangeLength, 0, int(current.size()));
  const int start = std::min(rangeStart, end);
  const QString currentText = current.mid(start, end - start);
  Transaction transaction = state.transaction();
  if (result->remove) {
    if (end - start == 0) co_return;
    transaction.formatText(node, start, end - start, Json{{"href", nullptr}});
  } else if (end - start == 0 || result->text != currentText) {
    // Replacing is kept for edited text or an empty range, where there is nothing to format. The
    // insert passes only `href`, whereas unchanged text is formatted in place by the branch below.
    if (end - start > 0) transaction.deleteText(node, start, end - start);
    transaction.insertText(node, start, result->text, Json{{"href", toStd(result->url.value_or(QString()))}});
  } else {
    transaction.formatText(node, start, end - start, Json{{"href", toStd(result->url.value_or(QString()))}});
  }
  state.apply(std::move(transaction));
}

const CommandShortcutEventPtr &linkEditorCommand() {
  static const CommandShortcutEventPtr event = std::make_shared<CommandShortcutEvent>(
      QStringLiteral("link menu"), QStringLiteral("ctrl+k"), [] { return QStringLiteral("Link invoegen/bewerken"); },
      [](EditorState &state) {
        if (!state.selection()) return KeyEventResult::ignored;
        NodePtr node = state.getNodeAtPath(state.selection()->start().path());
        QWidget *widget = node ? detail_link_editing::blockWidget(state, *node) : nullptr;
        if (!widget) return KeyEventResult::ignored;
        // The handler has to return its result at once, so the coroutine runs detached while the
        // dialog is open.
        runDetached(showExternalLinkEditor(widget, state), lcEditor(), QStringLiteral("link editor"));
        return KeyEventResult::handled;
      },
      QStringLiteral("cmd+k"));
  return event;
}

CommandShortcutEvents withLinkEditor(const CommandShortcutEvents &events) {
  CommandShortcutEvents out;
  out.reserve(events.size());
  // Replaces in place, so the order of the list stays the same; a list without a "link menu"
  // command gets none added.
  for (const CommandShortcutEventPtr &event : events)
    out << (event->key() == QLatin1String("link menu") ? linkEditorCommand() : event);
  return out;
}

QStringList noteLinkMenuValues(bool hasOpener, bool canRetarget) {
  QStringList values;
  if (hasOpener) values << QStringLiteral("open") << QStringLiteral("openNew");
  if (canRetarget) values << QStringLiteral("retarget");
  // Needs no callback, so the menu is never empty.
  values << QStringLiteral("remove");
  return values;
}

void runNoteLinkMenuValue(EditorState &state, const QString &value, const std::optional<NoteLinkOpener> &opener,
                          const RetargetNoteLink &retarget) {
  if (!state.selection()) return;
  NodePtr node = state.getNodeAtPath(state.selection()->start().path());
  // Looked up again because the choice comes later than the menu, and the caret or text may have
  // moved. If there is no note link at the selection's start now, nothing happens.
  const std::optional<LinkRun> run = node ? noteLinkRunAt(*node, state.selection()->start().offset()) : std::nullopt;
  if (!run) return;
  const std::optional<QString> id = noteLinkId(run->href);
  if (!id) return;
  if (value == QLatin1String("open") || value == QLatin1String("openNew")) {
    if (opener && opener->openNote) opener->openNote(*id, value == QLatin1String("openNew"));
  } else if (value == QLatin1String("retarget")) {
    if (!retarget) return;
    // The callback gets the whole run, not just the caret: a run at 4 with length 6 becomes the
    // selection 4 to 10.
    const Selection whole = Selection::single(node->path(), run->start, run->start + run->len);
    state.updateSelectionWithReason(whole, SelectionUpdateReason::uiEvent);
    retarget(state, whole);
  } else if (value == QLatin1String("remove")) {
    Transaction transaction = state.transaction();
    transaction.formatText(node, run->start, run->len, Json{{"href", nullptr}});
    // Only formatting changes, so the old offsets still hold and the selection can stay where it
    // was.
    transaction.selectionAfter = state.selection();
    state.apply(std::move(transaction));
  }
}

void showNoteLinkMenu(QWidget *context, EditorState &state, const QPoint &globalPosition,
                      std::optional<NoteLinkOpener> opener, RetargetNoteLink retarget) {
  if (!context || !state.selection()) return;
  NodePtr node = state.getNodeAtPath(state.selection()->start().path());
  if (!node || !noteLinkRunAt(*node, state.selection()->start().offset())) return;
  const AppLocalizations &l10n = pageTexts(context);
  auto *menu = new QMenu(context);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const QColor iconColor = context->palette().color(QPalette::PlaceholderText);
  // An opener without its `openNote` function counts as none, so the menu offers no entry that
  // would do nothing.
  const bool hasOpener = opener && opener->openNote;
  for (const QString &value : noteLinkMenuValues(hasOpener, bool(retarget))) {
    QString icon;
    QString label;
    if (value == QLatin1String("open")) {
      icon = QStringLiteral("north_east");
      label = l10n.noteLinkMenuOpen();
    } else if (value == QLatin1String("openNew")) {
      icon = QStringLiteral("open_in_new");
      label = l10n.noteLinkMenuOpenNewTab();
    } else if (value == QLatin1String("retarget")) {
      icon = QStringLiteral("swap_horiz");
      label = l10n.noteLinkMenuRetarget();
    } else {
      icon = QStringLiteral("link_off");
      label = l10n.noteLinkMenuRemove();
    }
    QAction *action = menu->addAction(materialIcon(icon, iconColor, 18), label);
    // `popup` does not wait for a choice, so the state may be gone or disposed by the time an
    // action is triggered.
    QPointer<EditorState> guard(&state);
    QObject::connect(action, &QAction::triggered, menu, [guard, value, opener, retarget] {
      if (guard && !guard->isDisposed()) runNoteLinkMenuValue(*guard, value, opener, retarget);
    });
  }
  menu->popup(globalPosition);
}
