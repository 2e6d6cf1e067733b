/*
 * Shows a spreadsheet stored in a node's attributes as a painted grid, with real widgets laid over
 * it for the toolbar, the cell editor and the keyboard focus. Data runs in a circle: _read()
 * parses the node and recalculates the values, a command changes a copy of the sheet, _apply()
 * writes that copy to the node in a transaction, and nodeChanged() reads it back. The selection,
 * the cell being edited and the scroll offset live only in the view. Layout and paint work in
 * block coordinates, and _syncWidgets() carries these over to the widgets after layout, scrolling
 * and selection changes. While the grid or the field has the focus, the note's own keyboard
 * handling is switched off, and it is switched on again when the focus leaves or the view is
 * destroyed.
 */
#include "app/blocks/spreadsheet_block.h"

#include "app/blocks/block_actions.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "app/blocks/block_palette.h"
#include "app/blocks/cell_color_picker.h"
#include "app/blocks/spreadsheet_toolbar.h"
#include "app/spreadsheet/values.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/rich_text/tessel_rich_text.h"
#include "engine/editor/editor_component/service/keyboard/tessel_keyboard_service.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/log.h"
#include "engine/render/selection/selection_area_painter.h"

namespace detail_spreadsheet_block {

constexpr double lineWidth = 1;
// A stride is one cell plus the grid line after it. Painting, cellRect() and cellAt() all count in
// strides, so a change here keeps drawing and hit-testing in step.
constexpr double colStride = SpreadsheetBlockView::colWidth + lineWidth;
constexpr double rowStride = SpreadsheetBlockView::rowHeight + lineWidth;
// Before the first cell come the outer line, the row-number column and the line that closes it;
// firstRowY is built the same way from the header row.
constexpr double firstColX = lineWidth + SpreadsheetBlockView::headerWidth + lineWidth;
constexpr double firstRowY = lineWidth + SpreadsheetBlockView::rowHeight + lineWidth;

// The view's reading of a colour string: "0x"/"#" optional, six digits are opaque, otherwise the
// number's bytes from the high end are alpha, red, green, blue; none for anything unreadable.
std::optional<QColor> viewColor(const std::optional<QString> &text) {
  if (!text || text->isEmpty()) return std::nullopt;
  QString s = *text;
  if (s.startsWith(QLatin1String("0x")) || s.startsWith(QLatin1String("0X"))) s = s.mid(2);
  if (s.startsWith(QLatin1Char('#'))) s = s.mid(1);
  // "#FF0000" becomes "FFFF0000", an opaque red, while "80FF0000" keeps its own alpha of 0x80.
  if (s.size() == 6) s.prepend(QLatin1String("FF"));
  // Sixteen hex digits are the most that fit in the 64-bit number read below; of those, the low 32
  // bits make the colour.
  if (s.size() > 16 || !isHexDigits(s)) return std::nullopt;
  bool ok = false;
  const qulonglong value = s.toULongLong(&ok, 16);
  if (!ok) return std::nullopt;
  return QColor::fromRgba(QRgb(value & 0xFFFFFFFFu));
}

QFont cellFont(const std::optional<CellFormat> &f) {
  QFont font;
  if (f && f->font && !f->font->isEmpty()) font.setFamily(*f->font);
  // A size that is absent, zero, negative, infinite or not a number falls back to 13, and a larger
  // one is capped at sheetMaxFontSize.
  const double size = f && f->size && *f->size > 0 && std::isfinite(*f->size) ? std::min(*f->size, sheetMaxFontSize) : 13.0;
  // Qt refuses a pixel size of 0 or less, and a size of 0.3 would round to 0.
  font.setPixelSize(std::max(1, int(std::lround(size))));
  if (f) {
    if (f->bold) font.setWeight(QFont::Bold);
    font.setItalic(f->italic);
    font.setUnderline(f->underline);
    font.setStrikeOut(f->strike);
  }
  return font;
}

// The format's alignment, or the automatic one: numbers right, the rest left.
Qt::Alignment cellAlignment(const std::optional<CellFormat> &f, const SheetValue &value) {
  const QString align = f && f->align ? *f->align : QString();
  if (align == u"center") return Qt::AlignHCenter;
  if (align == u"right") return Qt::AlignRight;
  if (align == u"left") return Qt::AlignLeft;
  return isSheetNumber(value) ? Qt::AlignRight : Qt::AlignLeft;
}

// Tells whether a text may run to the right into its neighbours. An alignment that is not
// recognised counts as automatic, as it does in cellAlignment().
bool automaticOrLeft(const std::optional<CellFormat> &f) {
  const QString align = f && f->align ? *f->align : QString();
  return align != u"center" && align != u"right";
}


// The inline editor: a plain field over the cell; Escape leaves it as a tap outside does, keeping
// what was typed.
class CellEditor : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  // Runs both when the focus comes and when it goes; the receiver asks hasFocus() to tell which.
  std::function<void()> onFocusChanged;
  std::function<void()> onEscape;

