/*
 * Edits a board in memory: stages, items and sub-items are found by id, the input is checked
 * first, and only then is the passed board changed, so a false return leaves it untouched. Stages
 * and sub-items are sequenced by their place in their list, while items are sequenced by an
 * `order` number within their stage, and the two kinds are therefore moved differently. Deleting a
 * stage follows the same plan that is computed for the confirmation question, and deleting an item
 * returns the record its undo needs.
 */
#include "app/board/board_operations.h"

#include <QUuid>

#include <algorithm>

namespace detail_board_operations {

// Gives the first element with the id, or null. The pointer refers into the vector, so it must be
// used before anything is inserted into or erased from that same vector.
template <typename T>
T *findById(std::vector<T> &elements, const QString &id) {
  auto it = std::find_if(elements.begin(), elements.end(), [&](const T &e) { return e.id == id; });
  return it == elements.end() ? nullptr : &*it;
}

// The result is -1 for a stage that is not there, which callers test before they index with it.
int stageIndex(const BoardData &board, const QString &stageId) {
  for (std::size_t i = 0; i < board.stages.size(); ++i)
    if (board.stages[i].id == stageId) return static_cast<int>(i);
  return -1;
}

qint64 nextOrderIn(const BoardData &board, const QString &stageId) {
  // Starting at -1 gives the first item of an empty stage order 0. Gaps are not filled: orders 0,
  // 1 and 5 lead to 6.
  qint64 largest = -1;
  for (const BoardItem &item : board.items)
    if (item.stageId == stageId) largest = std::max(largest, item.order);
  return largest + 1;
}

// The index rule of a reorderable list: the new index counts before the element is taken out.
template <typename T>
bool reorderList(std::vector<T> &list, int oldIndex, int newIndex) {
  const int size = static_cast<int>(list.size());
  // `newIndex` may equal the size, meaning behind the last element, while `oldIndex` has to name
  // an existing one.
  if (oldIndex < 0 || oldIndex >= size || newIndex < 0 || newIndex > size) return false;
  T moved = std::move(list[static_cast<std::size_t>(oldIndex)]);
  list.erase(list.begin() + oldIndex);
  // Taking the element out shifts everything behind it one place left. In A B C D, moving 0 to 3
  // inserts at 2 and gives B C A D; moving 3 to 1 needs no correction and gives A D B C.
  const int target = oldIndex < newIndex ? newIndex - 1 : newIndex;
  list.insert(list.begin() + target, std::move(moved));
  return true;
}

}  // namespace detail_board_operations

QString newBoardId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

bool boardSetView(BoardData &board, const QString &view) {
  // A view name other than "board" is stored as "list", so an unknown name never reaches the data.
  board.view = view == QLatin1String("board") ? QStringLiteral("board") : QStringLiteral("list");
  return true;
}

bool boardToggleCollapsed(BoardData &board) {
  board.collapsed = !board.collapsed;
  return true;
}

bool boardRename(BoardData &board, const std::optional<QString> &promptText) {
  if (!promptText) return false;
  const QString name = promptText->trimmed();
  // An unnamed board is held as an absent name, not as an empty string, because writing back
  // removes the "name" key only when there is none.
  if (name.isEmpty()) board.name.reset();
  else board.name = name;
  return true;
}

bool boardSetColor(BoardData &board, const std::optional<BoardColorChoice> &choice) {
  if (!choice) return false;
  if (!choice->argb) board.bgColor.reset();
  else board.bgColor = QStringLiteral("0x") + QStringLiteral("%1").arg(*choice->argb, 8, 16, QChar(u'0')).toUpper();
  return true;
}

bool boardAddStage(BoardData &board, const std::optional<QString> &promptText, const BoardIdFactory &newId) {
  if (!promptText || promptText->trimmed().isEmpty()) return false;
  board.stages.push_back(BoardStage{newId(), promptText->trimmed(), false});
  return true;
}

