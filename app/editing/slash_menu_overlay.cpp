/*
 * Shows the slash menu as a card in the root overlay and runs the chosen entry against the editor.
 * showSlashMenu types the "/", measures the caret after it, builds the card, and keeps the popup's
 * close function and the card in two process-wide variables that closeSlashMenu empties. While
 * open, the card writes typed text into both the document and its own filter, then rebuilds its
 * rows from filterSlashGroups. Choosing closes the card first and calls the entry's handler
 * afterwards. If the caret cannot be measured yet, the card waits outside the overlay until a
 * post-layout callback places or dismisses it.
 */
#include "app/editing/slash_menu_overlay.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/widgets/editor_dialog_scope.h"
#include "engine/core/location/selection.h"
#include "engine/editor/command/selection_transform.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"
#include "engine/editor/editor_component/service/keyboard/tessel_keyboard_service.h"
#include "engine/editor/popup/popup_frame.h"
#include "engine/editor/selection_menu/selection_menu_icon_widget.h"
#include "engine/editor/selection_menu/selection_menu_service.h"
#include "engine/editor_state/editor_state.h"
#include "engine/editor_state/editor_view_bridge.h"
#include "engine/infra/detached_task.h"
#include "engine/toolkit_ext/editor_view_widget.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "engine/toolkit_ext/overlay/overlay_popup.h"
#include "engine/toolkit_ext/overlay/root_overlay.h"

namespace detail_slash_menu_overlay {

constexpr double cardWidth = 260;
constexpr double maxCardHeight = 380;

// Non-empty while a menu is open. showSlashMenu fills it; closeSlashMenu and the popup's own
// closed callback empty it, so a close function is not called a second time.
OverlayPopupClose openClose;
// Becomes null by itself when the card is destroyed, so openSlashMenuCard cannot hand out a
// dangling pointer.
QPointer<QWidget> openCard;

// The service handed to an entry's handler: closing closes the slash menu; there is no position.
class MenuServiceStub final : public SelectionMenuService {
 public:
  QCoro::Task<> show() override { co_return; }
  // choose() has already closed the menu when a handler runs, so a handler that dismisses normally
  // finds nothing open and closeSlashMenu returns at once.
  void dismiss() override { closeSlashMenu(); }
  SelectionMenuPosition getPosition() const override { return {}; }
  const SelectionMenuStyle &style() const override { return SelectionMenuStyle::light(); }
};

class SlashRow final : public QWidget {
 public:
  SlashRow(EditorState &state, const SelectionMenuItemPtr &item, bool highlighted, std::function<void()> choose,
           QWidget *parent)
      : QWidget(parent), _choose(std::move(choose)), _highlighted(highlighted) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    if (item->icon()) {
      if (QWidget *icon = item->icon()(state, highlighted, SelectionMenuStyle::light(), this)) {
        // The editor's standard entries draw in fixed inks made for a white menu: here they take
        // the label's, as the app's own entries do, so that they read on the dark menu too.
        if (auto *standard = qobject_cast<SelectionMenuIconWidget *>(icon))
          standard->setInk(palette().color(QPalette::WindowText));
        layout->addWidget(icon);
      }
    }
    auto *label = new QLabel(this);
    // Leaves 190 px for the text (260 - 70); the other 70 px cover the 24 px of side margins, the
    // spacing and the icon. Longer names end in an ellipsis.
    label->setText(label->fontMetrics().elidedText(item->name(), Qt::ElideRight, int(cardWidth - 70)));
    layout->addWidget(label, 1);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // A row's highlight is fixed at construction: moving it means a rebuild with new rows, so there
  // is no repaint logic here.
  void paintEvent(QPaintEvent *) override {
    if (!_highlighted) return;
    QPainter painter(this);
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlphaF(0.12);
    painter.fillRect(rect(), fill);
  }
  void mousePressEvent(QMouseEvent *event) override {
    event->accept();
    // Comes last because choosing closes the card this row belongs to.
    if (_choose) _choose();
  }

