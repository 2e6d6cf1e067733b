/*
 * Puts a floating find and replace panel into the editor's window and keeps it in step with the
 * note. Typing, key presses and button clicks go through a guard that logs exceptions to the
 * search service, whose signals then refresh the counter. Changes in the note queue one recount
 * per event-loop turn, and changes in the panel's content drive a short size animation on the
 * editor's clock. A single process-wide record holds the open bar, and closing deletes it at once,
 * so handlers running inside the bar put off their close request to a later turn. Before stepping
 * to a match, folded blocks that hide it are opened in a transaction of their own.
 */
#include "app/editing/note_find_bar.h"

#include <QApplication>
#include <QPointer>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/theme/material_icons.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"
#include "engine/editor/editor_component/service/scroll/tessel_scroll_service.h"
#include "engine/editor/find_replace/search_service_v3.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/clock.h"
#include "engine/infra/json_number.h"
#include "engine/infra/log.h"
#include "engine/toolkit_ext/editor_view_widget.h"

namespace detail_note_find_bar {

constexpr int buttonSize = 30;
constexpr int iconSize = 18;
constexpr int fieldWidth = 200;
constexpr int counterMinWidth = 80;
constexpr int counterSideSpace = 8;
constexpr int spacing = 8;
constexpr int radius = 8;
constexpr int frameMs = 16;
// The widest count the counter keeps room for, so that the panel does not move as counts come
// and go; more matches than that widen it.
constexpr int widestCountReserved = 888;

// Each button keeps its icon's name under this property, so that _applyLook can draw the icon
// again whenever the palette changes.
const char *iconProperty = "findBarIcon";

// No icon is drawn here: the name is only stored, and the button stays blank until _applyLook has
// run.
QToolButton *barButton(QWidget *parent, const char *icon, const QString &tooltip, const char *name) {
  auto *button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setProperty(iconProperty, QString::fromLatin1(icon));
  button->setIconSize(QSize(iconSize, iconSize));
  button->setFixedSize(buttonSize, buttonSize);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  // A round ink of the button's half width where the pointer rests, as the app's icon buttons have.
  button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px; padding: 0; background: transparent; }"
                                       "QToolButton:hover { background: palette(midlight); }"
                                       "QToolButton:pressed { background: palette(mid); }")
                            .arg(buttonSize / 2));
  return button;
}

// Border and padding add up to 8 px in both states (1 + 7 at rest, 2 + 6 with focus), so the text
// does not shift when the field gains the keyboard. Change them together.
QLineEdit *barField(QWidget *parent, const QString &hint, const char *name) {
  auto *field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setPlaceholderText(hint);
  field->setFixedSize(fieldWidth, buttonSize);
  // Outlined with the outline colour (2 px of the accent while it has the keyboard), radius 4,
  // 8 px of inner space on either side, over the panel's own colour.
  field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(dark); border-radius: 4px; padding: 0 7px;"
                                      " background: transparent; color: palette(text); }"
                                      "QLineEdit:focus { border: 2px solid palette(highlight); padding: 0 6px; }"));
  return field;
}

// The one open bar of the process and how it closes.
struct OpenBar {
  // Turns null by itself when the window deletes the bar as its child, so the record never points
  // at a dead bar.
  QPointer<NoteFindBar> bar;
  // The link from the editor state's disposal to dismissNoteFindBar, kept so that dismissing can
  // cut it before the bar is deleted.
  QMetaObject::Connection disposal;
};
OpenBar &openBar() {
  static OpenBar bar;
  return bar;
}

}  // namespace detail_note_find_bar