bool boardRenameStage(BoardData &board, const QString &stageId, const std::optional<QString> &promptText) {
  // A stage has to keep a name, so blank text is refused here instead of clearing the name as it
  // does for the board.
  if (!promptText || promptText->trimmed().isEmpty()) return false;
  BoardStage *stage = detail_board_operations::findById(board.stages, stageId);
  if (!stage) return false;
  stage->name = promptText->trimmed();
  return true;
}

bool boardMoveStage(BoardData &board, const QString &stageId, int step) {
  const int index = detail_board_operations::stageIndex(board, stageId);
  const int target = index + step;
  // The index is tested on its own because a missing stage (-1) with a step of 1 would give target
  // 0, which passes the range checks.
  if (index < 0 || target < 0 || target >= static_cast<int>(board.stages.size())) return false;
  BoardStage stage = board.stages[static_cast<std::size_t>(index)];
  board.stages.erase(board.stages.begin() + index);
  // The target is the final position, so it needs no correction after the erase: A moved by 1 in A
  // B C gives B A C.
  board.stages.insert(board.stages.begin() + target, std::move(stage));
  return true;
}

bool boardToggleStageCollapsed(BoardData &board, const QString &stageId) {
  BoardStage *stage = detail_board_operations::findById(board.stages, stageId);
  if (!stage) return false;
  stage->collapsed = !stage->collapsed;
  return true;
}

BoardStageDeletion boardStageDeletion(const BoardData &board, const QString &stageId) {
  BoardStageDeletion d;
  const int index = detail_board_operations::stageIndex(board, stageId);
  // The last stage cannot go, since its items would have no stage to move to.
  if (index < 0 || board.stages.size() < 2) return d;
  d.possible = true;
  d.itemCount = static_cast<int>(board.itemsIn(stageId).size());
  d.needsConfirmation = d.itemCount > 0;
  // The items go to the stage on the left, or to the right one when the first stage is deleted: of
  // A B C, deleting B moves them to A and deleting A moves them to B.
  d.targetStageId = board.stages[static_cast<std::size_t>(index == 0 ? 1 : index - 1)].id;
  return d;
}

bool boardDeleteStage(BoardData &board, const QString &stageId) {
  const BoardStageDeletion d = boardStageDeletion(board, stageId);
  if (!d.possible) return false;
  // Moved items keep their `order`, so they mix with the target stage's items by number instead of
  // all landing behind them.
  for (BoardItem &item : board.items)
    if (item.stageId == stageId) item.stageId = d.targetStageId;
  std::erase_if(board.stages, [&](const BoardStage &s) { return s.id == stageId; });
  return true;
}

bool boardAddItem(BoardData &board, const QString &stageId, const QString &text, const BoardIdFactory &newId) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return false;
  BoardItem item;
  item.id = newId();
  // The id is stored without a lookup among the stages, so the caller has to pass one that the
  // board has.
  item.stageId = stageId;
  item.text = trimmed;
  // Computed before the item joins the board; otherwise its own default order of 0 would count and
  // the first item of a stage would get 1.
  item.order = detail_board_operations::nextOrderIn(board, stageId);
  board.items.push_back(std::move(item));
  return true;
}

bool boardEditItemText(BoardData &board, const QString &itemId, const QString &text) {
  BoardItem *item = detail_board_operations::findById(board.items, itemId);
  if (!item) return false;
  // Blank text is accepted here and leaves the item with an empty text, unlike when an item is
  // added.
  item->text = text.trimmed();
  return true;
}

bool boardMoveItem(BoardData &board, const QString &itemId, int step) {
  BoardItem *item = detail_board_operations::findById(board.items, itemId);
  if (!item) return false;
  const int index = detail_board_operations::stageIndex(board, item->stageId);
  const int target = index + step;
  if (index < 0 || target < 0 || target >= static_cast<int>(board.stages.size())) return false;
  const QString targetId = board.stages[static_cast<std::size_t>(target)].id;
  // The order is taken before `stageId` changes, so the item's old number does not count among the
  // target stage's. With orders 0 to 2 there, the item gets 3 and comes last.
  item->order = detail_board_operations::nextOrderIn(board, targetId);
  item->stageId = targetId;
  return true;
}