 protected:
  void keyPressEvent(QKeyEvent *event) override {
    // Handled before QLineEdit sees it, and accepted so that the key does not travel on to the
    // parent widget.
    if (event->key() == Qt::Key_Escape && onEscape) {
      onEscape();
      event->accept();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }
  void focusInEvent(QFocusEvent *event) override {
    // The base class goes first, so the field has finished its own focus handling before the view
    // reacts, possibly by storing and hiding it.
    QLineEdit::focusInEvent(event);
    if (onFocusChanged) onFocusChanged();
  }
  void focusOutEvent(QFocusEvent *event) override {
    QLineEdit::focusOutEvent(event);
    if (onFocusChanged) onFocusChanged();
  }
};

}  // namespace detail_spreadsheet_block


SpreadsheetBlockComponentBuilder::SpreadsheetBlockComponentBuilder(BlockComponentConfiguration configuration)
    : BlockComponentBuilder(std::move(configuration)) {
  // The cells are read from the node's attributes, so a node with children does not count as a
  // sheet.
  validate = [](const Node &node) { return !node.hasChildren(); };
}

BlockViewPtr SpreadsheetBlockComponentBuilder::build(const BlockComponentContext &context) {
  return std::make_shared<SpreadsheetBlockView>(context.node, context.viewContext, configuration);
}

// An invisible widget that holds the keyboard focus while a cell is selected but not being edited.
// The view moves it along with the focus cell.
SheetGridFocus::SheetGridFocus(QWidget *parent) : QWidget(parent) {
  // Out of the Tab chain: Tab belongs to the note (table cells, indentation), not to the grid.
  setFocusPolicy(Qt::ClickFocus);
  // Clicks go through to the viewport below, where the view receives them as taps and drags.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  resize(1, 1);
}

void SheetGridFocus::keyPressEvent(QKeyEvent *event) {
  // Stays false unless the handler runs to its end and returns true; the key is then ignored and
  // Qt offers it to the parent widget.
  bool used = false;
  runBlockAction("a grid key", [&] { used = onKey && onKey(event); });
  if (used) event->accept();
  else event->ignore();
}

void SheetGridFocus::focusInEvent(QFocusEvent *) {
  if (onFocusChanged) onFocusChanged();
}

void SheetGridFocus::focusOutEvent(QFocusEvent *) {
  if (onFocusChanged) onFocusChanged();
}