// Builds the widgets first, then connects them, and searches for the prefill last. The bar holds
// the editor state by reference, so the state must outlive it.
NoteFindBar::NoteFindBar(EditorViewWidget &editorView, EditorState &editorState, std::function<void()> onClose,
                         const QString &prefill, bool showReplace, QWidget *parent)
    : QFrame(parent),
      _editor(&editorView),
      _editorState(editorState),
      _clock(editorView.clock()),
      _onClose(std::move(onClose)),
      _search(std::make_unique<SearchServiceV3>(editorState)),
      _showReplace(showReplace) {
  const AppLocalizations &l10n = _texts();
  // Matched by the decrease in the destructor; the two must stay paired, or the count remains
  // raised after the bar is gone.
  keepEditorFocusNotifier().increase();
  setObjectName(QStringLiteral("noteFindBar"));
  // paintEvent draws the rounded panel itself, so no style sheet background is wanted beneath it.
  setAttribute(Qt::WA_StyledBackground, false);

  _content = new QWidget(this);
  auto *column = new QVBoxLayout(_content);
  const int inner = detail_note_find_bar::spacing;
  column->setContentsMargins(inner, inner, inner, inner);
  column->setSpacing(detail_note_find_bar::spacing);
  // Holds _content at its size hint whatever the panel's own size is; while the panel animates, it
  // simply uncovers or clips the content.
  column->setSizeConstraint(QLayout::SetFixedSize);

  auto *first = new QHBoxLayout();
  first->setSpacing(0);
  _toggle = detail_note_find_bar::barButton(_content, "expand_more", l10n.replace(), "replaceToggle");
  _find = detail_note_find_bar::barField(_content, l10n.search(), "noteFindField");
  // Set before textChanged is connected, so the prefill starts no search here; the constructor
  // runs it once at the end.
  _find->setText(prefill);
  _counter = new QLabel(_content);
  _counter->setObjectName(QStringLiteral("findCounter"));
  _counter->setContentsMargins(detail_note_find_bar::counterSideSpace, 0, detail_note_find_bar::counterSideSpace, 0);
  _counter->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _previous = detail_note_find_bar::barButton(_content, "arrow_upward", l10n.findPrev(), "findPrevious");
  _next = detail_note_find_bar::barButton(_content, "arrow_downward", l10n.findNext(), "findNext");
  _close = detail_note_find_bar::barButton(_content, "close", l10n.close(), "findClose");
  first->addWidget(_toggle);
  first->addWidget(_find);
  first->addWidget(_counter);
  first->addWidget(_previous);
  first->addWidget(_next);
  first->addWidget(_close);
  first->addStretch();
  column->addLayout(first);

  _replaceRow = new QWidget(_content);
  auto *second = new QHBoxLayout(_replaceRow);
  second->setContentsMargins(0, 0, 0, 0);
  second->setSpacing(0);
  // Leaves the toggle button's width free, so that the replace field stands exactly under the find
  // field.
  second->addSpacing(detail_note_find_bar::buttonSize);
  _replace = detail_note_find_bar::barField(_replaceRow, l10n.replace(), "noteReplaceField");
  second->addWidget(_replace);
  second->addSpacing(detail_note_find_bar::spacing);
  _replaceOne = detail_note_find_bar::barButton(_replaceRow, "find_replace", l10n.replace(), "replaceOne");
  _replaceAll = detail_note_find_bar::barButton(_replaceRow, "change_circle", l10n.replaceAll(), "replaceAll");
  second->addWidget(_replaceOne);
  second->addWidget(_replaceAll);
  second->addStretch();
  column->addWidget(_replaceRow, 0, Qt::AlignLeft);
  _showEditingControls();

  // Elevation 3: the panel floats over the window with a soft shadow.
  auto *shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(8);
  shadow->setOffset(0, 2);
  shadow->setColor(QColor(0, 0, 0, 77));
  setGraphicsEffect(shadow);
  _applyLook();
  // A language chosen while the bar is open reaches its words at once.
  if (LocalizationScope *scope = LocalizationScope::of(_editor ? static_cast<QObject *>(_editor.data()) : this)) {
    connect(scope, &LocalizationScope::localeChanged, this, [this] {
      _applyTexts();
      _applyLook();
      _updateCounter();
    });
  }

  // Both signals lead to the same refresh, because the counter shows the position as well as the
  // total.
  connect(_search.get(), &SearchServiceV3::matchesChanged, this, &NoteFindBar::_updateCounter);
  connect(_search.get(), &SearchServiceV3::selectedIndexChanged, this, &NoteFindBar::_updateCounter);
  connect(_find, &QLineEdit::textChanged, this, [this] { _guarded([this] { runSearch(); }); });
  connect(_find, &QLineEdit::returnPressed, this, [this] { _guarded([this] { navigate(false); }); });
  connect(_replace, &QLineEdit::returnPressed, this, [this] { _guarded([this] { replaceCurrent(); }); });
  connect(_previous, &QToolButton::clicked, this, [this] { _guarded([this] { navigate(true); }); });
  connect(_next, &QToolButton::clicked, this, [this] { _guarded([this] { navigate(false); }); });
  connect(_replaceOne, &QToolButton::clicked, this, [this] { _guarded([this] { replaceCurrent(); }); });
  connect(_replaceAll, &QToolButton::clicked, this, [this] { _guarded([this] { replaceAll(); }); });
  connect(_toggle, &QToolButton::clicked, this, [this] { setReplaceRowShown(!_showReplace); });
  // A note that may only be read offers no replacing; a share turned to writing offers it again.
  connect(&_editorState, &EditorState::editableChanged, this, [this] { _showEditingControls(); });
  connect(_close, &QToolButton::clicked, this, [this] {
    // Closing destroys this bar: leave the click handler first.
    QTimer::singleShot(0, this, [this] { _guarded([this] { if (_onClose) _onClose(); }); });
  });
  // The fields are watched for Escape and the content for layout requests. The window and the
  // editor are watched too, but showNoteFindBar installs those filters.
  _find->installEventFilter(this);
  _replace->installEventFilter(this);
  _content->installEventFilter(this);
  // The count follows the note, whatever changes it; once per turn, after the change.
  connect(&_editorState, &EditorState::transactionStream, this, [this](const TransactionEvent &event) {
    // The flag folds a burst into one recount: three transactions in the same turn queue a single
    // call.
    if (event.time != TransactionTime::after || _recountQueued) return;
    _recountQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Cleared before the rescan, so that a transaction arriving during or after it can queue
          // the next recount.
          _recountQueued = false;
          _guarded([this] { _followNote(); });
        },
        Qt::QueuedConnection);
  });
  // The search service brings a match's block to the top of the view; where the bar lies over
  // the editor (a window without a header), the match is scrolled out from under it.
  connect(&_editorState, &EditorState::selectionChanged, this, [this] {
    // Only selections made by the search count here; acting on the user's own caret moves would
    // scroll the note while they type or click.
    if (_editorState.selectionUpdateReason() != SelectionUpdateReason::searchHighlight || !_editorState.selection())
      return;
    if (!_editor) return;
    // The callback runs later, when the bar may already be closed, so it holds a guarded pointer
    // instead of `this`.
    QPointer<NoteFindBar> self = this;
    _editor->addPostLayoutCallback([self] {
      if (self) self->_guarded([&] { self->_keepMatchClear(); });
    });
    _editor->viewport()->update();
  });

  _content->adjustSize();
  // All three sizes start equal, so the bar opens at full size without animating, and a layout
  // request that asks for the same size changes nothing.
  _shown = _from = _to = contentSize();
  resize(_shown);
  if (!_find->text().isEmpty()) runSearch();
  _updateCounter();
  _find->selectAll();
  _find->setFocus(Qt::PopupFocusReason);
}

