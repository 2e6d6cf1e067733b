/*
 * Filters the slash menu's entries by what is typed, moves the highlight and runs the chosen
 * entry. Keys arrive through keyPressEvent, with Tab sent there by event, and onKeyEvent sorts
 * them: Enter runs, Escape closes, Backspace and printable text pass through setKeyword and then
 * edit the document, and the rest go to _navigate. setKeyword either asks the owner to close the
 * menu or rebuilds the views from the matches. The onClose callback must not delete the widget on
 * the spot, because the key handler goes on reading members after it returns.
 */
#include "engine/editor/selection_menu/selection_menu_widget.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "engine/core/transform/transaction.h"
#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"
#include "engine/editor/selection_menu/selection_menu_item_widget.h"
#include "engine/editor/selection_menu/selection_menu_service.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/log.h"
#include "engine/infra/tessel_editor_log.h"

namespace {

constexpr int padding = 4;

QString describeKey(const QKeyEvent &event) {
  const QString kind = event.type() == QEvent::KeyRelease ? QStringLiteral("up")
                       : event.isAutoRepeat()              ? QStringLiteral("repeat")
                                                           : QStringLiteral("down");
  // The three values are filled in by one arg call, so a typed "%1" is not taken for a
  // placeholder. Pressing A without Shift gives KeyEvent(down, key: 0x41, text: "a").
  return QStringLiteral("KeyEvent(%1, key: 0x%2, text: \"%3\")")
      .arg(kind, QString::number(event.key(), 16), event.text());
}

// Decides whether a key extends the keyword. Control characters, such as the tab that comes with
// the Tab key, are refused, and so are the arrow keys whatever text they carry, which leaves them
// for _navigate.
bool typesCharacter(const QKeyEvent &event) {
  const QString text = event.text();
  if (text.isEmpty()) return false;
  for (const QChar c : text)
    if (!c.isPrint()) return false;
  switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return false;
    default:
      return true;
  }
}

}  // namespace

SelectionMenuWidget::SelectionMenuWidget(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)) {
  // Checked before the keep-focus count is raised: a constructor that throws gets no destructor
  // call to lower it again.
  if (!_settings.editorState || !_settings.menuService)
    throw std::invalid_argument("SelectionMenuWidget needs an editor state and a menu service");
  if (!_settings.style) _settings.style = &SelectionMenuStyle::light();
  setObjectName(QStringLiteral("popup_list_widget"));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_StyledBackground, false);
  _shownItems = _settings.items;

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(padding, padding, padding, padding);
  layout->setSpacing(0);
  _noResults = new QLabel(QStringLiteral("No results"), this);
  _noResults->setAlignment(Qt::AlignCenter);
  _noResults->setStyleSheet(QStringLiteral("color: #333333; font-size: 14px;"));
  layout->addWidget(_noResults);
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  // The menu itself must hold the keyboard focus; a focused scroll area would use the arrow keys
  // for scrolling.
  _scroll->setFocusPolicy(Qt::NoFocus);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  _scroll->setWidgetResizable(true);
  _scroll->viewport()->setAutoFillBackground(false);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _content = new QWidget;
  _content->setAutoFillBackground(false);
  _contentLayout = new QVBoxLayout(_content);
  _contentLayout->setContentsMargins(0, 0, 0, 0);
  _contentLayout->setSpacing(0);
  _scroll->setWidget(_content);
  // The scroll area paints its widget's background; the menu's white box shows through instead.
  _content->setAutoFillBackground(false);
  layout->addWidget(_scroll);

  keepEditorFocusNotifier().increase();
  // The contentResized signal sent from here reaches nobody, as no one can have connected yet, so
  // the owner has to read the first size itself.
  _buildResultsWidget();
}

SelectionMenuWidget::~SelectionMenuWidget() { keepEditorFocusNotifier().decrease(); }

bool SelectionMenuWidget::showsNoResults() const { return _shownItems.isEmpty(); }

// Keeps the entries that have a keyword containing the typed text, ignoring the case of what was
// typed. An empty text is contained in every keyword, so it brings back the whole list in its
// first order.
void SelectionMenuWidget::setKeyword(const QString &keyword) {
  _keyword = keyword;
  const QString k = keyword.toLower();
  SelectionMenuItems matched;
  qsizetype longest = 0;
  QStringList names;
  for (const SelectionMenuItemPtr &item : std::as_const(_settings.items)) {
    for (const QString &candidate : item->allKeywords()) {
      if (!candidate.contains(k)) continue;
      matched << item;
      names << item->name();
      longest = std::max(longest, candidate.size());
      // One hit is enough, so an entry is listed once, and longest counts the keyword that hit
      // first, not the entry's longest one.
      break;
    }
  }
  TesselEditorLog::ui().debug(QStringLiteral("$items: [") + names.join(QStringLiteral(", ")) + QLatin1Char(']'));

  // A keyword that hits is at least as long as the typed text, so in practice this closes the menu
  // only when nothing matches and longest is 0. With removesSlash, if "z" already matches nothing,
  // "z" makes the streak 1, "zq" makes it 2, and "zqx" closes. Without removesSlash the second
  // character is enough.
  if (keyword.size() >= longest + 2 && (!_settings.removesSlash || _emptyStreak >= 2)) {
    if (_settings.onClose) _settings.onClose();
    return;
  }
  _shownItems = matched;
  if (_shownItems.isEmpty())
    ++_emptyStreak;
  else
    _emptyStreak = 0;
  _buildResultsWidget();
}

