#include "app/editing/note_link_menu.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "app/page/page_builders.h"
#include "app/theme/material_icons.h"
#include "app/l10n/app_localizations.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor_state/editor_state.h"

QStringList noteLinkMenuValues(bool hasOpener, bool canRetarget) {
  QStringList values;
  if (hasOpener) values << QStringLiteral("open") << QStringLiteral("openNew");
  if (canRetarget) values << QStringLiteral("retarget");
  values << QStringLiteral("remove");
  return values;
}

void runNoteLinkMenuValue(EditorState &state, const QString &value, const std::optional<NoteLinkOpener> &opener,
                          const RetargetNoteLink &retarget) {
  if (!state.selection()) return;
  NodePtr node = state.getNodeAtPath(state.selection()->start().path());
  const std::optional<LinkRun> run = node ? noteLinkRunAt(*node, state.selection()->start().offset()) : std::nullopt;
  if (!run) return;
  const std::optional<QString> id = noteLinkId(run->href);
  if (!id) return;
  if (value == QLatin1String("open") || value == QLatin1String("openNew")) {
    if (opener && opener->openNote) opener->openNote(*id, value == QLatin1String("openNew"));
  } else if (value == QLatin1String("retarget")) {
    if (!retarget) return;
    const Selection whole = Selection::single(node->path(), run->start, run->start + run->len);
    state.updateSelectionWithReason(whole, SelectionUpdateReason::uiEvent);
    retarget(state, whole);
  } else if (value == QLatin1String("remove")) {
    Transaction transaction = state.transaction();
    transaction.formatText(node, run->start, run->len, Json{{"href", nullptr}});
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
    QPointer<EditorState> guard(&state);
    QObject::connect(action, &QAction::triggered, menu, [guard, value, opener, retarget] {
      if (guard && !guard->isDisposed()) runNoteLinkMenuValue(*guard, value, opener, retarget);
    });
  }
  menu->popup(globalPosition);
}