// Clears the highlight and gives back the focus hold taken in the constructor.
NoteFindBar::~NoteFindBar() {
  // Cut first, so that the clearing search below does not call _updateCounter on a bar being torn
  // down.
  disconnect(_search.get(), nullptr, this, nullptr);
  try {
    // An exception leaving a destructor would end the program, hence the catch around this call. A
    // disposed state is not touched at all.
    if (!_editorState.isDisposed()) _search->findAndHighlight(QString());
  } catch (const std::exception &error) {
    qCWarning(lcEditor) << "clearing the find highlight failed:" << error.what();
  }
  keepEditorFocusNotifier().decrease();
}

QColor NoteFindBar::panelColor() const {
  const QPalette &colors = palette();
  const bool dark = colors.color(QPalette::Window).lightness() < 128;
  // The window's palette carries the high surface container as its button colour.
  const QColor base = colors.color(QPalette::Button);
  // The share of black mixed into each channel: in a light theme a channel of 0.90 becomes 0.90 *
  // 0.94 = 0.846.
  const double black = dark ? 0.14 : 0.06;
  return QColor::fromRgbF(float(base.redF() * (1 - black)), float(base.greenF() * (1 - black)),
                          float(base.blueF() * (1 - black)));
}

const AppLocalizations &NoteFindBar::_texts() const {
  // The window may stand outside the language scope of the screen the editor is part of.
  return viewTexts(_editor ? static_cast<const QObject *>(_editor.data()) : this);
}

QSize NoteFindBar::contentSize() const { return _content->sizeHint(); }