// Reads the sheet first, then builds the overlay widgets as children of the editor's viewport.
// Without a viewport the three widget pointers stay null, which is why the other methods test them
// before use.
SpreadsheetBlockView::SpreadsheetBlockView(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration)
    : BlockView(std::move(node), context), _configuration(std::move(configuration)) {
  _read();
  QWidget *viewport = context ? context->widget.data() : nullptr;
  if (!viewport) return;
  // The closures below are kept by widgets and by the editor state and can be called after the
  // view is gone. Each locks this weak pointer before it touches `this`.
  std::weak_ptr<bool> alive = _alive;
  SpreadsheetToolbar::Actions actions;
  actions.addRow = [this, alive] { if (alive.lock()) _changeSize(sheetAddRow); };
  actions.removeRow = [this, alive] { if (alive.lock()) _changeSize(sheetRemoveRow); };
  actions.addCol = [this, alive] { if (alive.lock()) _changeSize(sheetAddCol); };
  actions.removeCol = [this, alive] { if (alive.lock()) _changeSize(sheetRemoveCol); };
  actions.textColor = [this, alive] { if (alive.lock()) _pickColor(true); };
  actions.cellColor = [this, alive] { if (alive.lock()) _pickColor(false); };
  actions.clearFormat = [this, alive] {
    if (!alive.lock() || !_selection.anchor) return;
    SheetData sheet = _sheet;
    sheetClearFormat(sheet, _selection.refs());
    _apply(sheet);
  };
  actions.font = [this, alive](const std::optional<QString> &family) {
    if (!alive.lock()) return;
    // A family sets the font; none takes it out of the format, which brings the default back.
    _mutateFormat([family](const CellFormat &f) {
      return family ? f.copyWith({.font = family}) : f.copyWith({.clearFont = true});
    });
  };
  actions.size = [this, alive](double size) {
    if (!alive.lock()) return;
    _mutateFormat([size](const CellFormat &f) {
      // A negative size is the toolbar's way of asking for the default size.
      return size < 0 ? f.copyWith({.clearSize = true}) : f.copyWith({.size = size});
    });
  };
  actions.toggle = [this, alive](const QString &flag) {
    if (!alive.lock()) return;
    // The focus cell decides for the whole selection. If it is bold and the others are not,
    // pressing bold makes all of them not bold, instead of flipping each cell on its own.
    const CellFormat focus = _focusFormat();
    const bool on = flag == u"bold" ? !focus.bold : flag == u"italic" ? !focus.italic
                    : flag == u"underline" ? !focus.underline : !focus.strike;
    _mutateFormat([flag, on](const CellFormat &f) {
      CellFormatChanges changes;
      if (flag == u"bold") changes.bold = on;
      else if (flag == u"italic") changes.italic = on;
      else if (flag == u"underline") changes.underline = on;
      else changes.strike = on;
      return f.copyWith(changes);
    });
  };
  actions.align = [this, alive](const QString &align) {
    if (!alive.lock()) return;
    _mutateFormat([align](const CellFormat &f) { return f.copyWith({.align = align}); });
  };
  _toolbar = new SpreadsheetToolbar(std::move(actions), viewport);
  _toolbar->hide();
  _gridFocus = new SheetGridFocus(viewport);
  // A false answer, also when the view is gone, leaves the key to others.
  _gridFocus->onKey = [this, alive](QKeyEvent *event) { return alive.lock() && gridKey(event); };
  _gridFocus->onFocusChanged = [this, alive] {
    if (alive.lock()) _syncEditorKeyboard();
  };
  _gridFocus->show();
  auto *editor = new detail_spreadsheet_block::CellEditor(viewport);
  editor->setFrame(false);
  editor->setFocusPolicy(Qt::ClickFocus);
  QFont font = editor->font();
  // The same 13 pixels that cellFont() uses by default, so the text of an unformatted cell keeps
  // its size when the field opens over it.
  font.setPixelSize(13);
  editor->setFont(font);
  editor->setTextMargins(int(cellPadding) - 2, 0, int(cellPadding) - 2, 0);
  editor->hide();
  editor->onFocusChanged = [this, alive] {
    if (!alive.lock()) return;
    _syncEditorKeyboard();
    // Focus going elsewhere (a tap outside the field) stores what was typed.
    if (_editor && !_editor->hasFocus() && _editingKey) commit();
  };
  editor->onEscape = [this, alive] {
    if (!alive.lock()) return;
    runBlockAction("storing a cell", [&] {
      commit();
      _requestGridFocus();
    });
  };
  // Return stores like Escape and hands the keyboard to the grid. The selection has not moved, so
  // the arrow keys go on from the cell just edited.
  QObject::connect(editor, &QLineEdit::returnPressed, editor, [this, alive] {
    if (!alive.lock()) return;
    runBlockAction("storing a cell", [&] {
      commit();
      _requestGridFocus();
    });
  });
  _editor = editor;
  _refreshToolbar();
  if (EditorState *state = editorState()) {
    // The widgets do not scroll with the painted block. They are placed again one frame later,
    // when the block may have gone, hence the second check inside.
    _scrollListener = state->addScrollViewScrolledListener([this, alive] {
      if (!alive.lock() || !this->context()) return;
      this->context()->runAfterNextFrame([this, alive] {
        if (alive.lock()) _syncWidgets();
      });
    });
  }
}

SpreadsheetBlockView::~SpreadsheetBlockView() {
  // Comes first so that the focus events caused by hiding the widgets below find no living view
  // and do nothing.
  _alive.reset();
  EditorState *state = editorState();
  if (state && _scrollListener >= 0) state->removeScrollViewScrolledListener(_scrollListener);
  // Whatever the grid had switched off in the editor comes back on.
  if (state && _keyboardRemembered) {
    if (TesselKeyboardService *keyboard = state->service().keyboardService) {
      // Has to be asked before the widgets are hidden, since hiding takes their focus. The note
      // gets the keyboard back only if the focus was here; otherwise it stays with the widget that
      // has it.
      const bool hadFocus = (_gridFocus && _gridFocus->hasFocus()) || (_editor && _editor->hasFocus());
      keyboard->enableShortcuts();
      if (hadFocus) keyboard->enable();
    }
  }
  for (QWidget *widget : {static_cast<QWidget *>(_toolbar.data()), static_cast<QWidget *>(_gridFocus.data()),
                          static_cast<QWidget *>(_editor.data())}) {
    if (!widget) continue;
    widget->hide();
    // Deleted later and not at once, because the view may be going away from within an event of
    // one of these widgets.
    widget->deleteLater();
  }
}

