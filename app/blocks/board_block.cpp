/*
 * Shows a board that is stored whole in one node's attributes. A layout pass parses those
 * attributes and rebuilds three things together: drawing commands, spots that answer the pointer,
 * and rows for hovering and dragging. Painting replays the commands and adds the drop line of a
 * running drag. The sideways scroll is worked into the geometry during layout, so a changed offset
 * needs a new layout and not just a repaint. Edits go the other way: the node is parsed afresh,
 * changed and written back in one transaction.
 */
#include "app/blocks/board_block.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QLineEdit>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <cmath>

#include "app/blocks/block_palette.h"
#include "app/blocks/board_prompts.h"
#include "app/blocks/cell_color_picker.h"
#include "app/blocks/rich_block_support.h"
#include "app/board/board_operations.h"
#include "app/theme/app_theme.h"
#include "app/theme/material_icons.h"
#include "app/theme/theme_style.h"
#include "engine/editor/editor_component/service/keyboard/tessel_keyboard_service.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor_state/editor_state.h"

// Reads a stored colour with or without "#" or "0x". Eight digits lose their first two, the
// opacity: "0x80FF0000" becomes "FF0000", an opaque red. Absent, empty, wrongly sized or
// non-hexadecimal text gives no colour.
std::optional<QColor> boardFillColor(const std::optional<QString> &text) {
  if (!text || text->isEmpty()) return std::nullopt;
  QString digits = *text;
  digits.remove(QStringLiteral("0x")).remove(QLatin1Char('#'));
  if (digits.size() == 8) digits = digits.mid(2);
  if (digits.size() != 6) return std::nullopt;
  bool ok = false;
  const uint rgb = digits.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

void writeBoard(EditorState &state, const NodePtr &node, const BoardData &board) {
  // The old data serves twice: as input for the new map, and to find the keys that the new map no
  // longer has. Without the nulls below, a cleared value would survive in the node.
  const Json old = node->attributes().is_object() ? node->attributes() : Json::object();
  Json changes = boardNodeData(old, board);
  // The engine lays the map over the data: what the board dropped goes as null.
  for (auto it = old.begin(); it != old.end(); ++it)
    if (!changes.contains(it.key())) changes[it.key()] = nullptr;
  Transaction transaction = state.transaction();
  transaction.updateNode(node, changes);
  state.apply(std::move(transaction));
}

// Parses the node itself rather than taking a view's copy, so the edit starts from the data as it
// is now. Unreadable data, or an `edit` that returns false, leaves the document without a
// transaction; `edit` has to return true for its change to be stored.
bool editBoard(EditorState &state, const NodePtr &node, const std::function<bool(BoardData &)> &edit) {
  BoardData board;
  try {
    board = BoardData::fromJson(node->attributes());
  } catch (const BoardFormatError &) {
    return false;
  }
  if (!edit(board)) return false;
  writeBoard(state, node, board);
  return true;
}

namespace detail_board_block {
// Heights of the rows and, as `slot`, the side of a square button. An item row is 2 higher than a
// button, which leaves 1 above and below it.
constexpr qreal itemRow = 30;
constexpr qreal subRow = 28;
constexpr qreal headerRow = 28;
constexpr qreal addRow = 26;
constexpr qreal slot = 28;

// Used both for measuring in the layout and for drawing in the paint, so a chip sized for its
// label fits the text that is painted.
QFont boardFont(int pixels, int weight = QFont::Normal) {
  QFont font;
  font.setPixelSize(pixels);
  font.setWeight(QFont::Weight(weight));
  return font;
}

}  // namespace detail_board_block

BoardBlockComponentBuilder::BoardBlockComponentBuilder(RichBlockServices services) : services(std::move(services)) {
  // Stages, items and subtasks live in the attributes, so a node with child nodes is not a valid
  // board.
  validate = [](const Node &node) { return !node.hasChildren(); };
}

BlockViewPtr BoardBlockComponentBuilder::build(const BlockComponentContext &context) {
  return std::make_shared<BoardBlockWidget>(context.node, context.viewContext, configuration, services);
}

BoardBlockWidget::BoardBlockWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                                   RichBlockServices services)
    : BlockView(std::move(node), context), _configuration(std::move(configuration)), _services(std::move(services)) {}

BoardBlockWidget::~BoardBlockWidget() {
  // Dropped first: callbacks queued for the next frame hold a weak pointer to it and do nothing
  // once it is gone.
  _alive.reset();
  // The editor gets the keyboard back even when a field of the board had it.
  EditorState *state = editorState();
  if (state && _keyboardHeld) {
    if (TesselKeyboardService *keyboard = state->service().keyboardService) {
      keyboard->enableShortcuts();
      keyboard->enable();
    }
  }
  // The fields are widgets of their own and would outlive the board. They are hidden at once but
  // deleted later, so that a field is not destroyed in the middle of its own event.
  for (QLineEdit *f : {_editField.data(), _addField.data()}) {
    if (!f) continue;
    f->hide();
    f->deleteLater();
  }
}