// Showing or hiding the row makes the content's layout ask for a new size; eventFilter sees that
// request and _followContent animates the panel. _applyLook turns the toggle's arrow.
void NoteFindBar::setReplaceRowShown(bool shown) {
  _showReplace = shown;
  _showEditingControls();
  _applyLook();
}

// _showReplace is left alone when the note is read-only, so a row that was open comes back once
// the note can be edited again.
void NoteFindBar::_showEditingControls() {
  const bool editable = _editorState.editable();
  _toggle->setVisible(editable);
  _replaceRow->setVisible(editable && _showReplace);
}

// Covers tooltips, accessible names and placeholders only. The counter's text depends on the
// search and its width on the language, so the locale handler also calls _applyLook and
// _updateCounter.
void NoteFindBar::_applyTexts() {
  const AppLocalizations &l10n = _texts();
  const std::pair<QToolButton *, QString> tips[] = {
      {_toggle, l10n.replace()},  {_previous, l10n.findPrev()},      {_next, l10n.findNext()},
      {_close, l10n.close()},     {_replaceOne, l10n.replace()}, {_replaceAll, l10n.replaceAll()},
  };
  for (const auto &[button, tip] : tips) {
    button->setToolTip(tip);
    button->setAccessibleName(tip);
  }
  _find->setPlaceholderText(l10n.search());
  _replace->setPlaceholderText(l10n.replace());
}

// Icons are drawn in a fixed ink and do not follow the palette on their own, so this has to run
// after each palette change as well as after the toggle flips.
void NoteFindBar::_applyLook() {
  const QColor ink = palette().color(QPalette::PlaceholderText);
  for (QToolButton *button : {_toggle, _previous, _next, _close, _replaceOne, _replaceAll}) {
    QString icon = button->property(detail_note_find_bar::iconProperty).toString();
    // The toggle's stored name is only its starting icon; the arrow shown depends on whether the
    // row is open.
    if (button == _toggle) icon = _showReplace ? QStringLiteral("expand_less") : QStringLiteral("expand_more");
    button->setIcon(materialIcon(icon, ink, detail_note_find_bar::iconSize));
  }
  QFont small = _counter->font();
  small.setPixelSize(12);
  _counter->setFont(small);
  QPalette counterColors = _counter->palette();
  counterColors.setColor(QPalette::WindowText, palette().color(QPalette::Text));
  _counter->setPalette(counterColors);
  const AppLocalizations &l10n = _texts();
  // Measured with the 12 px font just set. If the longer text takes 90 px, the label gets 91 + 2 *
  // 8 = 107 px; with short texts the floor is 80 + 16 = 96 px.
  const QFontMetrics metrics(small);
  int widest = detail_note_find_bar::counterMinWidth;
  const int most = detail_note_find_bar::widestCountReserved;
  for (const QString &text : {l10n.noResults(), l10n.findCounter(most, most)})
    widest = std::max(widest, metrics.horizontalAdvance(text) + 1);
  _counter->setMinimumWidth(widest + 2 * detail_note_find_bar::counterSideSpace);
  update();
}

// The base class handles the event first, so the palette or parent read afterwards is already the
// new one.
bool NoteFindBar::event(QEvent *event) {
  const bool handled = QFrame::event(event);
  switch (event->type()) {
    case QEvent::PaletteChange:
      _applyLook();
      break;
    case QEvent::Show:
    case QEvent::ParentChange:
      _place();
      break;
    default:
      break;
  }
  return handled;
}

void NoteFindBar::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(panelColor());
  painter.drawRoundedRect(QRectF(rect()), detail_note_find_bar::radius, detail_note_find_bar::radius);
}

// Moves the panel towards the content's size, while the content itself takes that size at once.
void NoteFindBar::_followContent() {
  const QSize target = contentSize();
  _content->resize(target);
  // Layout requests that leave the target as it is must not restart a running animation.
  if (target == _to) return;
  _to = target;
  // A hidden bar has nothing to animate, so it jumps to the size.
  if (!isVisible()) {
    _shown = _from = target;
    _place();
    return;
  }
  // Starts from the size on screen, so toggling the row halfway through turns the movement around
  // without a jump.
  _from = _shown;
  _animationStart = _clock.monotonicMs();
  if (!_sizeTicker) {
    _sizeTicker = _clock.createTimer(this);
    _sizeTicker->setSingleShot(true);
    connect(_sizeTicker.get(), &ClockTimer::timeout, this, [this] { _stepSize(); });
  }
  _sizeTicker->start(detail_note_find_bar::frameMs);
}

