/*
 * Turns the board widget's menu choices and questions into changes of the board stored in its
 * node. Those changes go through edit(), which hands an operation to editBoard(). Where a question
 * comes first, the answer arrives later by callback, so the callbacks hold a weak pointer to the
 * view and look it up again when they run. They carry ids, texts or values rather than pointers
 * into _board, because the board may change between question and answer. _board itself is read for
 * what is shown: current names, menu entries and copied text.
 */
#include "app/blocks/board_block.h"

// The board's edits that ask something first (names, deletions) and its two menus (the board's
// and a stage's), each answered only while the board is still shown.
#include <QAbstractScrollArea>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

#include "app/blocks/board_prompts.h"
#include "app/blocks/cell_color_picker.h"
#include "app/blocks/menu_icon_size.h"
#include "app/blocks/rich_block_support.h"
#include "app/board/board_operations.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor_state/editor_state.h"

namespace detail_board_block {
// A point of the editor's viewport on the screen.
QPoint boardScreenPoint(QWidget *editor, const QPointF &viewportPoint) {
  // The point is relative to the viewport, so for a scroll area the viewport does the mapping; the
  // area's own origin can differ by its frame and margins.
  if (auto *area = qobject_cast<QAbstractScrollArea *>(editor)) return area->viewport()->mapToGlobal(viewportPoint.toPoint());
  // With no widget to map through, the point is only rounded and returned.
  return editor ? editor->mapToGlobal(viewportPoint.toPoint()) : viewportPoint.toPoint();
}
}  // namespace detail_board_block

// Returns false without running the operation when there is no editor state or the node has no
// parent any more, as after the block was deleted while a menu or dialog stood open. Callbacks can
// therefore call it late. The operation's own bool tells whether it did anything, as in
// deleteItem().
bool BoardBlockWidget::edit(const std::function<bool(BoardData &)> &operation) {
  EditorState *state = editorState();
  if (!state || !node()->parent()) return false;
  return editBoard(*state, node(), operation);
}

void BoardBlockWidget::prompt(const QString &title, const QString &initial, std::function<void(std::optional<QString>)> done) {
  // A promptText service, when set, takes the place of the built-in dialog. The return matters:
  // `done` has been moved away, so falling through would open a second dialog with an emptied
  // callback.
  if (_services.promptText) {
    _services.promptText(blockDialogParent(*this), title, initial, std::move(done));
    return;
  }
  openBoardTextPrompt(blockDialogParent(*this), title, initial, std::move(done));
}

namespace detail_board_block {
// Runs `apply` on the view when it is still shown after an asynchronous answer.
template <typename F>
auto whileShown(std::weak_ptr<BlockView> weak, F apply) {
  // Locking keeps the view alive for as long as `apply` runs. The static cast requires that `weak`
  // came from a BoardBlockWidget. `answer` is generic so that one wrapper serves both the optional
  // text of a prompt and the bool of a confirmation.
  return [weak, apply](auto answer) {
    const auto view = std::static_pointer_cast<BoardBlockWidget>(weak.lock());
    // The view can outlive its node's place in the document, so a live view alone is not enough;
    // the answer is dropped once the node has no parent.
    if (!view || !view->node()->parent()) return;
    apply(*view, answer);
  };
}
}  // namespace detail_board_block

// A cancelled prompt is not filtered out here: the operation receives the nullopt and decides what
// it means. renameBoard() and renameStage() pass their answers on in the same way.
void BoardBlockWidget::addStage() {
  prompt(QStringLiteral("Nieuwe fase"), QString(), detail_board_block::whileShown(weak_from_this(), [](BoardBlockWidget &view, std::optional<QString> text) {
           view.edit([text](BoardData &b) { return boardAddStage(b, text); });
         }));
}

void BoardBlockWidget::renameBoard() {
  prompt(QStringLiteral("Bord hernoemen"), _board && _board->name ? *_board->name : QString(),
         detail_board_block::whileShown(weak_from_this(), [](BoardBlockWidget &view, std::optional<QString> text) {
           view.edit([text](BoardData &b) { return boardRename(b, text); });
         }));
}

void BoardBlockWidget::renameStage(const QString &stageId) {
  // Stays empty when the board or the stage is not found, and the prompt then opens blank. The
  // rename itself goes by id, so it does not depend on the stage keeping its position while the
  // prompt is open.
  QString current;
  if (_board)
    for (const BoardStage &stage : _board->stages)
      if (stage.id == stageId) current = stage.name;
  prompt(QStringLiteral("Fase hernoemen"), current,
         detail_board_block::whileShown(weak_from_this(), [stageId](BoardBlockWidget &view, std::optional<QString> text) {
           view.edit([stageId, text](BoardData &b) { return boardRenameStage(b, stageId, text); });
         }));
}