// Returns the first spot of that part; `id` may be an item's, a stage's or a subtask's, and an
// empty one accepts any. The pointer leads into `_spots`, so it holds until the next layout
// rebuilds that list.
const BoardBlockWidget::Spot *BoardBlockWidget::spot(Part part, const QString &id) const {
  for (const Spot &s : _spots)
    if (s.part == part && (id.isEmpty() || s.itemId == id || s.stageId == id || s.subId == id)) return &s;
  return nullptr;
}

qreal BoardBlockWidget::performLayout(qreal width) {
  using namespace detail_board_block;
  // The window's theme: a new theme builds the editor again, and with it this board.
  _colors = blockColors(context() ? context()->widget : nullptr);
  _spots.clear();
  _draws.clear();
  _rows.clear();
  _dragRows.clear();
  // Set again only if this pass reaches the row being edited or the open add row; in a collapsed
  // board they stay empty.
  _editRect.reset();
  _addRect.reset();
  _columnsClip = _scrollTrack = _scrollThumb = QRectF();
  // With a field open, its placing waits until after the frame. The board may be destroyed before
  // then, hence the weak pointer beside `this`.
  if (context() && (_editField || _addField)) {
    std::weak_ptr<bool> alive = _alive;
    context()->runAfterNextFrame([this, alive] {
      if (alive.lock()) syncFields();
    });
  }
  const QMarginsF padding = _configuration.padding(*node());
  // Judged by the window's width, not the block's. Narrow means one stage at a time in the board
  // view, and row controls that show without hovering.
  _narrow = blockWindowWidth(*this, _services) < 720;
  const qreal inner = std::max<qreal>(0, width - padding.left() - padding.right());
  try {
    _board = BoardData::fromJson(node()->attributes());
    _error.clear();
  } catch (const BoardFormatError &error) {
    // A board from an earlier pass must not linger here: painting picks the error box by the
    // absence of `_board`.
    _board.reset();
    _error = QString::fromUtf8(error.what());
  }
  const qreal top = padding.top() + 6;
  if (!_board) {
    _frame = QRectF(padding.left(), top, inner, 64);
    _spots.push_back(Spot{Part::errorBox, _frame});
    return _frame.bottom() + 6 + padding.bottom();
  }
  const BoardData &board = *_board;
  _toolbar = QRectF(padding.left(), top, inner, toolbarHeight);
  // Toolbar: collapse, icon and name, view selector (expanded only), menu.
  const qreal ty = _toolbar.top() + 4;
  _spots.push_back(Spot{Part::toggleBoard, QRectF(_toolbar.left() + 8, ty, slot, slot)});
  _draws.push_back({Draw::iconGlyph, QRectF(_toolbar.left() + 8, ty, slot, slot),
                    board.collapsed ? QStringLiteral("chevron_right") : QStringLiteral("expand_more"), _colors.onSurfaceVariant, 18});
  _draws.push_back({Draw::iconGlyph, QRectF(_toolbar.left() + 38, ty, 20, slot), QStringLiteral("view_kanban"), _colors.primary, 18});
  // `right` moves leftwards as controls take their place, and the name gets what remains. With a
  // toolbar from 0 to 600, the menu starts at 568, the view selector at 492, and the name runs
  // from 64 to 488.
  qreal right = _toolbar.right() - 4;
  const QRectF menu(right - slot, ty, slot, slot);
  _spots.push_back(Spot{Part::boardMenu, menu});
  _draws.push_back({Draw::iconGlyph, menu, QStringLiteral("more_vert"), _colors.onSurfaceVariant, 18});
  right = menu.left() - 4;
  if (!board.collapsed) {
    const QRectF boardSeg(right - 36, ty, 36, slot), listSeg(right - 72, ty, 36, slot);
    // Any view other than "board" is shown as the list, as in the choice of layout below.
    const bool list = board.view != QLatin1String("board");
    _draws.push_back({Draw::frame, listSeg.united(boardSeg), {}, _colors.outline, 0, QFont::Normal, false,
                      Qt::transparent, 14});
    _draws.push_back({Draw::frame, list ? listSeg : boardSeg, {}, Qt::transparent, 0, QFont::Normal, false,
                      _colors.outlineVariant, 14});
    _draws.push_back({Draw::iconGlyph, listSeg, QStringLiteral("view_list"), _colors.onSurfaceVariant, 18});
    _draws.push_back({Draw::iconGlyph, boardSeg, QStringLiteral("view_column"), _colors.onSurfaceVariant, 18});
    _spots.push_back(Spot{Part::viewList, listSeg});
    _spots.push_back(Spot{Part::viewBoard, boardSeg});
    right = listSeg.left() - 4;
  }
  const QString name = board.name && !board.name->isEmpty() ? *board.name : QStringLiteral("Bord");
  _draws.push_back({Draw::textRun, QRectF(_toolbar.left() + 64, _toolbar.top(), std::max<qreal>(0, right - _toolbar.left() - 64),
                                       toolbarHeight),
                    name, _colors.onSurface, 14, QFont::DemiBold});
  qreal bottom = _toolbar.bottom();
  if (!board.collapsed) {
    const qreal x = padding.left() + 8, w = std::max<qreal>(0, inner - 16);
    if (board.view == QLatin1String("board")) {
      if (_narrow) {
        // Stages may have gone since the last pass: index 4 with three stages left becomes 2.
        // Without stages the clamp would have an upper bound of -1, below its lower one, so that
        // case is kept apart.
        _mobileStage = board.stages.empty() ? 0 : std::clamp(_mobileStage, 0, int(board.stages.size()) - 1);
        bottom = layoutStageChips(x, bottom + 8, w);
        if (!board.stages.empty())
          bottom = layoutColumn(board.stages[size_t(_mobileStage)], _mobileStage, x, bottom + 8, w, false);
      } else {
        bottom = layoutColumns(x, bottom, w);
      }
    } else {
      bottom = layoutList(x, bottom, w);
    }
    bottom += 8;
  }
  _frame = QRectF(padding.left(), top, inner, bottom - top);
  return _frame.bottom() + 6 + padding.bottom();
}

