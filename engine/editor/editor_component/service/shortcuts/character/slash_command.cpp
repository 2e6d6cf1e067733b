#include "engine/editor/editor_component/service/shortcuts/character/slash_command.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/command/selection_transform.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor/selection_menu/selection_menu.h"
#include "engine/editor/selection_menu/standard_selection_menu_items.h"
#include "engine/editor_state/editor_state.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace {

bool isSlashMenuType(const QString &type) {
  static const QStringList types{QStringLiteral("paragraph"),     QStringLiteral("heading"),
                                 QStringLiteral("todo_list"),     QStringLiteral("bulleted_list"),
                                 QStringLiteral("numbered_list"), QStringLiteral("quote")};
  return types.contains(type);
}

}  // namespace

bool isSupportSlashMenuNode(const Node &node) {
  if (!isSlashMenuType(node.type())) return false;
  const Node *parent = node.parent();
  // The page itself has no parent: its children are top-level blocks.
  if (!parent || !parent->parent()) return true;
  return isSupportSlashMenuNode(*parent);
}

QCoro::Task<bool> showSlashMenu(EditorState &editorState, SelectionMenuItems items) {
  if (!PlatformExtension::isDesktopOrWeb()) co_return false;
  std::optional<Selection> selection = editorState.selection();
  if (!selection) co_return false;
  if (!selection->isCollapsed()) {
    SelectionTransform::deleteSelection(editorState, *selection);
    selection = editorState.selection();
    if (!selection || !selection->isCollapsed()) co_return true;
  }
  // The block that receives the slash: after a deletion the caret's block, which is where the
  // selection's start was when it lay within one block.
  const NodePtr node = editorState.getNodeAtPath(selection->start().path());
  if (!node || !isSupportSlashMenuNode(*node)) co_return false;

  keepEditorFocusNotifier().increase();
  TextTransforms::insertTextAtPosition(editorState, QStringLiteral("/"), selection->start());

  BlockView *view = NodeExtensions::context(*node, editorState);
  const BlockViewContext *anchor = view && view->isMounted() ? view->context() : nullptr;
  QPointer<QWidget> anchorWidget = anchor ? anchor->widget : nullptr;

  // The count goes back after the next frame, which is also when the popup appears. It is given
  // back once, also when the editor goes before that frame comes.
  auto released = std::make_shared<bool>(false);
  auto release = [released] {
    if (std::exchange(*released, true)) return;
    keepEditorFocusNotifier().decrease();
  };
  if (!anchorWidget) {
    QTimer::singleShot(0, release);
    co_return true;
  }
  // The menu lives as long as its editor's view at most, and goes when its popup closes.
  QPointer<SelectionMenu> menu = new SelectionMenu(anchor, true, editorState, std::move(items), anchorWidget.data());
  QObject::connect(menu, &SelectionMenu::dismissed, menu, &QObject::deleteLater);
  auto shown = menu->show();
  if (anchor->addPostLayoutCallback)
    anchor->addPostLayoutCallback(release);
  else
    QTimer::singleShot(0, release);
  QObject::connect(anchorWidget.data(), &QObject::destroyed, release);
  co_await std::move(shown);
  // Nothing was shown (no caret rectangle): the menu is not needed.
  if (menu && !menu->isShown()) menu->deleteLater();
  co_return true;
}

const CharacterShortcutEventPtr &slashCommand() {
  static const CharacterShortcutEventPtr event = std::make_shared<CharacterShortcutEvent>(
      QStringLiteral("show the slash menu"), QStringLiteral("/"),
      [](EditorState &editorState) { return showSlashMenu(editorState, standardSelectionMenuItems()); });
  return event;
}