// One frame of a linear animation, which then schedules the next. Growing from 46 to 86 px in
// height, 50 ms in, gives t = 0.25 and a height of 56.
void NoteFindBar::_stepSize() {
  const int64_t elapsed = _clock.monotonicMs() - _animationStart;
  // Clamping makes a late frame land exactly on the target. At 190 ms the next frame is set for 10
  // ms later instead of 16.
  const double t = std::clamp(double(elapsed) / sizeAnimationMs, 0.0, 1.0);
  _shown = QSize(int(std::lround(_from.width() + (_to.width() - _from.width()) * t)),
                 int(std::lround(_from.height() + (_to.height() - _from.height()) * t)));
  _place();
  // The last frame falls on the animation's end, so that it takes its 200 ms and not a frame more.
  if (t < 1) _sizeTicker->start(int(std::min<int64_t>(detail_note_find_bar::frameMs, sizeAnimationMs - elapsed)));
}

// Run on show, on a change of parent, on window resizes and on each animation frame. In a window
// 1000 px wide, a 420 px bar stands at x = 1000 - 40 - 420 = 540.
void NoteFindBar::_place() {
  QWidget *window = parentWidget();
  if (!window) return;
  resize(_shown);
  // A window too narrow for bar and margin pins the bar to the left edge instead of pushing it to
  // a negative x.
  move(std::max(0, window->width() - rightMargin - _shown.width()), topMargin);
  raise();
  update();
}

// Runs one turn after the editor was hidden, when a brief hide is already over. An editor that no
// longer exists counts as not shown. _onClose may delete this bar, so nothing may follow it.
void NoteFindBar::_closeUnlessEditorShown() {
  if (_editor && _editor->isVisible()) return;
  if (_onClose) _onClose();
}

// The counter is refreshed directly as well as by signal, because it also depends on the field's
// text: going from an empty field to a word without matches must show "no results" though the
// match count stays zero.
void NoteFindBar::runSearch() {
  _search->findAndHighlight(_find->text());
  _updateCounter();
}

// Runs from a queued call, so the state may have been disposed since the change that asked for it.
void NoteFindBar::_followNote() {
  if (_find->text().isEmpty() || _editorState.isDisposed()) return;
  _search->rescan();
  _updateCounter();
}

// Steps to the next or previous match, wrapping at both ends, and unfolds the blocks that hide it
// first.
void NoteFindBar::navigate(bool up) {
  const qsizetype n = _search->matches().size();
  if (n > 0) {
    const int k = _search->selectedIndex();
    // Works out where the service will land, only to know which block to unfold; the service makes
    // the step itself, so both must wrap alike. With 5 matches, up from 0 or from -1 gives 4, and
    // down from 4 gives 0.
    const int next = up ? (k <= 0 ? int(n) - 1 : k - 1) : (k >= n - 1 ? 0 : k + 1);
    if (expandFoldsOver(_editorState, _search->matches().at(next).path())) {
      // The unfolded blocks are laid out first; then the match is selected and scrolled to.
      QPointer<NoteFindBar> self = this;
      QTimer::singleShot(0, this, [self, up] {
        if (!self) return;
        self->_search->navigateToMatch(up);
        self->_find->setFocus(Qt::OtherFocusReason);
      });
      // The deferred step focuses the find field itself, so the refocus timer below is not needed
      // on this path.
      return;
    }
    _search->navigateToMatch(up);
  }
  if (!_refocus) {
    _refocus = _clock.createTimer(this);
    connect(_refocus.get(), &ClockTimer::timeout, this, [this] { _find->setFocus(Qt::OtherFocusReason); });
  }
  _refocus->start(refocusDelayMs);
}