 private:
  std::function<void()> _choose;
  bool _highlighted;
};

// All that varies is the filter, the highlight and the placement; every change to them ends in
// rebuild(), which replaces the rows, or in closing the menu.
class SlashMenuCard final : public PopupFrame {
 public:
  // Without a placement the card waits for `place`: the caret's line was not laid out yet.
  SlashMenuCard(QWidget *editorView, EditorState &state, QList<SlashGroup> groups,
                std::optional<SlashMenuPlacement> placement, double areaHeight, QWidget *parent)
      : PopupFrame(parent), _editorView(editorView), _state(&state), _groups(std::move(groups)), _placement(placement),
        _areaHeight(areaHeight) {
    setObjectName(QStringLiteral("slashMenu"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFixedWidth(int(cardWidth));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(_scroll);
    // Raised here and lowered in the destructor, so the count stays balanced however the card
    // ends. The keyboard service is likewise off for exactly the card's lifetime, which leaves the
    // card as the one place that handles typed keys.
    keepEditorFocusNotifier().increase();
    if (TesselKeyboardService *keyboard = state.service().keyboardService) keyboard->disable();
    rebuild();
  }
  ~SlashMenuCard() override {
    keepEditorFocusNotifier().decrease();
    // The editor state may be gone or disposed before the card; its service is reached only while
    // it is still live.
    if (_state && !_state->isDisposed())
      if (TesselKeyboardService *keyboard = _state->service().keyboardService) keyboard->enable();
  }

  const QString &filter() const { return _filter; }
  int highlighted() const { return _highlight; }
  bool placed() const { return _placement.has_value(); }
  // Gives a waiting card its position. The rebuild uses the filter as it is by now, so text typed
  // during the wait is already reflected.
  void place(const SlashMenuPlacement &placement, double areaHeight) {
    _placement = placement;
    _areaHeight = areaHeight;
    rebuild();
  }
  // Closes the menu and gives typing back to the editor; the "/" and the filter stay as typed.
  void dismissToEditor() {
    // Both pointers are copied out because closing may destroy this card, after which its members
    // must not be read.
    QPointer<QWidget> editor = _editorView;
    QPointer<EditorState> state = _state;
    closeSlashMenu();
    if (editor) editor->setFocus(Qt::OtherFocusReason);
    // Typing goes to the editor again from where the caret stands.
    if (state && !state->isDisposed())
      if (TesselKeyboardService *keyboard = state->service().keyboardService)
        keyboard->enableKeyBoard(state->selection().value_or(Selection::invalid()));
  }

 protected:
  void keyPressEvent(QKeyEvent *event) override {
    if (!_state || _state->isDisposed()) return;
    // Flattened in the same order in which rebuild() numbers the rows, so _highlight indexes this
    // list and the drawn rows alike.
    const SelectionMenuItems visible = visibleItems();
    const qsizetype n = visible.size();
    switch (event->key()) {
      case Qt::Key_Escape:
        dismissToEditor();
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (_highlight >= 0 && _highlight < n) choose(visible.at(_highlight));
        return;
      case Qt::Key_Down:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        // Wraps at the end: with 5 entries, index 4 goes to (4 + 1) % 5 = 0. The test on n also
        // prevents a division by zero.
        if (n > 0) moveHighlight(int((_highlight + 1) % n));
        return;
      case Qt::Key_Up:
        // Adding n before subtracting keeps the operand from going negative: with 5 entries, index
        // 0 goes to (0 + 5 - 1) % 5 = 4.
        if (n > 0) moveHighlight(int((_highlight + n - 1) % n));
        return;
      case Qt::Key_Backspace:
        if (!_filter.isEmpty()) {
          _filter.chop(1);
          SelectionTransform::deleteBackward(*_state);
          _highlight = 0;
          rebuild();
        } else {
          // With an empty filter the character before the caret is the "/" itself. The state is
          // fetched first because the card may be gone after the dismissal; the editor then has
          // the keyboard back when the slash is deleted.
          EditorState *state = _state;
          dismissToEditor();
          SelectionTransform::deleteBackward(*state);
        }
        return;
      default:
        break;
    }
    const QString text = event->text();
    // Control characters below code 32 and Ctrl or Meta combinations are not filter text; they go
    // on to the base class.
    if (!text.isEmpty() && text.at(0).unicode() >= 32 && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
      typeText(text);
      return;
    }
    PopupFrame::keyPressEvent(event);
  }

  void inputMethodEvent(QInputMethodEvent *event) override {
    // Text still being composed changes neither the document nor the filter; it counts once the
    // input method commits it.
    if (!event->commitString().isEmpty()) typeText(event->commitString());
    event->accept();
  }



 private:
  SelectionMenuItems visibleItems() const {
    SelectionMenuItems items;
    for (const SlashGroup &group : filterSlashGroups(_groups, _filter)) items << group.items;
    return items;
  }

  // The text enters the document before the match test. When nothing matches any more, the menu
  // closes and what was typed stays as ordinary text. The highlight returns to 0 because the new
  // filter may reorder the list, best match first.
  void typeText(const QString &text) {
    _filter += text;
    _highlight = 0;
    TextTransforms::insertTextAtCurrentSelection(*_state, text);
    if (visibleItems().isEmpty()) {
      dismissToEditor();
      return;
    }
    rebuild();
  }

  void moveHighlight(int index) {
    _highlight = index;
    rebuild();
  }

  // The "/" and the filter are not removed here, so the handler finds them in the document as
  // typed. View and state are copied to locals because closing may destroy the card; the view is
  // tracked and reaches the handler as null if it has gone.
  void choose(const SelectionMenuItemPtr &item) {
    QPointer<QWidget> context = _editorView;
    EditorState *state = _state;
    closeSlashMenu();
    if (context) context->setFocus(Qt::OtherFocusReason);
    MenuServiceStub stub;
    // This runs inside a key or mouse event, and Qt does not support exceptions passing through
    // its event dispatch, so a failing entry is logged and the editor carries on.
    try {
      item->handler()(*state, stub, context.data());
    } catch (const std::exception &e) {
      qWarning("slash menu entry failed: %s", e.what());
    }
  }

  void rebuild() {
    // Read before the list is replaced, so that the new list can start from the same scroll
    // offset.
    const int scrollValue = _scroll->verticalScrollBar()->value();
    auto *list = new QWidget;
    list->setAutoFillBackground(true);
    list->setBackgroundRole(QPalette::Base);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<SlashGroup> shown = filterSlashGroups(_groups, _filter);
    QWidget *highlightedRow = nullptr;
    if (shown.isEmpty()) {
      auto *none = new QLabel(viewTexts(_editorView.data()).search(), list);
      none->setContentsMargins(12, 12, 12, 12);
      column->addWidget(none);
    }
    // Counts entries across all groups and skips headers, matching the numbering of
    // visibleItems().
    int index = 0;
    for (const SlashGroup &group : shown) {
      auto *header = new QLabel(group.title ? group.title().toUpper() : QString(), list);
      header->setContentsMargins(12, 8, 12, 4);
      // The small label style (11 px, weight 500) spaced 0.8 px.
      QFont font = header->font();
      font.setPixelSize(11);
      font.setWeight(QFont::Medium);
      font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
      header->setFont(font);
      QPalette muted = header->palette();
      muted.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
      header->setPalette(muted);
      column->addWidget(header);
      for (const SelectionMenuItemPtr &item : group.items) {
        // A guarded pointer, so a row that outlives the card does nothing when pressed.
        QPointer<SlashMenuCard> self = this;
        auto *row = new SlashRow(*_state, item, index == _highlight, [self, item] {
          if (self) self->choose(item);
        }, list);
        if (index == _highlight) highlightedRow = row;
        column->addWidget(row);
        ++index;
      }
    }
    column->addStretch(1);
    // QScrollArea deletes its previous widget here, and with it all rows of the last build; no
    // pointer to an old row may be kept across a rebuild.
    _scroll->setWidget(list);
    list->adjustSize();
    // The 8 px are the card layout's top and bottom margins of 4 each: a 300 px list asks for a
    // 308 px card.
    const int wanted = list->sizeHint().height() + 8;
    if (!_placement) {
      // Until the caret's line is laid out the card stands outside its layer: it already holds the
      // keyboard, so what is typed after the "/" goes into the filter, yet it shows only at the caret.
      setFixedHeight(std::min(wanted, int(maxCardHeight)));
      move(-width() - 1, 0);
    } else {
      // The height must be set before the move, because a card above the caret derives its top
      // from height(). In an 800 px area with bottom 304, a 380 px card stands at 116 and a 200 px
      // one at 296; both end at 496.
      setFixedHeight(std::min(wanted, int(_placement->maxHeight)));
      // Above the caret the card's bottom edge stays where it opened, so a shorter list stays at the caret.
      move(int(_placement->left),
           _placement->top ? int(*_placement->top) : int(_areaHeight - _placement->bottom.value_or(0) - height()));
    }
    _scroll->verticalScrollBar()->setValue(scrollValue);
    // Entry 0 scrolls fully to the top so that its group header shows too. Other rows get a margin
    // of nearly half the viewport, which keeps them near the middle: 166 px for a viewport of 372.
    if (_highlight == 0) _scroll->verticalScrollBar()->setValue(0);
    else if (highlightedRow) _scroll->ensureWidgetVisible(highlightedRow, 0, _scroll->viewport()->height() / 2 - 20);
  }

  QPointer<QWidget> _editorView;
  QPointer<EditorState> _state;
  QList<SlashGroup> _groups;
  // Empty while the card waits for the caret's line to be laid out; place() fills it.
  std::optional<SlashMenuPlacement> _placement;
  double _areaHeight;
  QScrollArea *_scroll = nullptr;
  // What was typed after the "/", without the slash itself.
  QString _filter;
  // Index over the filtered entries of all groups, headers not counted.
  int _highlight = 0;
};

// How closely an entry matches the typed filter: how the best of its label and keywords contains
// it (0 the whole text, 1 at its start, 2 at the start of a later word, 3 anywhere), the label
// before a keyword, then the shorter text.
struct MatchScore {
  int how = 0;
  bool keyword = false;
  qsizetype length = 0;
  // The defaulted comparison goes through the fields in declaration order, so their order is the
  // ranking and smaller is better. A whole keyword {0, true, 4} beats a label that merely starts
  // with the filter {1, false, 4}.
  auto operator<=>(const MatchScore &) const = default;
};

// Expects `q` in lower case already; only `text` is lowered here.
std::optional<MatchScore> textMatch(const QString &text, const QString &q, bool keyword) {
  const QString t = text.toLower();
  qsizetype at = t.indexOf(q);
  if (at < 0) return std::nullopt;
  int how = 3;
  if (t == q) {
    how = 0;
  } else if (at == 0) {
    how = 1;
  } else {
    // Looks past the first hit for one that begins a word. For "table" in "subtable table", the
    // hit at 3 follows a letter, the one at 9 follows a space, so the result is 2. indexOf returns
    // -1 when the hits run out, which also ends the loop.
    for (; at > 0; at = t.indexOf(q, at + 1))
      if (!t.at(at - 1).isLetterOrNumber()) {
        how = 2;
        break;
      }
  }
  return MatchScore{how, keyword, t.size()};
}

std::optional<MatchScore> itemMatch(const SelectionMenuItem &item, const QString &q) {
  std::optional<MatchScore> best = textMatch(item.name(), q, false);
  for (const QString &keyword : item.keywords()) {
    const std::optional<MatchScore> score = textMatch(keyword, q, true);
    // Only a strictly better keyword replaces the current best. With the filter "list", the label
    // "Bulleted list" scores 2, and a keyword "list" scores 0 and wins.
    if (score && (!best || *score < *best)) best = score;
  }
  return best;
}

// The rectangle of a caret at `at` in the overlay's coordinates; none while its line is not laid out.
std::optional<QRectF> caretInOverlay(EditorState &state, const Position &at, QWidget *editorView, QWidget *overlay) {
  const NodePtr node = state.getNodeAtPath(at.path());
  const std::optional<QRectF> rect =
      node && state.service().view ? state.service().view->cursorRectInGlobal(*node, at) : std::nullopt;
  if (!rect) return std::nullopt;
  auto *area = qobject_cast<QAbstractScrollArea *>(editorView);
  // The caret rectangle is taken as relative to the viewport where the view scrolls, then
  // converted through screen coordinates into the overlay's.
  QWidget *viewport = area ? area->viewport() : editorView;
  const QPoint topLeft = overlay->mapFromGlobal(viewport->mapToGlobal(rect->topLeft().toPoint()));
  return QRectF(topLeft, rect->size());
}

std::optional<SlashMenuPlacement> placementAt(EditorState &state, const Position &at, QWidget *editorView,
                                              QWidget *overlay) {
  const std::optional<QRectF> caret = caretInOverlay(state, at, editorView, overlay);
  if (!caret) return std::nullopt;
  return slashMenuPlacement(overlay->size(), *caret);
}

// A "/" typed before the editor's first frame (a note opened a moment ago): the card, open already,
// goes to the caret once that frame has laid the line out. Should the line still have no caret
// then, the menu closes as Escape closes it; should the editor go first, it closes too, so that no
// unseen card keeps the keyboard.
void placeAfterNextFrame(SlashMenuCard *card, QWidget *editorView, EditorState &state, const Position &at,
                         QWidget *overlay) {
  // Without an editor widget there is no frame to wait for, so the menu closes at once.
  auto *editor = qobject_cast<EditorViewWidget *>(editorWidgetAround(editorView));
  QPointer<SlashMenuCard> guard(card);
  if (!editor) {
    card->dismissToEditor();
    return;
  }
  // The card is the connection's context, so the connection ends with it. A card already placed,
  // or replaced by a newer menu, is left alone.
  QObject::connect(editor, &QObject::destroyed, card, [guard] {
    if (guard && guard.data() == openCard.data() && !guard->placed()) closeSlashMenu();
  });
  QPointer<QWidget> view(editorView);
  QPointer<QWidget> layer(overlay);
  QPointer<EditorState> stateGuard(&state);
  editor->addPostLayoutCallback([guard, view, layer, stateGuard, at] {
    // By the time the frame comes, this menu may have closed and another opened; comparing with
    // openCard keeps the callback from acting on a stale card.
    if (!guard || guard.data() != openCard.data() || guard->placed()) return;
    const std::optional<SlashMenuPlacement> placement =
        view && layer && stateGuard && !stateGuard->isDisposed() ? placementAt(*stateGuard, at, view, layer)
                                                                 : std::nullopt;
    if (placement)
      guard->place(*placement, layer->height());
    else
      guard->dismissToEditor();
  });
  // Requests a repaint, so a frame is due even if nothing else changes.
  editor->viewport()->update();
}

}  // namespace detail_slash_menu_overlay

namespace slashoverlay = detail_slash_menu_overlay;

// In a 1000 x 800 area, a caret from 500 to 520 has 280 px below it, so the card opens at top 524
// with at most 280 px. A caret from 680 to 700 has 100 px below, so the card opens upwards with
// bottom 124, 4 px above the caret, and at most 380 px.
SlashMenuPlacement slashMenuPlacement(const QSizeF &size, const QRectF &caret) {
  const double w = size.width();
  const double h = size.height();
  const double below = h - caret.bottom();
  const bool above = below < 200 && caret.top() > below;
  // The rightmost left edge that still leaves 8 px beside the card: 732 in an area 1000 px wide.
  // In an area too narrow for the card it falls back to 8, which also keeps the bounds of the next
  // clamp in order.
  const double upper = std::clamp(w - slashoverlay::cardWidth - 8, 8.0, std::max(8.0, w));
  SlashMenuPlacement placement;
  placement.left = std::clamp(caret.left(), 8.0, std::max(8.0, upper));
  if (above) {
    placement.bottom = h - caret.top() + 4;
    placement.maxHeight = std::clamp(caret.top(), 120.0, slashoverlay::maxCardHeight);
  } else {
    placement.top = caret.bottom() + 4;
    placement.maxHeight = std::clamp(below, 120.0, slashoverlay::maxCardHeight);
  }
  return placement;
}

QList<SlashGroup> filterSlashGroups(const QList<SlashGroup> &groups, const QString &filter) {
  if (filter.isEmpty()) return groups;
  const QString q = filter.toLower();
  struct Ranked {
    SlashGroup group;
    QList<slashoverlay::MatchScore> scores;
  };
  QList<Ranked> kept;
  for (const SlashGroup &group : groups) {
    Ranked ranked{SlashGroup{group.title, {}}, {}};
    for (const SelectionMenuItemPtr &item : group.items) {
      if (const std::optional<slashoverlay::MatchScore> score = slashoverlay::itemMatch(*item, q)) {
        ranked.group.items << item;
        ranked.scores << *score;
      }
    }
    // Dropping empty groups here is what makes scores.first() valid in the sort of the groups
    // below.
    if (ranked.group.items.isEmpty()) continue;
    // The closest matches first, within the group and among the groups; ties keep the menu's order.
    QList<qsizetype> order(ranked.scores.size());
    // Sorts indices instead of entries, so items and scores are rearranged together. Scores
    // ranking 3, 1, 1 give the order 1, 2, 0.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return ranked.scores[a] < ranked.scores[b]; });
    Ranked sorted{SlashGroup{group.title, {}}, {}};
    for (const qsizetype i : order) {
      sorted.group.items << ranked.group.items[i];
      sorted.scores << ranked.scores[i];
    }
    kept << sorted;
  }
  // Each group's first score is its best by now, so groups rank by their closest entry.
  std::stable_sort(kept.begin(), kept.end(), [](const Ranked &a, const Ranked &b) { return a.scores.first() < b.scores.first(); });
  QList<SlashGroup> out;
  for (const Ranked &ranked : kept) out << ranked.group;
  return out;
}

void closeSlashMenu() {
  if (!slashoverlay::openClose) return;
  // Emptied before the close function runs, so a nested call made while closing returns at the
  // first line. The card is hidden straight away and does not depend on when the popup deletes it.
  OverlayPopupClose close = std::exchange(slashoverlay::openClose, {});
  if (slashoverlay::openCard) slashoverlay::openCard->hide();
  slashoverlay::openCard = nullptr;
  close();
}

QWidget *openSlashMenuCard() { return slashoverlay::openCard.data(); }

QCoro::Task<bool> showSlashMenu(QWidget *context, EditorState &state, QList<SlashGroup> groups) {
  closeSlashMenu();
  // This check and the overlay check come before the "/" is inserted, so failing either leaves the
  // document untouched.
  if (!state.selection() || !state.selection()->isCollapsed()) co_return false;
  Overlay *overlay = context ? rootOverlayOf(context) : nullptr;
  if (!overlay) co_return false;
  const double areaHeight = overlay->height();
  TextTransforms::insertTextAtPosition(state, QStringLiteral("/"));
  if (!state.selection()) co_return false;
  // Taken after the insertion, so it lies behind the "/"; the card is placed by it, now or after
  // the next frame.
  const Position afterSlash = state.selection()->end();
  // The caret is read off the line with the "/" laid out: the line as the last frame left it gives
  // the caret's place before the "/".
  if (auto *editor = qobject_cast<EditorViewWidget *>(editorWidgetAround(context))) editor->layoutIfNeeded();
  const std::optional<SlashMenuPlacement> placement = slashoverlay::placementAt(state, afterSlash, context, overlay);
  QPointer<QWidget> editorView = context;
  QPointer<EditorState> guard(&state);
  // The builder yields no card if the state has gone. The last callback empties openClose when the
  // popup closes by another way than closeSlashMenu, such as a click outside.
  slashoverlay::openClose = showOverlayPopup(
      *overlay,
      [editorView, guard, groups, placement, areaHeight](QWidget *layer, OverlayPopupClose) -> QWidget * {
        if (!guard) return nullptr;
        auto *card = new slashoverlay::SlashMenuCard(editorView, *guard, groups, placement, areaHeight, layer);
        slashoverlay::openCard = card;
        card->show();
        card->setFocus(Qt::PopupFocusReason);
        return card;
      },
      [] { slashoverlay::openClose = {}; });
  // No caret rectangle yet: the card is open and has the focus, and gets its place after the next
  // layout.
  if (!placement && slashoverlay::openCard)
    slashoverlay::placeAfterNextFrame(static_cast<slashoverlay::SlashMenuCard *>(slashoverlay::openCard.data()), context,
                                      state, afterSlash, overlay);
  co_return true;
}