// The one place where _sheet and _values change, so the two stay in agreement. An edit in progress
// is left alone, because _editingKey is not touched.
void SpreadsheetBlockView::_read() {
  _sheet = SheetData::fromJson(node()->attributes());
  _values = recalc(_sheet);
  // Rows or columns may have disappeared with the change; the selection is pulled back into what
  // is shown.
  if (_selection.anchor) _selection = _selection.clampedTo(sheetShownRows(_sheet), sheetShownCols(_sheet));
  // With no rows or no columns there is no cell to clamp to, so the selection is dropped.
  if (_selection.anchor && (sheetShownRows(_sheet) == 0 || sheetShownCols(_sheet) == 0)) _selection = {};
}

void SpreadsheetBlockView::nodeChanged() {
  _read();
  _refreshToolbar();
}

// Writes a changed copy of the sheet to the node as one transaction. It does not set _sheet: the
// view shows the change once nodeChanged() has read it back. Without an editor state the change is
// discarded.
void SpreadsheetBlockView::_apply(const SheetData &sheet) {
  EditorState *state = editorState();
  if (!state) return;
  Transaction transaction = state->transaction();
  transaction.updateNode(node(), sheet.toJson());
  state->apply(std::move(transaction));
}

// --- geometry ---

QRectF SpreadsheetBlockView::cellRect(const CellRef &ref) const {
  // Block coordinates with the horizontal scroll taken off, so a cell that is scrolled away gets a
  // box outside _grid. Callers that draw have to clip.
  return QRectF(_grid.left() - _scrollX + detail_spreadsheet_block::firstColX + ref.col * detail_spreadsheet_block::colStride, _grid.top() + detail_spreadsheet_block::firstRowY + ref.row * detail_spreadsheet_block::rowStride,
                colWidth, rowHeight);
}

// The reverse of cellRect(). The headers give none, while the line to the right of or below a cell
// counts as part of that cell, because the division is by the stride.
std::optional<CellRef> SpreadsheetBlockView::cellAt(const QPointF &local) const {
  if (!_grid.contains(local)) return std::nullopt;
  const double gx = local.x() - _grid.left() + _scrollX - detail_spreadsheet_block::firstColX;
  const double gy = local.y() - _grid.top() - detail_spreadsheet_block::firstRowY;
  // Needed before the conversion to int, which rounds toward zero: a point half a pixel inside the
  // row header would otherwise land in column 0.
  if (gx < 0 || gy < 0) return std::nullopt;
  const int col = int(gx / detail_spreadsheet_block::colStride), row = int(gy / detail_spreadsheet_block::rowStride);
  if (col >= sheetShownCols(_sheet) || row >= sheetShownRows(_sheet)) return std::nullopt;
  return CellRef{row, col};
}

// How far the columns stick out beyond the visible grid, or 0 when they fit. It reads _grid, so
// performLayout() must have set that first.
double SpreadsheetBlockView::_maxScroll() const {
  const double full = detail_spreadsheet_block::firstColX + sheetShownCols(_sheet) * detail_spreadsheet_block::colStride;
  return std::max(0.0, full - _grid.width());
}

QRectF SpreadsheetBlockView::_thumbRect() const {
  // The box is the grid plus the strip below it that performLayout() reserves when the columns do
  // not fit.
  return horizontalScrollThumb(_grid.adjusted(0, 0, 0, scrollBarHeight), _scrollX, _maxScroll(), scrollBarHeight);
}

qreal SpreadsheetBlockView::performLayout(qreal width) {
  const QMarginsF padding = _configuration.padding(*node());
  // Padding wider than the block would make this negative; one pixel is the least the layout works
  // with.
  const double inner = std::max<double>(1, width - padding.left() - padding.right());
  // The toolbar's height depends on the width it gets, so it is asked before the grid is placed
  // below it.
  const double toolbarHeight = _toolbar ? _toolbar->heightForWidth(int(inner)) : 28;
  _toolbarRect = QRectF(padding.left(), padding.top(), inner, toolbarHeight);
  const double gridWidth = detail_spreadsheet_block::firstColX + sheetShownCols(_sheet) * detail_spreadsheet_block::colStride;
  const double gridHeight = detail_spreadsheet_block::firstRowY + sheetShownRows(_sheet) * detail_spreadsheet_block::rowStride;
  _grid = QRectF(padding.left(), padding.top() + toolbarHeight + toolbarGap, std::min(gridWidth, inner), gridHeight);
  // Removing columns or widening the window shrinks the range, and an old offset could then lie
  // past its end. This must follow the assignment of _grid, whose width _maxScroll() uses.
  _scrollX = std::clamp(_scrollX, 0.0, _maxScroll());
  const double bar = _maxScroll() > 0 ? scrollBarHeight : 0;
  _content = QRectF(padding.left(), padding.top(), inner, toolbarHeight + toolbarGap + gridHeight + bar);
  if (context()) {
    std::weak_ptr<bool> alive = _alive;
    context()->runAfterNextFrame([this, alive] {
      if (alive.lock()) _syncWidgets();
    });
  }
  return padding.top() + _content.height() + padding.bottom();
}