// Collects the folded ancestors first, then the folded headings before the top-level block, and
// opens them all together.
bool expandFoldsOver(EditorState &state, const Path &path) {
  NodePtr node = state.getNodeAtPath(path);
  if (!node) return false;
  // Only a boolean true counts as folded; a missing attribute or a value of another type means
  // open.
  auto folded = [](const Node &block) {
    const auto it = block.attributes().find("collapsed");
    return it != block.attributes().end() && it->is_boolean() && it->get<bool>();
  };
  QList<NodePtr> callouts;
  QList<NodePtr> others;
  // Stops below the root, which has no parent. The block at `path` is not checked either, since
  // its own fold hides what is under it and not the block itself.
  for (Node *up = node->parent(); up && up->parent(); up = up->parent()) {
    if (!folded(*up)) continue;
    // The walk uses raw parent pointers, while the transaction needs a NodePtr, so each ancestor
    // is looked up again by its path.
    NodePtr ancestor = state.getNodeAtPath(up->path());
    if (!ancestor) continue;
    if (up->type() == QLatin1String("callout")) {
      callouts << ancestor;
    } else {
      // Folded ancestors of other types are left as they are.
      static const QStringList lists{QStringLiteral("bulleted_list"), QStringLiteral("numbered_list"),
                                     QStringLiteral("todo_list"), QStringLiteral("heading")};
      if (lists.contains(up->type())) others << ancestor;
    }
  }
  // A folded heading hides the blocks after it up to the next heading of its level or higher.
  NodePtr top = node;
  while (top->parent() && top->parent()->parent()) top = state.getNodeAtPath(top->parent()->path());
  // A heading without a level counts as level 1, as does one whose level jsonWholeNumber gives no
  // value for.
  auto levelOf = [](const Node &heading) {
    const auto level = heading.attributes().find("level");
    return level != heading.attributes().end() ? int(jsonWholeNumber(*level, 1, 6).value_or(1)) : 1;
  };
  // Only headings of a level below `bound` can hold the block. For a block that is not a heading
  // it starts at 7, one past the deepest level, so the nearest heading before it qualifies.
  int bound = top->type() == QLatin1String("heading") ? levelOf(*top) : 7;
  // Walks back through the sections that enclose the block. From a paragraph preceded, nearest
  // first, by levels 3, 2, 3 and 1, the bound goes 7, 3, 2, skips the second 3, then reaches 1 and
  // stops, since nothing ranks higher.
  for (NodePtr before = top->previousSibling(); before && bound > 1; before = before->previousSibling()) {
    if (before->type() != QLatin1String("heading")) continue;
    const int level = levelOf(*before);
    if (level >= bound) continue;
    if (folded(*before)) others << before;
    // Lowered for open headings too: an open level 2 heading still ends the section of any level 2
    // or deeper heading before it.
    bound = level;
  }
  // No transaction is applied when nothing was folded; navigate relies on false to step at once.
  if (callouts.isEmpty() && others.isEmpty()) return false;
  Transaction transaction = state.transaction();
  for (const NodePtr &block : callouts + others) transaction.updateNode(block, Json{{"collapsed", false}});
  // Keeps the current selection through the unfolding, which changes attributes only.
  transaction.selectionAfter = state.selection();
  state.apply(std::move(transaction));
  return true;
}

// Runs after the editor's layout, when the selection rectangles belong to the match just chosen.
// Without rectangles or a scroll service it does nothing.
void NoteFindBar::_keepMatchClear() {
  TesselScrollService *scroll = _editorState.scrollService();
  if (!_editor || !scroll || !isVisible() || _editorState.isDisposed()) return;
  const QList<QRectF> rects = _editorState.selectionRects();
  if (rects.isEmpty()) return;
  // Selection rectangles are in the editor viewport's coordinates.
  QWidget *viewport = _editor->viewport();
  // The bar is a child of the window and not of the viewport, so its corner goes through global
  // coordinates to be comparable with the match.
  const QRectF bar(viewport->mapFromGlobal(mapToGlobal(QPoint(0, 0))), QSizeF(size()));
  const QRectF match = rects.first();
  if (!bar.intersects(match)) return;
  // The rectangle to reveal is stretched upwards by the bar's bottom edge plus the gap. With the
  // bar ending at y = 100 it starts 108 px above the match, so once all of it is in view the match
  // stands clear below the bar.
  const double clearance = bar.bottom() + matchGapBelowBar;
  scroll->revealRect(match.adjusted(0, -clearance, 0, 0), 0);
}

// An empty replace field is passed on here, whereas replaceAll does nothing with one.
void NoteFindBar::replaceCurrent() { _search->replaceSelectedWord(_replace->text()); }