namespace detail_board_block {
// `rect` cut sideways to the band of `clip`, keeping its height (a row cut away entirely keeps
// its place with no width, so drops between rows still count it).
QRectF cutSideways(const QRectF &rect, const QRectF &clip) {
  // With a band from 0 to 500, a row from 450 to 730 is cut to 450 to 500, and one from 600 to 880
  // ends up at 500 with no width.
  const qreal left = std::clamp(rect.left(), clip.left(), clip.right());
  const qreal right = std::clamp(rect.right(), clip.left(), clip.right());
  return QRectF(left, rect.top(), right - left, rect.height());
}
// Keeps of the spots from `from` on only the part inside the band of `clip`: a control scrolled
// out of sight cannot be reached, one half in sight only where it shows.
void keepInBand(std::vector<BoardBlockWidget::Spot> &spots, size_t from, const QRectF &clip) {
  // Spots before `from`, such as the toolbar's, are copied uncut, and the order stays as it was
  // because `spot` answers with the first match.
  std::vector<BoardBlockWidget::Spot> kept(spots.begin(), spots.begin() + std::ptrdiff_t(from));
  for (size_t i = from; i < spots.size(); ++i) {
    BoardBlockWidget::Spot s = spots[i];
    s.rect = cutSideways(s.rect, clip);
    if (s.rect.width() > 0) kept.push_back(s);
  }
  spots = std::move(kept);
}
}  // namespace detail_board_block

// Serves the columns and the narrow window's chips alike. Both set `_columnsWidth` and
// `_columnsClip` before asking, since the answer is the difference of the two, or 0 when
// everything fits.
qreal BoardBlockWidget::maxColumnsScroll() const { return std::max<qreal>(0, _columnsWidth - _columnsClip.width()); }

qreal BoardBlockWidget::layoutColumns(qreal x, qreal y, qreal width) {
  using namespace detail_board_block;
  const int count = int(_board->stages.size());
  _columnsWidth = count * (columnWidth + 8);
  // The height is not known yet. The scroll limits need just the width; the bottom is set once the
  // columns are laid out.
  _columnsClip = QRectF(x, y, width, 0);
  if (_revealStage) {
    for (int i = 0; i < count; ++i) {
      if (_board->stages[size_t(i)].id != *_revealStage) continue;
      // The column's left edge wins when the column is wider than the band.
      const qreal left = i * (columnWidth + 8);
      // Scrolls no further than needed. Were a column 280 wide in a band of 500, the third would
      // start at 576, and from offset 0 the row would move to 576 + 280 - 500 = 356. A column that
      // begins left of the band pulls the offset back to its own start.
      _columnsScroll = std::min(std::max(_columnsScroll, left + columnWidth - width), left);
    }
    // Used up once, so that later layouts leave the user's own scrolling alone.
    _revealStage.reset();
  }
  // The old offset may be too large after a stage was removed or the block grew wider.
  _columnsScroll = std::clamp<qreal>(_columnsScroll, 0, maxColumnsScroll());
  // The columns are laid out on their own so that what they draw and answer can be cut to the
  // visible band afterwards.
  std::vector<Draw> outside = std::exchange(_draws, {});
  // Marks where the columns' own entries begin, so the cutting below leaves the toolbar's spots as
  // they are.
  const size_t spotsFrom = _spots.size(), rowsFrom = _rows.size();
  qreal cx = x - _columnsScroll, deepest = y;
  for (int i = 0; i < count; ++i) {
    deepest = std::max(deepest, layoutColumn(_board->stages[size_t(i)], i, cx, y + 8, columnWidth, false));
    cx += columnWidth + 8;
  }
  _columnsClip.setBottom(deepest);
  // Drawing commands keep their full rectangles and are clipped when painted. Spots, rows and
  // field rectangles are cut right here, as a painter's clip does not stop the pointer or a
  // widget.
  for (Draw &d : _draws) d.clipped = true;
  _draws.insert(_draws.begin(), outside.begin(), outside.end());
  keepInBand(_spots, spotsFrom, _columnsClip);
  for (size_t i = rowsFrom; i < _rows.size(); ++i) _rows[i].second = cutSideways(_rows[i].second, _columnsClip);
  for (auto &row : _dragRows) row.second = cutSideways(row.second, _columnsClip);
  // A field's rectangle is narrowed to the part in sight, and dropped when its row is scrolled out
  // entirely.
  for (std::optional<QRectF> *field : {&_editRect, &_addRect}) {
    if (!*field) continue;
    const QRectF cut = cutSideways(**field, _columnsClip);
    if (cut.width() > 0) *field = cut;
    else field->reset();
  }
  // Also guards the division by the scroll range below.
  if (maxColumnsScroll() <= 0) return deepest;
  // The bar under the columns: the thumb shows which part of the row is in sight.
  _scrollTrack = QRectF(x, deepest + 4, width, 6);
  // The thumb is to the track what the band is to the whole row. A width of 500 over columns of
  // 1000 gives a thumb of 250; at offset 250 out of 500 it starts 125 into the track. The minimum
  // of 24 keeps it wide enough to grab.
  const qreal thumbWidth = std::max<qreal>(24, width * width / _columnsWidth);
  _scrollThumb = QRectF(x + (width - thumbWidth) * _columnsScroll / maxColumnsScroll(), _scrollTrack.top(), thumbWidth,
                        _scrollTrack.height());
  QColor track = _colors.outlineVariant;
  track.setAlphaF(0.4);
  // Added after the marking above, so the bar, which lies below the band, is painted without the
  // columns' clip.
  _draws.push_back({Draw::frame, _scrollTrack, {}, Qt::transparent, 0, QFont::Normal, false, track, 3});
  _draws.push_back({Draw::frame, _scrollThumb, {}, Qt::transparent, 0, QFont::Normal, false, _colors.outline, 3});
  return _scrollTrack.bottom();
}