// The width a cell's text may take up. Text that is left-aligned, by format or automatically, runs
// on over empty neighbours: with two free cells to its right it gets three column widths less 12.
// Numbers, errors and centred or right-aligned text stay within their own cell.
double SpreadsheetBlockView::textWidth(const CellRef &ref) const {
  const SheetValue value = _values.value(ref.a1());
  const Cell *cell = _sheet.cell(ref.a1());
  const std::optional<CellFormat> fmt = cell ? cell->fmt : std::nullopt;
  const QString text = formatValue(value);
  if (isSheetError(value) || isSheetNumber(value) || !detail_spreadsheet_block::automaticOrLeft(fmt) || text.isEmpty()) return colWidth - 2 * cellPadding;
  // Only as far as anything can be seen: the spill never needs more columns than fit on a screen.
  const int last = std::min(sheetShownCols(_sheet) - 1, ref.col + 64);
  int n = 0;
  for (int c = ref.col + 1; c <= last; ++c) {
    const QString key = CellRef{ref.row, c}.a1();
    const Cell *next = _sheet.cell(key);
    if (!formatValue(_values.value(key)).isEmpty()) break;
    // A neighbour with a background of its own stops the text even when it is empty.
    if (next && next->fmt && detail_spreadsheet_block::viewColor(next->fmt->bg)) break;
    ++n;
  }
  return n >= 1 ? (n + 1) * colWidth - 12 : colWidth - 2 * cellPadding;
}

// --- painting ---