void NoteFindBar::replaceAll() {
  if (_replace->text().isEmpty()) return;
  _search->replaceAllMatches(_replace->text());
  // The service forgets its matches after replacing them all without telling anyone; search
  // again so that the counter shows what is left.
  runSearch();
}

// A snapshot for reopenNoteFindBar. It must be taken while the bar still exists and before the
// keyboard moves, since the focus is read live.
NoteFindBarKept NoteFindBar::kept() const {
  NoteFindBarKept kept;
  kept.find = _find->text();
  kept.replace = _replace->text();
  kept.replaceShown = _showReplace;
  kept.matchIndex = _search->selectedIndex();
  // The caret is recorded only for the field that has the keyboard; in the other cases it stays 0.
  if (_find->hasFocus()) {
    kept.focus = NoteFindBarKept::Focus::findField;
    kept.cursor = _find->cursorPosition();
  } else if (_replace->hasFocus()) {
    kept.focus = NoteFindBarKept::Focus::replaceField;
    kept.cursor = _replace->cursorPosition();
  }
  else if (_editor && (_editor->hasFocus() || _editor->isAncestorOf(QApplication::focusWidget())))
    kept.focus = NoteFindBarKept::Focus::editor;
  return kept;
}

// An index out of range is ignored, which covers the -1 of a bar without a current match and a
// note that now has fewer matches.
void NoteFindBar::showMatch(int index) {
  const qsizetype n = _search->matches().size();
  if (index < 0 || index >= n) return;
  // The service steps from the match before, which also selects and scrolls to the one asked for.
  _search->setSelectedIndex(index == 0 ? int(n) - 1 : index - 1);
  _search->navigateToMatch(false);
  _updateCounter();
}

// An empty field shows nothing at all, as distinct from a search that found nothing. The service
// counts from 0, so index 2 of 7 matches is shown as 3 of 7.
void NoteFindBar::_updateCounter() {
  const AppLocalizations &l10n = _texts();
  const qsizetype total = _search->matches().size();
  if (_find->text().isEmpty()) _counter->clear();
  else if (total == 0) _counter->setText(l10n.noResults());
  else _counter->setText(l10n.findCounter(_search->selectedIndex() + 1, int(total)));
}

// Serves the two fields, the content, the window and the editor. Apart from Escape, events are
// only observed and still reach their target.
bool NoteFindBar::eventFilter(QObject *watched, QEvent *event) {
  if ((watched == _find || watched == _replace) && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape) {
      // Deferred because closing deletes the field whose key press is being handled right now.
      QTimer::singleShot(0, this, [this] { _guarded([this] { if (_onClose) _onClose(); }); });
      return true;
    }
  }
  if (watched == _content && event->type() == QEvent::LayoutRequest) {
    // After the layout has answered the request: the content's new size.
    QTimer::singleShot(0, this, [this] { _followContent(); });
  } else if (watched == parentWidget() && event->type() == QEvent::Resize) {
    // The bar is placed by the window's width, so it has to move along with each resize.
    _place();
  } else if (watched == _editor && event->type() == QEvent::Hide && !event->spontaneous()) {
    // A page moved between layouts hides its editor for a moment; a tab left keeps it hidden.
    QTimer::singleShot(0, this, [this] { _guarded([this] { _closeUnlessEditorShown(); }); });
  }
  return QFrame::eventFilter(watched, event);
}

// Accepting the key ends its way up through the parent widgets.
void NoteFindBar::keyPressEvent(QKeyEvent *event) { event->accept(); }

// Logs a std::exception instead of letting it travel into Qt's event handling. It is static and
// touches no member after the action, so an action may close and delete the bar.
void NoteFindBar::_guarded(const std::function<void()> &action) {
  try {
    action();
  } catch (const std::exception &error) {
    qCWarning(lcEditor) << "find bar action failed:" << error.what();
  }
}

// Deletes the bar at once, so code running inside one of its handlers must defer the call.
void dismissNoteFindBar() {
  detail_note_find_bar::OpenBar &open = detail_note_find_bar::openBar();
  QObject::disconnect(open.disposal);
  // The record is emptied before the delete, so a second call made during the teardown finds no
  // bar and does nothing.
  NoteFindBar *bar = open.bar;
  open = detail_note_find_bar::OpenBar();
  delete bar;
}

NoteFindBar *openNoteFindBar() { return detail_note_find_bar::openBar().bar; }