// Decides from the node's attributes as they are now, not from _board. There are three ways on:
// nothing happens if the attributes can't be parsed or the deletion is not possible, the stage
// goes at once if no confirmation is needed, and otherwise the user is asked first.
void BoardBlockWidget::deleteStage(const QString &stageId) {
  BoardData board;
  try {
    board = BoardData::fromJson(node()->attributes());
  } catch (const BoardFormatError &) {
    return;
  }
  const BoardStageDeletion question = boardStageDeletion(board, stageId);
  if (!question.possible) return;
  if (!question.needsConfirmation) {
    edit([stageId](BoardData &b) { return boardDeleteStage(b, stageId); });
    return;
  }
  QString name;
  for (const BoardStage &stage : board.stages)
    if (stage.id == stageId) name = stage.name;
  // For a stage named Doing with 3 items the title reads: Fase "Doing" verwijderen? The body then
  // starts with: 3 item(s).
  const QString title = QStringLiteral("Fase \"") + name + QStringLiteral("\" verwijderen?");
  const QString body = QString::number(question.itemCount) + QStringLiteral(" item(s) gaan naar de naburige fase.");
  // The board is read again after the answer: edits made meanwhile (here or merged) stay.
  auto done = detail_board_block::whileShown(weak_from_this(), [stageId](BoardBlockWidget &view, bool yes) {
    if (yes) view.edit([stageId](BoardData &b) { return boardDeleteStage(b, stageId); });
  });
  if (_services.confirm) _services.confirm(blockDialogParent(*this), title, body, done);
  else openBoardConfirm(blockDialogParent(*this), title, body, done);
}

void BoardBlockWidget::deleteItem(const QString &itemId) {
  std::optional<BoardItemDeletion> deleted;
  // `deleted` is filled by reference, which works because edit() is expected to run the operation
  // before it returns. The dereference further down relies on edit() answering true only when the
  // operation did, since that is when `deleted` holds a value.
  if (!edit([&deleted, itemId](BoardData &b) {
        deleted = boardDeleteItem(b, itemId);
        return deleted.has_value();
      }))
    return;
  // Without this service the item is still deleted, but no undo is offered.
  if (!_services.showActionMessage) return;
  std::weak_ptr<BlockView> weak = weak_from_this();
  // Copied by value because the undo action can run long after this method's locals are gone. The
  // weak pointer beside it keeps the message from holding the view alive.
  const BoardItemDeletion deletion = *deleted;
  _services.showActionMessage(QStringLiteral("\"") + deletion.item.text + QStringLiteral("\" verwijderd"),
                              QStringLiteral("Ongedaan maken"), [weak, deletion] {
                                const auto view = std::static_pointer_cast<BoardBlockWidget>(weak.lock());
                                // Only the deleted item goes back, into the board as it is now.
                                if (view) view->edit([deletion](BoardData &b) { return boardUndoDeleteItem(b, deletion); });
                              });
}

// Takes nullopt for the whole board or an id for one stage; the board menu and the stage menu use
// one form each.
void BoardBlockWidget::copyText(const std::optional<QString> &stageId) {
  if (!_board) return;
  if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(_board->plainText(stageId));
  if (_services.showMessage) _services.showMessage(QStringLiteral("Tekst gekopieerd"));
}

namespace detail_board_block {
// A menu whose entries act on the board while it is still shown.
struct BoardMenu {
  QMenu *menu;
  std::weak_ptr<BlockView> weak;
  void add(const QString &text, std::function<void(BoardBlockWidget &)> run) const {
    // The menu is both the action's parent and the context of the connection, so neither outlives
    // it. The captured weak pointer lets the view go away while the menu is open; the entry then
    // does nothing.
    menu->addAction(text, menu, [weak = weak, run] {
      if (const auto view = std::static_pointer_cast<BoardBlockWidget>(weak.lock())) run(*view);
    });
  }
};
BoardMenu boardMenu(QWidget *parent, std::weak_ptr<BlockView> weak) {
  auto *menu = new QMenu(parent);
  // popup() returns at once and leaves no caller to delete the menu, so it deletes itself when
  // closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Rows as high as those of the note's other block menus (the block's own and a table's).
  setMenuRowHeight(*menu, 48);
  return BoardMenu{menu, std::move(weak)};
}
}  // namespace detail_board_block