qreal BoardBlockWidget::layoutStageChips(qreal x, qreal y, qreal width) {
  using namespace detail_board_block;
  const BoardData &board = *_board;
  // The app's choice chips: outlined at rest; the chosen one filled in the secondary container
  // with a tick before its label.
  const QWidget *host = context() ? context()->widget.data() : nullptr;
  const ColorScheme &scheme = schemeOfPalette(host ? host->palette() : QPalette());
  const QColor chosenFill = QColor::fromRgba(scheme.secondaryContainer);
  const QColor chosenInk = QColor::fromRgba(scheme.onSecondaryContainer);
  std::vector<std::pair<QString, qreal>> chips;
  _columnsWidth = 0;
  for (int i = 0; i < int(board.stages.size()); ++i) {
    const BoardStage &stage = board.stages[size_t(i)];
    const QString label = stage.name + QStringLiteral(" (") + QString::number(board.itemsIn(stage.id).size()) + QLatin1Char(')');
    // Room for the tick, on the chosen chip alone; choosing another stage therefore changes the
    // widths of both chips.
    const qreal tick = i == _mobileStage ? 22 : 0;
    // The 24 is 12 on each side of the label. A chosen label 40.3 wide takes 40.3 + 24 + 22 =
    // 86.3, rounded up to 87 so that its text is not shortened.
    chips.emplace_back(label, std::ceil(QFontMetricsF(boardFont(13)).horizontalAdvance(label) + 24 + tick));
    _columnsWidth += chips.back().second + (i ? 6 : 0);
  }
  // The row scrolls sideways within the board, as the row of columns does in a wide window.
  _columnsClip = QRectF(x, y, width, 28);
  // The offset is the same field that the columns use, so one left over from the wide layout is
  // brought within the chips' range here.
  _columnsScroll = std::clamp<qreal>(_columnsScroll, 0, maxColumnsScroll());
  std::vector<Draw> outside = std::exchange(_draws, {});
  const size_t spotsFrom = _spots.size();
  qreal cx = x - _columnsScroll;
  for (int i = 0; i < int(chips.size()); ++i) {
    const bool chosen = i == _mobileStage;
    const QRectF chip(cx, y, chips[size_t(i)].second, 28);
    _draws.push_back({Draw::frame, chip, {}, chosen ? chosenFill : _colors.outlineVariant, 0, QFont::Normal, false,
                      chosen ? chosenFill : QColor(Qt::transparent), 8});
    if (chosen)
      _draws.push_back({Draw::iconGlyph, QRectF(chip.left() + 8, chip.top(), 18, chip.height()), QStringLiteral("check"), chosenInk, 18});
    _draws.push_back({Draw::textRun, chip.adjusted(12 + (chosen ? 22 : 0), 0, 0, 0), chips[size_t(i)].first,
                      chosen ? chosenInk : _colors.onSurfaceVariant, 13});
    // Carries the stage's index besides its id, since `_mobileStage` is an index.
    _spots.push_back(Spot{Part::stageChip, chip, board.stages[size_t(i)].id, {}, {}, i});
    cx += chip.width() + 6;
  }
  // The same cut as for the columns: commands are marked for the clip, spots lose what lies
  // outside the band.
  for (Draw &d : _draws) d.clipped = true;
  _draws.insert(_draws.begin(), outside.begin(), outside.end());
  keepInBand(_spots, spotsFrom, _columnsClip);
  return y + 28;
}

// Remembers which stage the next layout of the columns has to bring into view. The key is that of
// an edit or add field and may name a stage or an item, so both lists are searched; an id found in
// neither leaves the request as it was.
void BoardBlockWidget::revealStageOf(const QString &key) {
  if (!_board) return;
  // Drops the two-character prefix and anything after the next colon: "s:a1:b2" becomes "a1", the
  // item that holds the subtask.
  const QString id = key.mid(2).section(QLatin1Char(':'), 0, 0);
  for (const BoardStage &stage : _board->stages)
    if (stage.id == id) _revealStage = id;
  for (const BoardItem &item : _board->items)
    if (item.id == id) _revealStage = item.stageId;
}

