#include "app/editing/link_editor.h"

#include <QPointer>
#include <QWidget>

#include "app/widgets/editor_dialog_scope.h"
#include "app/editing/link_dialog.h"
#include "app/editing/note_links.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor_state/editor_state.h"

void showExternalLinkEditor(QWidget *parent, EditorState &state, const LinkDialogRunner &dialog) {
  if (!state.selection() || !dialog) return;
  const Selection selection = state.selection()->normalized();
  const NodePtr node = state.getNodeAtPath(selection.start().path());
  const std::optional<Delta> delta = node ? node->delta() : std::nullopt;
  if (!delta) return;
  const QString plain = delta->toPlainText();
  const int startOffset = selection.start().offset();
  int from = 0, to = 0;
  QString text, url;
  bool editing = false;
  // A caret's offset is a boundary, read as the link lookup reads boundaries; a selection lies on
  // a link when its first character does (a tap selects the whole link, and a link in the middle
  // of a line starts where the text before it ends).
  const int linkOffset = selection.isCollapsed() ? startOffset : startOffset + 1;
  if (const std::optional<LinkRun> run = linkRunAt(*node, linkOffset)) {
    if (noteLinkId(run->href)) return;
    from = run->start;
    to = run->start + run->len;
    editing = true;
    url = run->href;
    text = plain.mid(from, run->len);
  } else if (selection.isCollapsed()) {
    from = to = startOffset;
  } else if (selection.start().path() == selection.end().path()) {
    from = std::clamp(startOffset, 0, int(plain.size()));
    to = std::clamp(selection.end().offset(), from, int(plain.size()));
    text = plain.mid(from, to - from);
  } else {
    return;
  }
  QPointer<QWidget> alive = parent;
  QPointer<EditorState> guard = &state;
  // The note keeps its caret while the dialog is open and gets the keyboard back after it.
  EditorDialogScope scope(state);
  const std::optional<LinkResult> result = dialog(parent, text, url, editing);
  if (!result || (parent && !alive) || !guard || !scope.restoreSelection()) return;
  // The block may have changed while the dialog was open.
  const NodePtr current = state.getNodeAtPath(selection.start().path());
  const std::optional<Delta> now = current ? current->delta() : std::nullopt;
  if (!now) return;
  const QString nowPlain = now->toPlainText();
  to = std::min(to, int(nowPlain.size()));
  from = std::min(from, to);
  const QString rangeText = nowPlain.mid(from, to - from);
  Transaction transaction = state.transaction();
  if (result->remove) {
    if (from == to) return;
    transaction.formatText(current, from, to - from, Json{{"href", nullptr}});
  } else {
    if (!result->url) return;
    const Json href{{"href", toStd(*result->url)}};
    if (from == to || result->text != rangeText) {
      if (from != to) transaction.deleteText(current, from, to - from);
      transaction.insertText(current, from, result->text, href);
      // Typing goes on after the link's text.
      transaction.selectionAfter = Selection::collapsed(Position(current->path(), from + int(result->text.size())));
    } else {
      transaction.formatText(current, from, to - from, href);
    }
  }
  state.apply(std::move(transaction));
}

LinkDialogRunner appLinkDialog(std::function<const AppLocalizations &()> texts) {
  return [texts = std::move(texts)](QWidget *parent, const QString &text, const QString &url, bool editing) {
    return showLinkDialog(parent, texts(), text, url, editing);
  };
}

CommandShortcutEventPtr linkEditorCommand(std::function<QWidget *()> parent, LinkDialogRunner dialog) {
  return std::make_shared<CommandShortcutEvent>(
      QStringLiteral("link menu"), QStringLiteral("ctrl+k"), [] { return QStringLiteral("Link invoegen/bewerken"); },
      [parent = std::move(parent), dialog = std::move(dialog)](EditorState &state) {
        if (!state.selection() || !state.getNodeAtPath(state.selection()->start().path())) return KeyEventResult::ignored;
        QWidget *owner = parent ? parent() : nullptr;
        if (!owner) return KeyEventResult::ignored;
        // Out of the key handler: the dialog runs its own loop.
        QPointer<QWidget> guard = owner;
        EditorState *target = &state;
        QMetaObject::invokeMethod(
            owner,
            [guard, target, dialog] {
              if (guard) showExternalLinkEditor(guard, *target, dialog);
            },
            Qt::QueuedConnection);
        return KeyEventResult::handled;
      },
      QStringLiteral("cmd+k"));
}

CommandShortcutEvents withLinkEditor(CommandShortcutEvents events, std::function<QWidget *()> parent,
                                     LinkDialogRunner dialog) {
  for (CommandShortcutEventPtr &event : events)
    if (event->key() == QLatin1String("link menu")) event = linkEditorCommand(parent, dialog);
  return events;
}