bool SelectionMenuWidget::event(QEvent *event) {
  // Tab moves the selected entry, not the keyboard focus.
  if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QWidget::event(event);
}

void SelectionMenuWidget::keyPressEvent(QKeyEvent *event) {
  // An entry's handler or an edit may throw, and an exception must not travel on into Qt's event
  // loop.
  try {
    onKeyEvent(*event);
  } catch (const std::exception &e) {
    qCWarning(lcKeyboard) << "slash menu key failed:" << e.what();
  }
  // Keys the list does not use stay with the menu; the editor below is switched off while it
  // is open.
  event->accept();
}

KeyEventResult SelectionMenuWidget::onKeyEvent(const QKeyEvent &event) {
  TesselEditorLog::keyboard().debug(QStringLiteral("slash command, on key ") + describeKey(event));
  // A held key acts once; its repeats are swallowed here, so holding Backspace takes a single
  // character.
  if (event.type() == QEvent::KeyPress && event.isAutoRepeat()) return KeyEventResult::handled;
  if (event.type() != QEvent::KeyPress) return KeyEventResult::ignored;

  const int key = event.key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Filtering leaves the index where it was, so it may lie past the end of a shortened or empty
    // list. Enter is then ignored.
    if (_highlightedIndex >= 0 && _highlightedIndex < _shownItems.size()) {
      _runSelected();
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  }
  if (key == Qt::Key_Escape) {
    if (_settings.onClose) _settings.onClose();
    return KeyEventResult::handled;
  }
  if (key == Qt::Key_Backspace) {
    // Lowered before filtering, so that shortening an unmatched keyword does not trip the close
    // test of a menu with removesSlash. A streak of 2 drops to 1, and setKeyword raises it to 2
    // again if there is still no match.
    if (_emptyStreak > 0) --_emptyStreak;
    if (!_keyword.isEmpty()) {
      setKeyword(_keyword.chopped(1));
    } else if (_settings.onClose) {
      _settings.onClose();
    }
    // Runs after onClose too: with an empty keyword it removes the character before the caret.
    _deleteLastCharacters();
    return KeyEventResult::handled;
  }
  if (typesCharacter(event)) {
    const QString character = event.text();
    // The character goes into the document even when the keyword closed the menu.
    setKeyword(_keyword + character);
    _insertText(character);
    return KeyEventResult::handled;
  }

  const std::optional<int> next = _navigate(key);
  // With a single entry, Down answers the index it started from, and the key counts as unused.
  if (!next || *next == _highlightedIndex) return KeyEventResult::ignored;
  const int n = int(_shownItems.size());
  // Pulls an index left over from a longer list back into range. _navigate answers none for an
  // empty list, so the upper bound is at least 0 here.
  _highlightedIndex = std::clamp(*next, 0, n - 1);
  for (int i = 0; i < _itemWidgets.size(); ++i) _itemWidgets[i]->setSelected(i == _highlightedIndex);
  _scrollToSelectedIndex();
  return KeyEventResult::handled;
}

// Works out the next index without storing it, and answers none for other keys or an empty list.
// Up and Down wrap at the ends, while Left and Right jump by groupSize, which must not be zero
// because it is used as a divisor.
std::optional<int> SelectionMenuWidget::_navigate(int key) const {
  const int n = int(_shownItems.size());
  const int i = _highlightedIndex;
  const int group = _settings.groupSize;
  if (n == 0) return std::nullopt;
  switch (key) {
    case Qt::Key_Up:
      return i == 0 ? n - 1 : i - 1;
    case Qt::Key_Down:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return i == n - 1 ? 0 : i + 1;
    case Qt::Key_Right: {
      // With 11 entries in groups of 5, index 3 goes to 8, and 8 would reach 13, so it wraps to 8
      // % 5 = 3. The last check matters only for an index beyond a shortened list.
      int j = i + group;
      if (j >= n) j = i % group;
      if (j >= n) j = n - 1;
      return j;
    }
    case Qt::Key_Left: {
      int j = i - group;
      // Wraps to the same place in the last group: with 11 entries, index 3 gives 10 - 0 + 3 = 13,
      // past the end, so the last entry, 10, is taken.
      if (j < 0) j = (n - 1) - ((n - 1) % group) + (i % group);
      if (j >= n) j = n - 1;
      return j;
    }
    default:
      return std::nullopt;
  }
}