void BoardBlockWidget::setColumnsScroll(qreal scroll) {
  scroll = std::clamp<qreal>(scroll, 0, maxColumnsScroll());
  // At either end the clamped value equals the current one, which spares a layout that would
  // change nothing.
  if (scroll == _columnsScroll) return;
  _columnsScroll = scroll;
  markNeedsLayout();
}

bool BoardBlockWidget::wheelSideways(const QPointF &local, qreal dx) {
  if (maxColumnsScroll() <= 0) return false;
  // The bar is just 6 high; 4 more above and below make a band of 14 that answers the wheel.
  if (!_columnsClip.contains(local) && !_scrollTrack.adjusted(0, -4, 0, 4).contains(local)) return false;
  setColumnsScroll(_columnsScroll + dx);
  // Taken even when the offset was already at its end, so false means that the row fits or the
  // pointer is elsewhere.
  return true;
}

qreal BoardBlockWidget::layoutList(qreal x, qreal y, qreal width) {
  // `y` is handed from stage to stage: one starts 8 below the bottom that the previous one
  // returned.
  for (int i = 0; i < int(_board->stages.size()); ++i) y = layoutColumn(_board->stages[size_t(i)], i, x, y + 8, width, true);
  return y;
}

// Lays out one stage for both views and returns its bottom: a header, then the items or a line
// saying there are none, then the open add field or the button that opens it. `listMode` adds the
// folding chevron and the add button in the header, and leaves out the cards.
qreal BoardBlockWidget::layoutColumn(const BoardStage &stage, int index, qreal x, qreal y, qreal width, bool listMode) {
  using namespace detail_board_block;
  const BoardData &board = *_board;
  const std::vector<BoardItem> items = board.itemsIn(stage.id);
  qreal left = x;
  if (listMode) {
    const QRectF chevron(x, y, 24, headerRow);
    _draws.push_back({Draw::iconGlyph, chevron, stage.collapsed ? QStringLiteral("chevron_right") : QStringLiteral("expand_more"),
                      _colors.onSurfaceVariant, 18});
    _spots.push_back(Spot{Part::stageToggle, chevron, stage.id});
    left = chevron.right() + 2;
  }
  const QRectF menu(x + width - 24, y, 24, headerRow);
  _spots.push_back(Spot{Part::stageMenu, menu, stage.id, {}, {}, index});
  _draws.push_back({Draw::iconGlyph, menu, QStringLiteral("more_horiz"), _colors.onSurfaceVariant, 16});
  qreal titleRight = menu.left();
  if (listMode) {
    const QRectF add(menu.left() - 26, y, 26, headerRow);
    _spots.push_back(Spot{Part::stageAdd, add, stage.id});
    _draws.push_back({Draw::iconGlyph, add, QStringLiteral("add"), _colors.onSurfaceVariant, 18});
    titleRight = add.left();
  }
  const QRectF title(left, y, std::max<qreal>(0, titleRight - left), headerRow);
  _draws.push_back({Draw::textRun, title, stage.name + QStringLiteral("  (") + QString::number(items.size()) + QLatin1Char(')'),
                    _colors.primary, 14, QFont::Bold});
  // In the list the title folds the stage as well as the chevron does.
  if (listMode) _spots.push_back(Spot{Part::stageToggle, title, stage.id});
  y += headerRow + (listMode ? 0 : 4);
  // Folding belongs to the list: a column shows its items even when the stage is stored as
  // collapsed.
  if (listMode && stage.collapsed) return y;
  // An add field is known by its container: "i:" with the stage's id for a new item, "s:" with the
  // item's id for a new subtask.
  const bool adding = _addKey == QStringLiteral("i:") + stage.id;
  // In the list an open add field takes the place of the empty-stage line; a column keeps it.
  if (items.empty() && !(listMode && adding)) {
    _draws.push_back({Draw::textRun, QRectF(x + 8, y + 2, width - 8, 20), listMode ? QStringLiteral("Nog geen items") : QStringLiteral("Geen items"),
                      _colors.onSurfaceVariant, listMode ? 11 : 12});
    y += 24;
  }
  for (int position = 0; position < int(items.size()); ++position) {
    const BoardItem &item = items[size_t(position)];
    if (!listMode) {
      const qreal top = y + 2;
      // The card's height is known only once its item, with any unfolded subtasks, is laid out.
      // From `y` 100 the card starts at 102 and the item at 106; a folded item ends at 136, the
      // card at 140, and the next card starts at 144.
      const qreal bottom = layoutItem(item, index, position, x + 4, top + 4, width - 8);
      // Put at the front of the list because commands are painted in order: appended, the card
      // would cover the item it belongs to.
      _draws.insert(_draws.begin(), Draw{Draw::frame, QRectF(x, top, width, bottom - top + 4), {}, _colors.outlineVariant,
                                        0, QFont::Normal, false, _colors.surfaceContainerHigh, 8});
      y = bottom + 6;
    } else {
      y = layoutItem(item, index, position, x, y, width);
    }
  }
  if (adding) {
    const QRectF row(x + (listMode ? 4 : 0), y + 2, std::max<qreal>(0, width - (listMode ? 8 : 4)), addRow + 4);
    _draws.push_back({Draw::iconGlyph, QRectF(row.left(), row.top(), 16, row.height()), QStringLiteral("add"), _colors.primary, 16});
    // Leaves 22 for the plus sign. The return below skips the button, so a stage has the field or
    // the button, not both.
    _addRect = row.adjusted(22, 0, 0, 0);
    _addHint = listMode ? QStringLiteral("nieuw item…") : QStringLiteral("Nieuw item…");
    return row.bottom() + 2;
  }
  const QRectF add(x + (listMode ? 4 : 0), y + 2, std::min<qreal>(width, 160), addRow);
  _spots.push_back(Spot{Part::addItem, add, stage.id});
  _draws.push_back({Draw::iconGlyph, QRectF(add.left() + 4, add.top(), 16, addRow), QStringLiteral("add"), _colors.onSurfaceVariant, 16});
  _draws.push_back({Draw::textRun, QRectF(add.left() + 24, add.top(), add.width() - 24, addRow), QStringLiteral("item toevoegen"), _colors.onSurfaceVariant, 14});
  return add.bottom() + 2;
}