void SpreadsheetBlockView::paint(QPainter &painter, const QRectF &dirty) {
  // Painting is also a moment at which the block may have moved, so the widgets are brought along
  // here.
  _syncWidgets();
  EditorState *state = editorState();
  if (state && state->selection()) {
    const Selection n = state->selection()->normalized();
    const Path path = node()->path();
    // The whole block is highlighted when its path lies within the note's selection, ends
    // included. A collapsed selection is only a caret and highlights nothing.
    if (!(path < n.start().path()) && !(path > n.end().path()) && !n.isCollapsed()) {
      const EditorStyle *style = state->editorStyle().get();
      paintBlockHighlight(painter, _content, style ? style->selectionColor : TesselRichText::fallbackStyle().selectionColor);
    }
  }
  const QRectF area = dirty.intersected(_grid);
  if (area.isEmpty()) return;
  const int rows = sheetShownRows(_sheet), cols = sheetShownCols(_sheet);
  const double ox = _grid.left() - _scrollX, oy = _grid.top();
  // The theme of the editor's window: the sheet is drawn light or dark with the note.
  const QWidget *host = context() ? context()->widget : nullptr;
  const BlockColors colors = blockColors(host);
  const QColor surface = host ? host->palette().color(QPalette::Base) : QColor(Qt::white);
  painter.save();
  painter.setClipRect(_grid, Qt::IntersectClip);
  // The grid lines are never drawn as such: this fill is their colour, and it remains visible in
  // the gaps between the boxes painted over it.
  painter.fillRect(area, colors.outlineVariant);
  // The rows and columns on screen; the header row and column are drawn when they show.
  const int c0 = std::max(0, int(std::floor((area.left() - ox - detail_spreadsheet_block::firstColX) / detail_spreadsheet_block::colStride)));
  // Held to the last column that exists. A sheet without columns gives -1 here, and the loops up
  // to it do not run.
  const int c1 = std::min(cols - 1, int(std::floor((area.right() - ox - detail_spreadsheet_block::firstColX) / detail_spreadsheet_block::colStride)));
  const int r0 = std::max(0, int(std::floor((area.top() - oy - detail_spreadsheet_block::firstRowY) / detail_spreadsheet_block::rowStride)));
  const int r1 = std::min(rows - 1, int(std::floor((area.bottom() - oy - detail_spreadsheet_block::firstRowY) / detail_spreadsheet_block::rowStride)));
  QFont headerFont;
  headerFont.setPixelSize(11);
  headerFont.setWeight(QFont::DemiBold);
  painter.setFont(headerFont);
  auto header = [&](const QRectF &box, const QString &text) {
    painter.fillRect(box, colors.surfaceContainerHigh);
    painter.setPen(colors.onSurfaceVariant);
    painter.drawText(box, Qt::AlignCenter, text);
  };
  header(QRectF(ox + detail_spreadsheet_block::lineWidth, oy + detail_spreadsheet_block::lineWidth, headerWidth, rowHeight), QString());
  for (int c = c0; c <= c1; ++c)
    header(QRectF(ox + detail_spreadsheet_block::firstColX + c * detail_spreadsheet_block::colStride, oy + detail_spreadsheet_block::lineWidth, colWidth, rowHeight), colToLetters(c));
  for (int r = r0; r <= r1; ++r)
    header(QRectF(ox + detail_spreadsheet_block::lineWidth, oy + detail_spreadsheet_block::firstRowY + r * detail_spreadsheet_block::rowStride, headerWidth, rowHeight), QString::number(r + 1));
  // Backgrounds first: a text that runs into its neighbours is drawn over them.
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      const Cell *cell = _sheet.cell(CellRef{r, c}.a1());
      const std::optional<QColor> bg = cell && cell->fmt ? detail_spreadsheet_block::viewColor(cell->fmt->bg) : std::nullopt;
      // Cells without a colour are filled as well, or the line colour underneath would show
      // through.
      painter.fillRect(cellRect({r, c}), bg.value_or(surface));
    }
  for (int r = r0; r <= r1; ++r) {
    // Starts up to 64 columns before the first visible one, the same reach as in textWidth(): a
    // long text from a cell that is scrolled away can still run into view.
    for (int c = std::max(0, c0 - 64); c <= c1; ++c) {
      const CellRef ref{r, c};
      const QString key = ref.a1();
      // The field lies over this cell and shows the text being typed; the stored value would be
      // visible around it.
      if (_editingKey && *_editingKey == key) continue;
      const SheetValue value = _values.value(key);
      const QString text = formatValue(value);
      if (text.isEmpty()) continue;
      const Cell *cell = _sheet.cell(key);
      const std::optional<CellFormat> fmt = cell ? cell->fmt : std::nullopt;
      const double width = textWidth(ref);
      const QRectF box = cellRect(ref);
      // Left of the visible columns, a text is drawn only if it reaches the area being repainted.
      if (box.left() + cellPadding + width < area.left() && c < c0) continue;
      const QFont font = detail_spreadsheet_block::cellFont(fmt);
      painter.setFont(font);
      const std::optional<QColor> fg = fmt ? detail_spreadsheet_block::viewColor(fmt->fg) : std::nullopt;
      // An error keeps the error colour whatever text colour the cell has been given.
      painter.setPen(isSheetError(value) ? colors.error : fg.value_or(colors.onSurface));
      const QRectF textBox(box.left() + cellPadding, box.top(), width, box.height());
      const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, int(width));
      painter.drawText(textBox, int(detail_spreadsheet_block::cellAlignment(fmt, value) | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    }
  }
  if (_selection.anchor && _selection.focus) {
    QPen pen(colors.primary);
    pen.setWidthF(1.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Each selected cell gets its own outline. It is moved inward by 0.75, half the pen's width,
    // so the stroke stays inside the cell.
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c)
        if (_selection.contains({r, c})) painter.drawRect(cellRect({r, c}).adjusted(0.75, 0.75, -0.75, -0.75));
  }
  painter.restore();
  // Drawn after restore(), because the strip for the scroll bar lies below the grid and the clip
  // would cut it off.
  paintScrollThumb(painter, _thumbRect(), _dragThumb);
}

// --- widgets over the block ---

void SpreadsheetBlockView::_syncWidgets() {
  // Places, shows or hides the overlay widgets to match the view's state. It can run at any time
  // and as often as needed, since it works from the current state alone.
  if (!context() || !context()->widget) return;
  const std::optional<QPointF> origin = isMounted() ? globalOrigin() : std::nullopt;
  if (!origin) {
    if (_toolbar) _toolbar->hide();
    // A field with the focus is left visible: hiding it would take the focus away, and that stores
    // the text in the middle of typing.
    if (_editor && _editor->isVisible() && !_editor->hasFocus()) _editor->hide();
    return;
  }
  auto place = [&](QWidget *widget, const QRectF &local) {
    const QRect rect = QRectF(*origin + local.topLeft(), local.size()).toAlignedRect();
    // This also runs during paint, so a widget that is already in place is not touched again.
    if (widget->geometry() != rect) widget->setGeometry(rect);
    if (!widget->isVisible()) widget->show();
  };
  if (_toolbar) place(_toolbar, _toolbarRect);
  if (_editor) {
    if (_editingKey) {
      if (const std::optional<CellRef> ref = CellRef::parse(*_editingKey)) place(_editor, cellRect(*ref));
    } else if (_editor->isVisible()) {
      _editor->hide();
    }
  }
  if (_gridFocus) {
    // Without a selection the focus widget waits at the first cell.
    const CellRef at = _selection.focus.value_or(CellRef{0, 0});
    place(_gridFocus, QRectF(cellRect(at).topLeft(), QSizeF(1, 1)));
  }
}