// The window becomes the bar's parent and owner, while the process-wide record decides when it
// closes.
NoteFindBar *showNoteFindBar(EditorViewWidget &editorView, EditorState &editorState, const QString &prefill,
                             bool showReplace) {
  // The old bar goes first, so its destructor clears its highlight before the new bar's search
  // sets one.
  dismissNoteFindBar();
  QWidget *window = editorView.window();
  if (!window) return nullptr;
  auto *bar = new NoteFindBar(editorView, editorState, [] { dismissNoteFindBar(); }, prefill, showReplace, window);
  detail_note_find_bar::OpenBar &open = detail_note_find_bar::openBar();
  open.bar = bar;
  // The bar is the context object, so the connection ends with it.
  open.disposal = QObject::connect(&editorState, &EditorState::disposeNotifierChanged, bar, [] { dismissNoteFindBar(); });
  // An editor torn down with its bar open takes the bar with it.
  QObject::connect(&editorView, &QObject::destroyed, bar, [bar] {
    // Acts only while this bar is still the recorded one, so that another bar is never closed by
    // mistake.
    if (detail_note_find_bar::openBar().bar == bar) dismissNoteFindBar();
  });
  // Installed before the bar is shown, so that no resize of the window or hiding of the editor is
  // missed. Qt drops the filters when the bar is destroyed.
  window->installEventFilter(bar);
  editorView.installEventFilter(bar);
  bar->show();
  bar->findField()->setFocus(Qt::PopupFocusReason);
  return bar;
}

// The search for the kept words has already run inside the constructor when showMatch is called,
// so the index refers to fresh matches. The focus is settled last, because opening the bar moves
// it.
NoteFindBar *reopenNoteFindBar(EditorViewWidget &editorView, EditorState &editorState, const NoteFindBarKept &kept) {
  // Opening gives the find field the keyboard; whoever had it before keeps it.
  const QPointer<QWidget> focused = QApplication::focusWidget();
  NoteFindBar *bar = showNoteFindBar(editorView, editorState, kept.find, kept.replaceShown);
  if (!bar) return nullptr;
  bar->replaceField()->setText(kept.replace);
  bar->showMatch(kept.matchIndex);
  switch (kept.focus) {
    case NoteFindBarKept::Focus::findField:
      // Not the whole text selected, as a fresh bar has it: what is typed next goes where it went.
      bar->findField()->setCursorPosition(kept.cursor);
      break;
    case NoteFindBarKept::Focus::replaceField:
      // The replace row is hidden when the note can no longer be edited; the find field then keeps
      // the keyboard.
      if (!bar->replaceField()->isVisibleTo(bar)) break;
      bar->replaceField()->setFocus(Qt::OtherFocusReason);
      bar->replaceField()->setCursorPosition(kept.cursor);
      break;
    case NoteFindBarKept::Focus::editor:
      editorView.setFocus(Qt::OtherFocusReason);
      break;
    case NoteFindBarKept::Focus::elsewhere:
      if (focused) focused->setFocus(Qt::OtherFocusReason);
      break;
  }
  return bar;
}

// The editor is asked for at each key press and not when the commands are made, so they follow
// whichever editor is current.
CommandShortcutEvents noteFindCommands(std::function<EditorViewWidget *()> editorView) {
  auto open = [editorView](bool replace) {
    return [editorView, replace](EditorState &state) {
      EditorViewWidget *view = editorView ? editorView() : nullptr;
      // Without an editor the key is reported as ignored and nothing opens.
      if (!view) return KeyEventResult::ignored;
      // Opens with an empty find field, so no search runs until something is typed. A bar that is
      // already open is replaced and its words are dropped.
      showNoteFindBar(*view, state, QString(), replace);
      return KeyEventResult::handled;
    };
  };
  return {
      std::make_shared<CommandShortcutEvent>(QStringLiteral("show the find dialog"), QStringLiteral("ctrl+f"),
                                             [] { return QStringLiteral("Zoeken"); }, open(false),
                                             QStringLiteral("cmd+f")),
      std::make_shared<CommandShortcutEvent>(QStringLiteral("show the find and replace dialog"),
                                             QStringLiteral("ctrl+h"),
                                             [] { return QStringLiteral("Zoeken en vervangen"); }, open(true),
                                             QStringLiteral("cmd+alt+f")),
  };
}