qreal BoardBlockWidget::layoutItem(const BoardItem &item, int stageIndex, int indexInStage, qreal x, qreal y, qreal width) {
  using namespace detail_board_block;
  const BoardData &board = *_board;
  const QString rowKey = QStringLiteral("i:") + item.id;
  const bool edited = _editKey == rowKey;
  // A narrow window shows the controls without hovering, and an edited row keeps them when the
  // pointer leaves it.
  const bool controls = _narrow || _hoverRow == rowKey || edited;
  const QRectF row(x, y, width, itemRow);
  _rows.emplace_back(rowKey, row);
  // The two lists use different keys. `_rows` names the row itself, for hovering; `_dragRows`
  // names the group it can be dropped in, here its stage.
  _dragRows.emplace_back(QStringLiteral("i:") + board.stages[size_t(stageIndex)].id, row);
  qreal right = row.right();
  const bool last = stageIndex == int(board.stages.size()) - 1;
  const auto button = [&](Part part, const QString &icon, bool shown) {
    // A button takes its slot even when it is not shown, so the row does not shift as the pointer
    // comes and goes. In a row ending at 400, next starts at 372, previous at 344, delete at 316
    // and the checklist at 288.
    const QRectF r(right - slot, y + 1, slot, slot);
    right = r.left();
    if (!shown) return;
    _spots.push_back(Spot{part, r, board.stages[size_t(stageIndex)].id, item.id});
    _draws.push_back({Draw::iconGlyph, r, icon, _colors.onSurfaceVariant, 16});
  };
  button(Part::itemNext, QStringLiteral("chevron_right"), !last);
  button(Part::itemPrev, QStringLiteral("chevron_left"), stageIndex > 0);
  button(Part::itemDelete, QStringLiteral("delete_outline"), controls);
  // Without subtasks a button offers to add the first; with them a chip shows how many are done.
  if (item.subItems.empty()) {
    button(Part::itemAddSub, QStringLiteral("checklist"), controls);
  } else {
    const int done = item.doneSubItems();
    const int total = int(item.subItems.size());
    const QString count = QString::number(done) + QLatin1Char('/') + QString::number(total);
    // 6 in on both sides of its icon (13) and count (11), 2 above and below.
    const QFontMetricsF small(boardFont(11));
    const qreal cw = std::ceil(6 + 13 + small.horizontalAdvance(count) + 6);
    const qreal ch = std::ceil(2 + std::max<qreal>(13, small.height()) + 2);
    const QRectF chip(right - cw - 2, y + (itemRow - ch) / 2, cw, ch);
    right = chip.left() - 2;
    // The list is not empty in this branch, so equal counts mean finished work and not 0 of 0.
    QColor color = done == total ? _colors.primary : _colors.onSurfaceVariant;
    QColor fill = color;
    fill.setAlphaF(0.12);
    _draws.push_back({Draw::frame, chip, {}, Qt::transparent, 0, QFont::Normal, false, fill, 10});
    // Unfolded wins over finished: the arrow shows that a click folds the list.
    const QString icon = _expanded.contains(item.id) ? QStringLiteral("expand_less")
                         : done == total             ? QStringLiteral("check_circle")
                                                     : QStringLiteral("checklist");
    _draws.push_back({Draw::iconGlyph, QRectF(chip.left() + 6, chip.top(), 13, ch), icon, color, 13});
    _draws.push_back({Draw::textRun, QRectF(chip.left() + 19, chip.top(), cw - 19, ch), count, color, 11});
    _spots.push_back(Spot{Part::itemSubChip, chip, {}, item.id});
  }
  // An id that matches none of the board's labels draws nothing and takes no room from the text.
  if (item.labelId) {
    for (const BoardLabel &label : board.labels) {
      if (label.id != *item.labelId) continue;
      // The name in 11 px, 6 in at the sides and 2 above and below.
      const QFontMetricsF small(boardFont(11));
      const qreal lw = std::ceil(small.horizontalAdvance(label.name) + 12);
      const qreal lh = std::ceil(small.height() + 4);
      const QRectF chip(right - lw - 4, y + (itemRow - lh) / 2, lw, lh);
      right = chip.left() - 2;
      QColor color = QColor::fromRgba(QRgb(quint32(label.color)));
      QColor fill = color;
      fill.setAlphaF(0.2);
      _draws.push_back({Draw::frame, chip, {}, Qt::transparent, 0, QFont::Normal, false, fill, 6});
      _draws.push_back({Draw::textRun, chip.adjusted(6, 0, 0, 0), label.name, color, 11});
      break;
    }
  }
  if (controls) {
    _draws.push_back({Draw::iconGlyph, QRectF(x, y, 20, itemRow), QStringLiteral("drag_indicator"), _colors.onSurfaceVariant, 16});
    _spots.push_back(Spot{Part::itemDrag, QRectF(x, y, 20, itemRow), board.stages[size_t(stageIndex)].id, item.id, {}, indexInStage});
  }
  // What remains between the drag handle and the leftmost control, with 2 to spare; in a very
  // narrow row it shrinks to nothing instead of turning negative.
  const QRectF text(x + 22, y, std::max<qreal>(0, right - x - 24), itemRow);
  // The field takes the place of the text: the row then has neither the drawn text nor the spot
  // that answers a click on it.
  if (edited) {
    _editRect = text.adjusted(0, 2, 0, -2);
  } else {
    _draws.push_back({Draw::textRun, text, item.text, _colors.onSurface, 14});
    _spots.push_back(Spot{Part::itemText, text, {}, item.id});
  }
  y += itemRow;
  if (!_expanded.contains(item.id)) return y;
  const qreal sx = x + 24, sw = width - 24;
  for (int i = 0; i < int(item.subItems.size()); ++i) {
    const BoardSubItem &sub = item.subItems[size_t(i)];
    // Holds both ids, the item's first, which is the part that `revealStageOf` reads back.
    const QString subKey = QStringLiteral("s:") + item.id + QLatin1Char(':') + sub.id;
    const bool subEdited = _editKey == subKey;
    const bool subControls = _narrow || _hoverRow == subKey || subEdited;
    _rows.emplace_back(subKey, QRectF(sx, y + 1, sw, subRow));
    // Grouped by item, so the drop line of a dragged subtask appears among the subtasks of that
    // same item.
    _dragRows.emplace_back(QStringLiteral("s:") + item.id, QRectF(sx, y + 1, sw, subRow));
    const QRectF check(sx + 20, y + 1, 28, subRow);
    _draws.push_back({Draw::checkBox, check, {}, sub.done ? _colors.primary : _colors.onSurfaceVariant, 16, QFont::Normal,
                      sub.done, _colors.onPrimary});
    _spots.push_back(Spot{Part::subCheck, check, {}, item.id, sub.id});
    // Three slots from the right edge, which puts it straight under the delete button of the
    // item's own row.
    const QRectF del(sx + sw - 3 * slot, y + 1, slot, subRow);
    if (subControls) {
      _spots.push_back(Spot{Part::subDelete, del, {}, item.id, sub.id});
      _draws.push_back({Draw::iconGlyph, del, QStringLiteral("delete_outline"), _colors.onSurfaceVariant, 16});
      _draws.push_back({Draw::iconGlyph, QRectF(sx, y + 1, 20, subRow), QStringLiteral("drag_indicator"), _colors.onSurfaceVariant, 14});
      _spots.push_back(Spot{Part::subDrag, QRectF(sx, y + 1, 20, subRow), {}, item.id, sub.id, i});
    }
    // Ends before the delete button whether or not that is shown, so the text is not shortened
    // anew on hovering.
    const QRectF subText(check.right() + 2, y + 1, std::max<qreal>(0, del.left() - check.right() - 4), subRow);
    if (subEdited) {
      _editRect = subText.adjusted(0, 1, 0, -1);
    } else {
      _draws.push_back({Draw::textRun, subText, sub.text, sub.done ? _colors.onSurfaceVariant : _colors.onSurface, 14,
                        QFont::Normal, sub.done});
      _spots.push_back(Spot{Part::subText, subText, {}, item.id, sub.id});
    }
    y += subRow + 2;
  }
  // Reached only for an unfolded item: for a folded one the method has returned by now, and
  // `_addRect` stays unset.
  if (_addKey == QStringLiteral("s:") + item.id) {
    const QRectF row(sx, y + 2, std::max<qreal>(0, sw - 4), addRow + 4);
    _draws.push_back({Draw::iconGlyph, QRectF(row.left(), row.top(), 16, row.height()), QStringLiteral("add"), _colors.primary, 16});
    _addRect = row.adjusted(22, 0, 0, 0);
    _addHint = QStringLiteral("subtaak…");
    return row.bottom() + 6;
  }
  const QRectF add(sx, y + 2, std::min<qreal>(sw, 180), addRow);
  _spots.push_back(Spot{Part::addSub, add, {}, item.id});
  _draws.push_back({Draw::iconGlyph, QRectF(add.left() + 4, add.top(), 16, addRow), QStringLiteral("add"), _colors.onSurfaceVariant, 16});
  _draws.push_back({Draw::textRun, QRectF(add.left() + 24, add.top(), add.width() - 24, addRow), QStringLiteral("subtaak toevoegen"), _colors.onSurfaceVariant, 14});
  return add.bottom() + 6;
}