void SpreadsheetBlockView::_refreshToolbar() {
  // The presence of an anchor tells the toolbar that there is a selection; the format shown is
  // that of the focus cell, also for a larger range.
  if (_toolbar) _toolbar->setState(_selection.anchor.has_value(), _focusFormat());
}

CellFormat SpreadsheetBlockView::_focusFormat() const {
  if (!_selection.focus) return {};
  const Cell *cell = _sheet.cell(_selection.focus->a1());
  return cell && cell->fmt ? *cell->fmt : CellFormat{};
}

// --- keyboard ---

void SpreadsheetBlockView::_requestGridFocus() {
  if (_gridFocus) _gridFocus->setFocus(Qt::OtherFocusReason);
}

// Divides the keyboard between the note and the sheet each time the focus of the grid or the field
// changes. With neither focused, the note's shortcuts come back.
void SpreadsheetBlockView::_syncEditorKeyboard() {
  EditorState *state = editorState();
  if (!state) return;
  // Tells the destructor that the note's keyboard may have been changed and has to be restored.
  _keyboardRemembered = true;
  TesselKeyboardService *keyboard = state->service().keyboardService;
  const bool editing = _editor && _editor->hasFocus();
  const bool grid = _gridFocus && _gridFocus->hasFocus();
  if (editing || grid) {
    // The note gives up its selection, so that there is no caret in the text while keys go to a
    // cell.
    if (state->selection()) state->updateSelectionWithReason(std::nullopt, SelectionUpdateReason::uiEvent);
    // The field needs every key for itself, so the whole service is disabled; for the grid,
    // turning off the shortcuts is enough.
    if (keyboard) editing ? keyboard->disable() : keyboard->disableShortcuts();
    return;
  }
  if (!keyboard) return;
  keyboard->enableShortcuts();
  // The editor takes the keyboard back unless the focus went somewhere of its own (a menu, a picker).
  if (!QApplication::focusWidget()) keyboard->enable();
}

// Opens the field over a cell with `text` in it: the stored raw text when editing, or the typed
// character when replacing. The order matters: _syncWidgets() shows the field only when
// _editingKey is set, and a field has to be visible before it can take the focus.
void SpreadsheetBlockView::_activate(const QString &key, const QString &text) {
  _editingKey = key;
  if (_editor) {
    _editor->setText(text);
    _editor->setCursorPosition(int(text.size()));
  }
  _syncWidgets();
  if (_editor) _editor->setFocus(Qt::OtherFocusReason);
  markNeedsPaint();
}

// Stores the field's text in the cell being edited. Without such a cell it does nothing, so it may
// be called from several paths for one edit.
void SpreadsheetBlockView::commit() {
  if (!_editingKey) return;
  const QString text = _editor ? _editor->text() : QString();
  // The key is cleared before the field is hidden. Hiding a focused field sends a focus change,
  // and its handler would call commit() again if the key were still set.
  const QString key = *std::exchange(_editingKey, std::nullopt);
  if (_editor) _editor->hide();
  // Copied now and not when editing began, so changes that reached the node in the meantime are
  // kept.
  SheetData sheet = _sheet;
  sheetSetRaw(sheet, key, text);
  _apply(sheet);
  markNeedsPaint();
}

void SpreadsheetBlockView::tapCell(const CellRef &ref, bool shift) {
  // Shift moves only the focus end: with B2 as anchor, a shift tap on D4 keeps B2 and sets the
  // focus to D4.
  if (shift && _selection.anchor) {
    _selection.focus = ref;
  } else if (!_editingKey && _selection.anchor == ref && _selection.focus == ref) {
    // A second tap on a cell that is the whole selection opens it with its raw text, such as a
    // formula, not the calculated value.
    _activate(ref.a1(), _sheet.rawAt(ref.a1()));
    return;
  } else {
    _selection = SheetSelection{ref, ref};
    _editingKey.reset();
  }
  _requestGridFocus();
  _refreshToolbar();
  _syncWidgets();
  markNeedsPaint();
}