bool boardReorderWithinStage(BoardData &board, const QString &stageId, int oldIndex, int newIndex) {
  // The stage's items in `itemsIn` order, held by address so that items sharing an id stay apart.
  std::vector<BoardItem *> sequence;
  // The addresses stay valid because `board.items` is neither grown nor shrunk while they are
  // held; only `order` is written through them.
  for (BoardItem &item : board.items)
    if (item.stageId == stageId) sequence.push_back(&item);
  std::stable_sort(sequence.begin(), sequence.end(), [](const BoardItem *a, const BoardItem *b) { return a->order < b->order; });
  if (!detail_board_operations::reorderList(sequence, oldIndex, newIndex)) return false;
  // The whole stage is renumbered from 0, which also removes gaps and ties. Orders 0, 4, 4 with
  // the last item moved to the front become 1, 2 for the first two and 0 for the moved one.
  for (std::size_t i = 0; i < sequence.size(); ++i) sequence[i]->order = static_cast<qint64>(i);
  return true;
}

std::optional<BoardItemDeletion> boardDeleteItem(BoardData &board, const QString &itemId) {
  auto it = std::find_if(board.items.begin(), board.items.end(), [&](const BoardItem &i) { return i.id == itemId; });
  if (it == board.items.end()) return std::nullopt;
  // The copy and the position are taken before the erase, which invalidates `it`.
  BoardItemDeletion deletion{*it, static_cast<int>(it - board.items.begin())};
  std::erase_if(board.items, [&](const BoardItem &i) { return i.id == itemId; });
  return deletion;
}

bool boardUndoDeleteItem(BoardData &board, const BoardItemDeletion &deletion) {
  if (detail_board_operations::findById(board.items, deletion.item.id)) return false;
  // The board may have shrunk since the deletion, so the index is held within the list: 5 in a
  // board of three items inserts at the end. Within a stage the restored `order` decides the
  // place, and this index only settles ties.
  const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, deletion.index)), board.items.size());
  board.items.insert(board.items.begin() + static_cast<std::ptrdiff_t>(at), deletion.item);
  return true;
}

bool boardAddSubItem(BoardData &board, const QString &itemId, const QString &text, const BoardIdFactory &newId) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return false;
  BoardItem *item = detail_board_operations::findById(board.items, itemId);
  if (!item) return false;
  item->subItems.push_back(BoardSubItem{newId(), trimmed, false});
  return true;
}

bool boardEditSubText(BoardData &board, const QString &itemId, const QString &subItemId, const QString &text) {
  BoardItem *item = detail_board_operations::findById(board.items, itemId);
  // A missing item gives a null sub-item too, so the one check below covers both.
  BoardSubItem *sub = item ? detail_board_operations::findById(item->subItems, subItemId) : nullptr;
  if (!sub) return false;
  sub->text = text.trimmed();
  return true;
}

bool boardToggleSubItem(BoardData &board, const QString &itemId, const QString &subItemId) {
  BoardItem *item = detail_board_operations::findById(board.items, itemId);
  BoardSubItem *sub = item ? detail_board_operations::findById(item->subItems, subItemId) : nullptr;
  if (!sub) return false;
  sub->done = !sub->done;
  return true;
}

bool boardDeleteSubItem(BoardData &board, const QString &itemId, const QString &subItemId) {
  BoardItem *item = detail_board_operations::findById(board.items, itemId);
  if (!item) return false;
  std::erase_if(item->subItems, [&](const BoardSubItem &s) { return s.id == subItemId; });
  return true;
}

bool boardReorderSub(BoardData &board, const QString &itemId, int oldIndex, int newIndex) {
  BoardItem *item = detail_board_operations::findById(board.items, itemId);
  if (!item) return false;
  // Sub-items carry no order number, so moving them in the vector is all that is needed.
  return detail_board_operations::reorderList(item->subItems, oldIndex, newIndex);
}