void BoardBlockWidget::paint(QPainter &painter, const QRectF &) {
  using namespace detail_board_block;
  syncFields();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (!_board) {
    // A faint wash of the theme's error colour, light or dark.
    QColor wash = _colors.error;
    wash.setAlphaF(0.12);
    painter.setPen(QPen(_colors.error, 1));
    painter.setBrush(wash);
    painter.drawRoundedRect(_frame, 10, 10);
    paintBlockIcon(painter, QRectF(_frame.left() + 12, _frame.top(), 24, _frame.height()), QStringLiteral("error_outline"),
                   _colors.error, 22);
    painter.setFont(boardFont(13));
    painter.setPen(_colors.onSurface);
    painter.drawText(_frame.adjusted(48, 8, -12, -8), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                     QStringLiteral("Dit bord kan niet worden gelezen.\n") + _error);
    painter.restore();
    return;
  }
  // A stored colour that cannot be read counts as none, and what lies under the board shows
  // through.
  const std::optional<QColor> fill = boardFillColor(_board->bgColor);
  painter.setPen(QPen(_colors.outlineVariant, 1));
  painter.setBrush(fill ? *fill : QColor(Qt::transparent));
  painter.drawRoundedRect(_frame.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  painter.setPen(Qt::NoPen);
  painter.setBrush(_colors.surfaceContainerHigh);
  // One pixel inside the frame, with a radius smaller by the same amount, so the outline stays
  // visible around the toolbar.
  painter.drawRoundedRect(_toolbar.adjusted(1, 1, -1, 0), 9, 9);
  const auto paintDraw = [&painter](const Draw &d) {
    switch (d.kind) {
      case Draw::iconGlyph: paintBlockIcon(painter, d.rect, d.text, d.color, d.size); break;
      case Draw::frame:
        // A fully transparent colour means no outline; the layout passes it for fills such as
        // chips and the scroll thumb.
        painter.setPen(d.color.alpha() ? QPen(d.color, 1) : QPen(Qt::NoPen));
        painter.setBrush(d.fill);
        // An outline on whole pixels: a line between two is drawn as two faint ones.
        painter.drawRoundedRect(d.color.alpha() ? d.rect.adjusted(0.5, 0.5, -0.5, -0.5) : d.rect, d.radius, d.radius);
        break;
      case Draw::checkBox: {
        // A square of 16 in the middle of its wider click area. For this kind `strike` means
        // ticked and `fill` is the colour of the tick.
        const QRectF box(d.rect.center() - QPointF(8, 8), QSizeF(16, 16));
        painter.setPen(QPen(d.color, 1.6));
        painter.setBrush(d.strike ? d.color : QColor(Qt::transparent));
        painter.drawRoundedRect(box, 3, 3);
        if (d.strike) {
          // The tick in the theme's on-primary colour: white on the light theme's primary, the
          // dark theme's deep tone on its light primary.
          painter.setPen(QPen(d.fill, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
          painter.drawPolyline(QPolygonF{box.topLeft() + QPointF(3.5, 8), box.topLeft() + QPointF(6.5, 11.5),
                                         box.topLeft() + QPointF(12.5, 4.5)});
        }
        break;
      }
      case Draw::textRun: {
        QFont font = boardFont(d.size, d.weight);
        font.setStrikeOut(d.strike);
        painter.setFont(font);
        painter.setPen(d.color);
        painter.drawText(d.rect, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(d.text, Qt::ElideRight, d.rect.width()));
        break;
      }
    }
  };
  // Two passes, so the clip is set once: first what lies outside the sideways band, then what
  // belongs in it. Order is kept within a pass but not between them.
  for (const Draw &d : _draws)
    if (!d.clipped) paintDraw(d);
  painter.save();
  // Intersecting keeps a clip the painter already had; replacing it could draw outside the area
  // being repainted.
  painter.setClipRect(_columnsClip, Qt::IntersectClip);
  for (const Draw &d : _draws)
    if (d.clipped) paintDraw(d);
  painter.restore();
  if (_dragging) {
    // Built like the keys of `_dragRows`: the stage for an item, the item for a subtask.
    const QString group = _dragging->part == Part::itemDrag ? QStringLiteral("i:") + _dragging->stageId
                                                             : QStringLiteral("s:") + _dragging->itemId;
    const int at = dropIndex(group, _dragY);
    std::optional<QRectF> line;
    int seen = 0;
    for (const auto &[key, rect] : _dragRows) {
      if (key != group) continue;
      // The line goes above the row at the drop place, or under the last one. With three rows,
      // place 1 is first set under row 0 and then replaced by the top of row 1; place 3 matches
      // only the second test, at row 2.
      if (seen == at) line = QRectF(rect.left(), rect.top() - 1, rect.width(), 2);
      if (seen == at - 1) line = QRectF(rect.left(), rect.bottom() - 1, rect.width(), 2);
      ++seen;
    }
    // A group without rows leaves the line unset, and nothing is drawn.
    if (line) painter.fillRect(*line, _colors.primary);
  }
  painter.restore();
}