void SelectionMenuWidget::_runSelected() {
  // Held by its own pointer, so that the entry outlives a handler that changes or closes the list.
  const SelectionMenuItemPtr item = _shownItems.at(_highlightedIndex);
  item->handler()(*_settings.editorState, *_settings.menuService, this);
}

// Inserts at the selection's end and leaves selected text in place. A selection across blocks, or
// a block without text, is left alone.
void SelectionMenuWidget::_insertText(const QString &text) {
  EditorState &state = *_settings.editorState;
  const std::optional<Selection> selection = state.selection();
  if (!selection || selection->start().path() != selection->end().path()) return;
  const NodePtr node = state.getNodeAtPath(selection->end().path());
  if (!node || !node->delta()) return;
  // Called once an edit is certain and before it is applied, so the owner hears of it ahead of the
  // change.
  if (_settings.onInnerEdit) _settings.onInnerEdit();
  Transaction transaction = state.transaction();
  transaction.insertText(node, selection->end().offset(), text);
  state.apply(std::move(transaction));
}

void SelectionMenuWidget::_deleteLastCharacters() {
  EditorState &state = *_settings.editorState;
  const std::optional<Selection> selection = state.selection();
  if (!selection || !selection->isCollapsed()) return;
  const NodePtr node = state.getNodeAtPath(selection->end().path());
  if (!node) return;
  const std::optional<Delta> delta = node->delta();
  const int offset = selection->end().offset();
  // At the start of a block nothing is deleted, so Backspace here does not join blocks.
  if (!delta || offset <= 0) return;
  if (_settings.onInnerEdit) _settings.onInnerEdit();
  // The step back may span more than one unit: from offset 5 to 3, two units are deleted starting
  // at 3.
  const int previous = std::max(0, delta->prevRunePosition(offset));
  Transaction transaction = state.transaction();
  transaction.deleteText(node, previous, offset - previous);
  state.apply(std::move(transaction));
}

void SelectionMenuWidget::_buildResultsWidget() {
  // Deleting a view also takes its item out of the layout. The loop below then frees what is left,
  // the stretch, which would otherwise pile up with each filtering.
  qDeleteAll(_itemWidgets);
  _itemWidgets.clear();
  while (QLayoutItem *item = _contentLayout->takeAt(0)) delete item;

  if (_shownItems.isEmpty()) {
    _scroll->hide();
    _noResults->show();
    setFixedSize(noResultsWidth, 40);
  } else {
    _noResults->hide();
    for (int i = 0; i < _shownItems.size(); ++i) {
      auto *view = new SelectionMenuItemWidget(*_settings.editorState, *_settings.menuService, _shownItems[i],
                                               i == _highlightedIndex, *_settings.style, _content);
      _contentLayout->addWidget(view, 0, Qt::AlignLeft);
      _itemWidgets << view;
    }
    _contentLayout->addStretch(1);
    _scroll->show();
    // Computed from the count, since the new views have not been laid out yet. Three entries give
    // 96 + 8 = 104; eleven give 360, which is cut to 300 and scrolls.
    const int contentHeight = int(_shownItems.size()) * SelectionMenuItemWidget::itemHeight;
    setFixedSize(menuWidth, std::min(maxMenuHeight, contentHeight + 2 * padding));
  }
  update();
  Q_EMIT contentResized();
}

void SelectionMenuWidget::_scrollToSelectedIndex() {
  if (_highlightedIndex < 0 || _highlightedIndex >= _itemWidgets.size()) return;
  SelectionMenuItemWidget *view = _itemWidgets[_highlightedIndex];
  _content->adjustSize();
  const int center = _highlightedIndex * SelectionMenuItemWidget::itemHeight + SelectionMenuItemWidget::itemHeight / 2;
  QScrollBar *bar = _scroll->verticalScrollBar();
  // Centres the entry where the range allows. With eleven entries and a viewport 292 high, index 5
  // has its centre at 176 and scrolls to 30, while index 8 asks for 126 and stops at the maximum,
  // 60.
  bar->setValue(std::clamp(center - _scroll->viewport()->height() / 2, bar->minimum(), bar->maximum()));
  Q_UNUSED(view);
}

void SelectionMenuWidget::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards, so that the one-pixel border is not cut off at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, 6, 6);
  painter.fillPath(path, Qt::white);
  painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
  painter.drawPath(path);
}