void BoardBlockWidget::showBoardMenu(const QPointF &globalAt) {
  QWidget *parent = blockDialogParent(*this);
  const detail_board_block::BoardMenu menu = detail_board_block::boardMenu(parent, weak_from_this());
  // Holds `menu` by reference, which is enough because the helper is used only inside this method.
  // The entries take their own copies of what they need later.
  const auto add = [&menu](const QString &text, std::function<void(BoardBlockWidget &)> run) { menu.add(text, std::move(run)); };
  add(QStringLiteral("Fase toevoegen"), [](BoardBlockWidget &v) { v.addStage(); });
  add(QStringLiteral("Bord hernoemen"), [](BoardBlockWidget &v) { v.renameBoard(); });
  add(QStringLiteral("Achtergrondkleur…"), [](BoardBlockWidget &v) {
    // The parent is looked up again when the entry runs, because the menu may have been open for a
    // while since the outer one was found.
    QWidget *parent = blockDialogParent(v);
    if (!parent) return;
    std::weak_ptr<BlockView> w = v.weak_from_this();
    showCellColorPicker(parent, QStringLiteral("Bord-achtergrond"),
                        v._board ? v._board->bgColor : std::nullopt, CellColorPresets::background,
                        [w](const std::optional<QString> &chosen) {
                          const auto view = std::static_pointer_cast<BoardBlockWidget>(w.lock());
                          if (!view) return;
                          BoardColorChoice choice;
                          // Without a chosen value, choice.argb is left as BoardColorChoice
                          // creates it. A text such as 0xff336699 first loses its 0x, then
                          // ff336699 is read as a base-16 number; argb is set only if that
                          // succeeds.
                          if (chosen) {
                            bool ok = false;
                            const quint32 argb = QString(*chosen).remove(QStringLiteral("0x")).toUInt(&ok, 16);
                            if (ok) choice.argb = argb;
                          }
                          view->edit([choice](BoardData &b) { return boardSetColor(b, choice); });
                        });
  });
  add(QStringLiteral("Tekst kopiëren"), [](BoardBlockWidget &v) { v.copyText(std::nullopt); });
  menu.menu->popup(detail_board_block::boardScreenPoint(parent, globalAt));
}

void BoardBlockWidget::showStageMenu(const QString &stageId, const QPointF &globalAt) {
  if (!_board) return;
  int index = -1;
  for (int i = 0; i < int(_board->stages.size()); ++i)
    if (_board->stages[size_t(i)].id == stageId) index = i;
  // The stage is no longer on the board, so there is nothing to build a menu for.
  if (index < 0) return;
  const bool list = _board->view != QLatin1String("board");
  const int count = int(_board->stages.size());
  QWidget *parent = blockDialogParent(*this);
  const detail_board_block::BoardMenu menu = detail_board_block::boardMenu(parent, weak_from_this());
  const auto add = [&menu](const QString &text, std::function<void(BoardBlockWidget &)> run) { menu.add(text, std::move(run)); };
  add(QStringLiteral("Hernoemen"), [stageId](BoardBlockWidget &v) { v.renameStage(stageId); });
  add(QStringLiteral("Tekst kopiëren"), [stageId](BoardBlockWidget &v) { v.copyText(stageId); });
  // The move entries depend on the position: of three stages the first can only move on, the last
  // only back, and the middle one both ways. List view words this as up and down, board view as
  // left and right, but the step is -1 or 1 in both.
  if (index > 0)
    add(list ? QStringLiteral("Naar boven") : QStringLiteral("Naar links"),
        [stageId](BoardBlockWidget &v) { v.edit([stageId](BoardData &b) { return boardMoveStage(b, stageId, -1); }); });
  if (index < count - 1)
    add(list ? QStringLiteral("Naar beneden") : QStringLiteral("Naar rechts"),
        [stageId](BoardBlockWidget &v) { v.edit([stageId](BoardData &b) { return boardMoveStage(b, stageId, 1); }); });
  // A board's last remaining stage gets no delete entry.
  if (count >= 2) add(QStringLiteral("Fase verwijderen"), [stageId](BoardBlockWidget &v) { v.deleteStage(stageId); });
  menu.menu->popup(detail_board_block::boardScreenPoint(parent, globalAt));
}

// --- in-place fields ---
