/*
 * Finds the note link at the start of the editor's selection, pops up a menu for it and runs the
 * chosen entry. On a right click, the wrapped context menu builder yields no widget of its own,
 * and the caret entry point selects the whole link before the menu is built. The menu does not
 * carry the link along: when an entry is triggered, the link is looked up again from the selection
 * as it then stands. The selection is therefore the state that all the steps share, and it has to
 * be set before the menu is shown.
 */
#include "app/editing/note_link_menu.h"

#include "app/blocks/menu_icon_size.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/theme/material_icons.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor_state/editor_state.h"

namespace detail_note_link_menu {

// The note link the selection starts in. A selection that covers a whole link starts on the
// link's first offset, which the boundary rule gives to the text before it: one character in
// finds the link.
std::optional<LinkRun> noteLinkRunAtSelection(const EditorState &state, NodePtr *nodeOut = nullptr) {
  if (!state.selection()) return std::nullopt;
  const Selection &selection = *state.selection();
  NodePtr node = state.getNodeAtPath(selection.start().path());
  if (!node) return std::nullopt;
  // The node is handed out as soon as it is found, even when no link turns up in it, so callers
  // test the returned run and not the node.
  if (nodeOut) *nodeOut = node;
  const int offset = selection.start().offset();
  std::optional<LinkRun> run = noteLinkRunAt(*node, offset);
  // With plain text at 0 to 5 and a link at 5 to 9, a selection of 5 to 9 first hits the plain
  // text, and offset 6 then finds the link. A collapsed caret at 5 gets no second try and finds
  // none.
  if (!run && !selection.isCollapsed()) run = noteLinkRunAt(*node, offset + 1);
  return run;
}

}  // namespace detail_note_link_menu

using namespace detail_note_link_menu;

QStringList noteLinkMenuValues(bool hasOpener, bool canRetarget) {
  QStringList values;
  if (hasOpener) values << QStringLiteral("open") << QStringLiteral("openNew");
  if (canRetarget) values << QStringLiteral("retarget");
  // Removing needs neither callback, so the list is not empty even when both flags are false.
  values << QStringLiteral("remove");
  return values;
}

void runNoteLinkMenuValue(EditorState &state, const QString &value, const std::optional<NoteLinkOpener> &opener,
                          const RetargetNoteLink &retarget) {
  NodePtr node;
  const std::optional<LinkRun> run = noteLinkRunAtSelection(state, &node);
  if (!run) return;
  const std::optional<QString> id = noteLinkId(run->href);
  if (!id) return;
  if (value == QLatin1String("open") || value == QLatin1String("openNew")) {
    // Both values share this branch; the second argument alone tells the opener whether to use a
    // new tab.
    if (opener && opener->openNote) opener->openNote(*id, value == QLatin1String("openNew"));
  } else if (value == QLatin1String("retarget")) {
    if (!retarget) return;
    // The end offset is exclusive: a run that starts at 5 with length 4 gives 5 to 9, even if the
    // selection covered only part of it.
    const Selection whole = Selection::single(node->path(), run->start, run->start + run->len);
    // The selection is moved first, so the callback finds the editor already selecting the range
    // it is given.
    state.updateSelectionWithReason(whole, SelectionUpdateReason::uiEvent);
    retarget(state, whole);
  } else if (value == QLatin1String("remove")) {
    Transaction transaction = state.transaction();
    // The format covers the full run, not just the selected part of it.
    transaction.formatText(node, run->start, run->len, Json{{"href", nullptr}});
    // Formatting leaves the text length alone, so the present offsets still fit afterwards.
    transaction.selectionAfter = state.selection();
    state.apply(std::move(transaction));
  }
}

void showNoteLinkMenu(QWidget *context, EditorState &state, const QPoint &globalPosition,
                      std::optional<NoteLinkOpener> opener, RetargetNoteLink retarget) {
  if (!context || !noteLinkRunAtSelection(state)) return;
  const AppLocalizations &l10n = viewTexts(context);
  auto *menu = new QMenu(context);
  // The menu is on the heap and is shown without blocking; this frees it on closing instead of
  // keeping it until the context widget goes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName(QStringLiteral("noteLinkMenu"));
  // Entries 40 px high with their icons at 18 px in the on-surface-variant colour, 12 px before the text.
  setMenuIconRows(*menu, 40, 18, 12);
  const QColor iconColor = context->palette().color(QPalette::PlaceholderText);
  // An opener can be present while its function is empty, and both open entries are then left out.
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
    // The entry runs later, from the event loop, when the editor state may already be gone or
    // disposed; both are tested before use.
    QPointer<EditorState> guard(&state);
    // The value and both callbacks are captured by copy, because this function has returned by the
    // time an entry is triggered.
    QObject::connect(action, &QAction::triggered, menu, [guard, value, opener, retarget] {
      if (guard && !guard->isDisposed()) runNoteLinkMenuValue(*guard, value, opener, retarget);
    });
  }
  menu->popup(globalPosition);
}

namespace detail_note_link_menu {

// The note link around a collapsed caret.
std::optional<LinkRun> noteLinkAtCaret(const EditorState &state, NodePtr &node) {
  const std::optional<Selection> caret = state.selection();
  if (!caret || !caret->isCollapsed()) return std::nullopt;
  node = state.getNodeAtPath(caret->start().path());
  return node ? noteLinkRunAt(*node, caret->start().offset()) : std::nullopt;
}

}  // namespace detail_note_link_menu

ContextMenuBuilder withNoteLinkMenu(ContextMenuBuilder builder) {
  return [builder = std::move(builder)](QWidget *parent, const QPointF &position, EditorState &state,
                                        std::function<void()> close) -> QWidget * {
    NodePtr node;
    // The close callback is moved away on this path only, which leaves it usable for the note link
    // path below. An empty builder gives no menu.
    if (!noteLinkAtCaret(state, node)) return builder ? builder(parent, position, state, std::move(close)) : nullptr;
    // The menu layer closes once it has been put up.
    QTimer::singleShot(0, parent, [close] { close(); });
    return nullptr;
  };
}

bool openNoteLinkMenuAtCaret(QWidget *context, EditorState &state, const QPoint &globalPosition,
                             std::optional<NoteLinkOpener> opener) {
  NodePtr node;
  const std::optional<LinkRun> run = noteLinkAtCaret(state, node);
  if (!run || !context) return false;
  // This must come before the menu, which looks at the selection to find its link. A caret at 7 in
  // a link from 5 to 9 becomes the selection 5 to 9.
  state.updateSelectionWithReason(Selection::single(node->path(), run->start, run->start + run->len),
                                  SelectionUpdateReason::uiEvent,
                                  Json{{EditorState::selectionExtraInfoDisableToolbar, true}});
  showNoteLinkMenu(context, state, globalPosition, std::move(opener));
  return true;
}