bool SpreadsheetBlockView::gridKey(QKeyEvent *event) {
  // While a cell is being edited the keys belong to the field, and without a focus cell there is
  // nothing for them to act on.
  if (_editingKey || !_selection.focus) return false;
  const CellRef focus = *_selection.focus;
  const int key = event->key();
  if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
    SheetData sheet = _sheet;
    // Empties the focus cell alone, also when more cells are selected, by storing an empty text as
    // commit() would.
    sheetSetRaw(sheet, focus.a1(), QString());
    _apply(sheet);
    return true;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2) {
    _activate(focus.a1(), _sheet.rawAt(focus.a1()));
    return true;
  }
  if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right) {
    CellRef next = focus;
    if (key == Qt::Key_Up) --next.row;
    if (key == Qt::Key_Down) ++next.row;
    if (key == Qt::Key_Left) --next.col;
    if (key == Qt::Key_Right) ++next.col;
    // Up in row 0 gives -1 and comes back to 0. The inner maximum keeps the upper bound from
    // falling below the lower one when no rows are shown, which std::clamp does not allow.
    next.row = std::clamp(next.row, 0, std::max(0, sheetShownRows(_sheet) - 1));
    next.col = std::clamp(next.col, 0, std::max(0, sheetShownCols(_sheet) - 1));
    // An arrow key brings a range back to one cell, with or without Shift.
    _selection = SheetSelection{next, next};
    _refreshToolbar();
    _syncWidgets();
    markNeedsPaint();
    return true;
  }
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // Left for others to handle, so that key combinations do not end up as text in a cell.
  if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  const QString text = event->text();
  // Codes below 32 are control characters, such as Tab with 9, and do not start an edit.
  if (!(modifiers & Qt::AltModifier) && !text.isEmpty() && text.at(0).unicode() >= 32) {
    // Typing replaces: in a cell holding 12, pressing 5 opens the field with just "5".
    _activate(focus.a1(), text);
    return true;
  }
  return false;
}

bool SpreadsheetBlockView::handleTap(const QPointF &local, Qt::KeyboardModifiers modifiers) {
  if (!_grid.contains(local)) return false;
  if (const std::optional<CellRef> ref = cellAt(local)) {
    runBlockAction("a cell tap", [&] { tapCell(*ref, modifiers & Qt::ShiftModifier); });
  }
  // A tap on a header selects nothing but still counts as handled, as it falls inside the grid.
  return true;
}

// A drag is taken only when it begins on the scroll thumb; elsewhere the answer is false and the
// block does not claim it.
bool SpreadsheetBlockView::dragStart(const QPointF &local) {
  if (!_thumbRect().contains(local)) return false;
  _dragThumb = true;
  _dragLastX = local.x();
  return true;
}

void SpreadsheetBlockView::dragUpdate(const QPointF &local) {
  if (!_dragThumb) return;
  const double dx = local.x() - _dragLastX;
  _dragLastX = local.x();
  // The distance the thumb can travel. With a grid of 600, a thumb of 200 and 800 to scroll, the
  // room is 400, and moving the pointer by 10 scrolls the sheet by 20.
  const double room = _grid.width() - _thumbRect().width();
  // A thumb as wide as the grid leaves no room, and the division below would be by zero.
  if (room <= 0) return;
  _scrollX = std::clamp(_scrollX + dx * _maxScroll() / room, 0.0, _maxScroll());
  _syncWidgets();
  markNeedsPaint();
}

void SpreadsheetBlockView::dragEnd(const QPointF &) {
  _dragThumb = false;
  markNeedsPaint();
}

// --- toolbar commands ---

void SpreadsheetBlockView::_mutateFormat(const std::function<CellFormat(const CellFormat &)> &change) {
  if (!_selection.anchor) return;
  SheetData sheet = _sheet;
  sheetMutateFormat(sheet, _selection.refs(), change);
  _apply(sheet);
}

// Adding or removing rows and columns needs no selection. If cells disappear, _read() pulls the
// selection back afterwards.
void SpreadsheetBlockView::_changeSize(const std::function<void(SheetData &)> &change) {
  SheetData sheet = _sheet;
  change(sheet);
  _apply(sheet);
}

void SpreadsheetBlockView::_pickColor(bool text) {
  if (!_selection.anchor || !context() || !context()->widget || !_toolbar) return;
  const CellFormat focus = _focusFormat();
  // The picker starts from the colour of the focus cell, even when the selection holds several.
  const std::optional<QString> current = text ? focus.fg : focus.bg;
  std::weak_ptr<bool> alive = _alive;
  showCellColorPicker(context()->widget, text ? QStringLiteral("Tekstkleur") : QStringLiteral("Celkleur"), current,
                      text ? CellColorPresets::text : CellColorPresets::background,
                      [this, alive, text](const std::optional<QString> &color) {
                        // The answer can come long after the picker was opened: the view may be
                        // gone, and the colour goes to the cells selected at that moment.
                        if (!alive.lock()) return;
                        _mutateFormat([text, color](const CellFormat &f) {
                          // No colour means removing it from the format, so the cell follows the
                          // theme again.
                          if (text) return color ? f.copyWith({.fg = color}) : f.copyWith({.clearFg = true});
                          return color ? f.copyWith({.bg = color}) : f.copyWith({.clearBg = true});
                        });
                      });
}

// --- selectable contract ---

std::optional<QRectF> SpreadsheetBlockView::containerBox() const { return _content; }
