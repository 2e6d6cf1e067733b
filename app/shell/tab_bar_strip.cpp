/*
 * Shows the open tabs in one row, in two rows or behind one drop-down button, as tabStripLayout()
 * chooses from the width and the number of tabs. setTabs() takes the list and the active id and
 * goes on to rebuild(), which updates the tab widgets in place or makes them anew; a new width or
 * palette leads there too. Clicks and drags leave through the callbacks. The strip does not change
 * its own list on them, so their result shows once setTabs() is called again.
 */
#include "app/shell/tab_bar_strip.h"

#include <QHBoxLayout>
#include <cmath>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>

#include "app/blocks/menu_icon_size.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/note_session/tabs_controller.h"
#include "app/theme/material_icons.h"
#include "app/widgets/tool_tip_delay.h"

namespace detail_tab_bar_strip {

// The texts callback goes first; without one the texts are looked up from the view.
const AppLocalizations &textsOf(const TabBarStripCallbacks &callbacks, const QWidget *view) {
  return callbacks.texts ? callbacks.texts() : viewTexts(view);
}

// One tab: pin mark, unsaved dot, title and close button; click activates, right click opens the
// context menu, a press and drag moves it.
class StripTab : public QWidget {
 public:
  // The title as tooltip waits less than the style's wait: a cut title is read often.
  static constexpr int toolTipDelayMs = 600;

  // setItem() comes last because it fills the row, title and close button made before it.
  StripTab(const TabStripItem &item, bool active, TabBarStrip *strip, int index, const TabBarStripCallbacks &callbacks)
      : QWidget(strip), _strip(strip), _callbacks(callbacks) {
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(10, 2, 2, 0);
    _row->setSpacing(0);
    _title = new QLabel(this);
    _title->setMinimumWidth(10);
    // Ignored keeps a long title from asking for more width: the label takes what the close button
    // and marks leave.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _row->addWidget(_title, 1);
    _close = new QToolButton(this);
    _close->setObjectName(QStringLiteral("tabClose"));
    _close->setAutoRaise(true);
    _close->setIconSize(QSize(14, 14));
    _close->setFixedSize(24, 24);
    _close->setToolTip(textsOf(_callbacks, this).close());
    QObject::connect(_close, &QToolButton::clicked, this, [this] {
      // The id is read at the click, not when connecting, since setItem() can put another note in
      // this tab.
      if (_callbacks.onClose) _callbacks.onClose(_item.noteId);
    });
    _row->addWidget(_close);
    setToolTipDelay(*this, toolTipDelayMs);
    setItem(item, active, index);
  }

  // Shows `item` at `index`: a tab is kept as the notes in it change (a switch in the same tab
  // changes its title only), and only what looks different is done again.
  void setItem(const TabStripItem &item, bool active, int index) {
    // On the first call _active is still its default false, so an inactive tab would look
    // unchanged and get no font, colour or icon. The comparisons must also run before _item and
    // _active are overwritten below.
    const bool first = !_set;
    const bool lookChanged = first || active != _active;
    const bool marksChanged = first || item.pinned != _item.pinned || item.dirty != _item.dirty;
    _set = true;
    _index = index;
    _active = active;
    _item = item;
    setObjectName(QStringLiteral("tab-") + item.noteId);
    const QString shown = item.title.isEmpty() ? QStringLiteral("\u2014") : item.title;
    setToolTip(shown);
    const QColor text = active ? palette().color(QPalette::WindowText) : palette().color(QPalette::PlaceholderText);
    if (lookChanged) {
      // The medium body style: 14 px.
      QFont f = _title->font();
      f.setPixelSize(14);
      f.setWeight(active ? QFont::DemiBold : QFont::Normal);
      _title->setFont(f);
      _title->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
      _close->setIcon(materialIcon(QStringLiteral("close"), text, 14));
    }
    // The pin is drawn in the text colour, so a change of look makes the marks again even when
    // neither flag changed.
    if (lookChanged || marksChanged) showMarks(text);
    _title->setText(shown);
    update();
  }

 protected:
  // Eliding starts from _item.title, not from the label's text, which may already be cut; a tab
  // that grows wider so gets its full title back.
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    if (_active) p.fillRect(rect(), palette().color(QPalette::Base));
    if (_active) p.fillRect(QRect(0, 0, width(), 2), palette().color(QPalette::Highlight));
    p.fillRect(QRect(width() - 1, 0, 1, height()), palette().color(QPalette::Mid));
    // The title is elided to the room it gets.
    _title->setText(_title->fontMetrics().elidedText(_item.title.isEmpty() ? QStringLiteral("\u2014") : _item.title,
                                                     Qt::ElideRight, std::max(10, _title->width())));
  }
  void changeEvent(QEvent *event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) _close->setToolTip(textsOf(_callbacks, this).close());
  }
  // A left press only notes where it began, since activating waits for the release, when it is
  // known whether this was a drag. The start is kept twice: in the tab's coordinates for the drag
  // threshold and in the strip's for the movement itself.
  void mousePressEvent(QMouseEvent *event) override {
    if (event->button() == Qt::RightButton) {
      if (_callbacks.onContextMenu) _callbacks.onContextMenu(_item.noteId, event->globalPosition().toPoint());
      return;
    }
    if (event->button() == Qt::LeftButton) {
      _pressX = event->position().x();
      _pressStripX = mapTo(_strip, event->position().toPoint()).x();
      _dragging = false;
    }
  }
  void mouseMoveEvent(QMouseEvent *event) override {
    if (!(event->buttons() & Qt::LeftButton) || !_strip->reorderable()) return;
    // Up to 8 px of movement still counts as a click. The tab has not moved yet, so its own
    // coordinates will do here; afterwards it moves under the pointer and only the strip's stay
    // steady. With the tab at 200, a press at 250 and the pointer at 310, it goes to 260.
    if (!_dragging && std::abs(event->position().x() - _pressX) > 8) {
      _dragging = true;
      _homeX = x();
      // Puts the dragged tab above its neighbours while it passes over them.
      raise();
    }
    // The dragged tab follows the pointer along the row.
    if (_dragging) move(int(std::lround(_homeX + mapTo(_strip, event->position().toPoint()).x() - _pressStripX)), y());
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    if (event->button() != Qt::LeftButton) return;
    if (_dragging) {
      _dragging = false;
      const double x = mapTo(_strip, event->position().toPoint()).x();
      // The target is a gap in the full list, found by counting the other tabs whose centre lies
      // left of the pointer. With four tabs 100 wide from 0, tab 1 dropped at 260 has passed tabs
      // 0 and 2, which gives 2; counting itself makes it 3, the gap after tab 2.
      int target = 0;
      const QList<QWidget *> tabs = _strip->tabWidgets();
      for (QWidget *t : tabs)
        if (t != this && x > t->geometry().center().x()) ++target;
      // Past the tabs before its own place the dragged tab counts itself too.
      if (target >= _index) ++target;
      // Back to its place before the drop is reported: rebuild() does not position the widgets it
      // keeps, so the tab would otherwise stay where it was let go.
      move(int(_homeX), y());
      _strip->dropTab(_index, target);
      return;
    }
    if (_callbacks.onActivate) _callbacks.onActivate(_item.noteId);
  }

 private:
  // The pin mark and the unsaved dot in front of the title, made again as they come and go.
  void showMarks(const QColor &text) {
    // The marks are the first _marks items of the row, so each round takes item 0. Deleting a
    // layout item leaves its widget alive, so both are deleted; for a gap widget() is null, which
    // delete accepts.
    for (; _marks > 0; --_marks) {
      QLayoutItem *mark = _row->takeAt(0);
      delete mark->widget();
      delete mark;
    }
    if (_item.pinned) {
      auto *pin = new QLabel(this);
      pin->setPixmap(materialIconPixmap(QStringLiteral("push_pin"), text, 12, devicePixelRatioF()));
      // _marks is both the insert position and the count for the next clearing, and a gap counts
      // as an item. A pinned, unsaved note gives pin 0, gap 1, dot 2, gap 3 and _marks 4, with the
      // title following.
      _row->insertWidget(_marks++, pin);
      _row->insertSpacing(_marks++, 4);
    }
    if (_item.dirty) {
      auto *dot = new QLabel(this);
      dot->setObjectName(QStringLiteral("tabDirtyDot"));
      dot->setFixedSize(8, 8);
      dot->setStyleSheet(
          QStringLiteral("background: %1; border-radius: 4px;").arg(palette().color(QPalette::Highlight).name()));
      _row->insertWidget(_marks++, dot);
      _row->insertSpacing(_marks++, 6);
    }
  }

  TabStripItem _item;
  bool _active = false;
  TabBarStrip *_strip;
  int _index = 0;
  TabBarStripCallbacks _callbacks;
  QHBoxLayout *_row = nullptr;
  QLabel *_title = nullptr;
  QToolButton *_close = nullptr;
  // The layout items in front of the title that are marks and their gaps.
  int _marks = 0;
  // Whether setItem() has run once, so that its first call does everything.
  bool _set = false;
  double _pressX = 0;
  double _pressStripX = 0;
  // The tab's x when the drag began: the base for following the pointer and the place it returns
  // to on release.
  double _homeX = 0;
  bool _dragging = false;
};

// The strip's compact form: its label in one line, cut off with an ellipsis where it does not fit,
// followed by a drop-down arrow; a press opens the list of the tabs.
class DropdownButton : public QToolButton {
 public:
  static constexpr int padding = 12;
  static constexpr int arrowSize = 24;
  // The widest a tab's title is shown in the list (a menu is at most 280 wide).
  static constexpr int titleWidth = 200;

  // Keeps the full label for painting and as tooltip; InstantPopup opens the menu that rebuild()
  // attaches on a press.
  DropdownButton(const QString &label, QWidget *parent) : QToolButton(parent), _label(label) {
    setObjectName(QStringLiteral("tabDropdown"));
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setText(label);
    setToolTip(label);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    if (underMouse() || isDown()) {
      QColor wash = palette().color(QPalette::WindowText);
      wash.setAlphaF(0.06f);
      p.fillRect(rect(), wash);
    }
    const QColor ink = palette().color(QPalette::WindowText);
    // A button 300 wide leaves the label 300 - 24 - 24 = 252. The arrow follows the end of the
    // shown text, not the button's right edge, so a short label has it close by.
    const int room = std::max(0, width() - 2 * padding - arrowSize);
    const QString shown = fontMetrics().elidedText(_label, Qt::ElideRight, room);
    const QRect textRect(padding, 0, fontMetrics().horizontalAdvance(shown), height());
    p.setPen(ink);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
    p.setFont(materialIconFont(arrowSize));
    p.drawText(QRect(textRect.right() + 1, (height() - arrowSize) / 2, arrowSize, arrowSize), Qt::AlignCenter,
               QStringLiteral("arrow_drop_down"));
  }

 private:
  QString _label;
};

}  // namespace detail_tab_bar_strip

// Reparenting gives the strip ownership of the leading widget. The height is fixed here in policy
// only; its value comes from rebuild().
TabBarStrip::TabBarStrip(TabBarStripCallbacks callbacks, QWidget *leading, QWidget *parent)
    : QWidget(parent), _callbacks(std::move(callbacks)), _leading(leading) {
  setObjectName(QStringLiteral("tabBarStrip"));
  if (_leading) _leading->setParent(this);
  _new = new QToolButton(this);
  _new->setObjectName(QStringLiteral("tabNew"));
  _new->setAutoRaise(true);
  _new->setIcon(materialIcon(QStringLiteral("add"), palette().color(QPalette::WindowText), 18));
  _new->setFixedSize(40, 40);
  applyTexts();
  connect(_new, &QToolButton::clicked, this, [this] {
    if (_callbacks.onNew) _callbacks.onNew();
  });
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TabBarStrip::setTabs(const QList<TabStripItem> &tabs, const std::optional<QString> &activeId) {
  // The width is part of the test, so the same tabs are still laid out again if the strip was last
  // built for another width.
  if (tabs == _tabs && activeId == _activeId && _builtForWidth == width()) return;
  _tabs = tabs;
  _activeId = activeId;
  rebuild();
}

// A negative target means there is nothing to move, and onReorder is not called. _tabs stays as it
// is either way.
void TabBarStrip::dropTab(int from, int to) {
  const int target = shell_layout::tabDropTarget(from, to);
  if (target >= 0 && _callbacks.onReorder) _callbacks.onReorder(from, target);
}

QSize TabBarStrip::sizeHint() const { return QSize(400, static_cast<int>(_layout.height)); }
QSize TabBarStrip::minimumSizeHint() const { return QSize(84, static_cast<int>(_layout.height)); }

void TabBarStrip::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // A change of height alone needs no new layout.
  if (_builtForWidth != width()) rebuild();
}

void TabBarStrip::rebuild() {
  const int n = static_cast<int>(_tabs.size());
  const shell_layout::TabStripLayout layout = shell_layout::tabStripLayout(width(), n, _leading != nullptr);
  // Tabs laid out as before keep their widgets and show their notes now.
  if (layout.mode == _layout.mode && layout.tabWidth == _layout.tabWidth && _builtForWidth == width() &&
      layout.mode != shell_layout::TabStripMode::dropdown && _tabWidgets.size() == n) {
    for (int i = 0; i < n; ++i)
      static_cast<detail_tab_bar_strip::StripTab *>(_tabWidgets[i])
          ->setItem(_tabs[i], _activeId && _tabs[i].noteId == *_activeId, i);
    return;
  }
  // Set before setFixedHeight(), which can lead straight back into resizeEvent(); the equal width
  // there stops a second rebuild.
  _builtForWidth = width();
  // A tab's own mouse handler can lead here through a callback, so the tab must live until that
  // handler has returned.
  for (QWidget *w : std::as_const(_tabWidgets)) w->deleteLater();
  _tabWidgets.clear();
  delete _area;
  _area = nullptr;
  _layout = layout;
  setFixedHeight(static_cast<int>(_layout.height));
  const int start = _leading ? 44 : 0;
  if (_leading) _leading->setGeometry(0, 0, 44, 40);
  _new->move(width() - 40, 0);
  if (_layout.mode == shell_layout::TabStripMode::dropdown) {
    QList<QString> titles;
    // Stays -1 when no tab has the active id; then no entry gets the check mark.
    int active = -1;
    for (int i = 0; i < n; ++i) {
      titles.append(_tabs[i].title);
      if (_activeId && _tabs[i].noteId == *_activeId) active = i;
    }
    auto *button = new detail_tab_bar_strip::DropdownButton(tabDropdownLabel(titles, active), this);
    QFont semiBold = button->font();
    semiBold.setWeight(QFont::DemiBold);
    button->setFont(semiBold);
    auto *menu = new QMenu(button);
    setMenuIconSize(*menu, 16);
    setMenuRowHeight(*menu, 48);
    const QColor accent = palette().color(QPalette::Highlight);
    for (int i = 0; i < n; ++i) {
      const bool isActive = i == active;
      const QString title = menu->fontMetrics().elidedText(
          _tabs[i].title.isEmpty() ? QStringLiteral("\u2014") : _tabs[i].title, Qt::ElideRight,
          detail_tab_bar_strip::DropdownButton::titleWidth);
      // A menu takes a single & as the mark of a shortcut key, so each is doubled to show as one.
      // Eliding comes first, so the width is measured on the text as it will be seen.
      QAction *a = menu->addAction(
          materialIcon(isActive ? QStringLiteral("check") : QStringLiteral("description"),
                       isActive ? accent : palette().color(QPalette::PlaceholderText), 16),
          QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
      // A copy, because _tabs may have changed by the time the entry is chosen.
      const QString id = _tabs[i].noteId;
      connect(a, &QAction::triggered, this, [this, id] {
        if (_callbacks.onActivate) _callbacks.onActivate(id);
      });
    }
    button->setMenu(menu);
    // The button fills what the leading widget and the new-tab button leave: 360 - 44 - 40 = 276
    // at width 360. max() keeps a very narrow strip from giving a negative width.
    button->setGeometry(start, 0, std::max(0, width() - start - 40), 40);
    button->show();
    _area = button;
    return;
  }
  // Rounded up, so the upper row gets the odd tab: 7 tabs give 4 above and 3 below, and tab 5
  // lands in row 1, column 1.
  const int perRow = _layout.mode == shell_layout::TabStripMode::twoRows ? (n + 1) / 2 : n;
  for (int i = 0; i < n; ++i) {
    const bool active = _activeId && _tabs[i].noteId == *_activeId;
    auto *tab = new detail_tab_bar_strip::StripTab(_tabs[i], active, this, i, _callbacks);
    const int row = perRow > 0 ? i / perRow : 0;
    const int col = perRow > 0 ? i % perRow : 0;
    tab->setGeometry(static_cast<int>(start + col * _layout.tabWidth), row * 40, static_cast<int>(_layout.tabWidth),
                     40);
    // Children added to a parent that is already visible stay hidden until shown.
    tab->show();
    _tabWidgets.append(tab);
  }
}

void TabBarStrip::applyTexts() { _new->setToolTip(detail_tab_bar_strip::textsOf(_callbacks, this).newNote()); }

void TabBarStrip::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange && _new) applyTexts();
  if (event->type() != QEvent::PaletteChange || !_new) return;
  // The tabs took their colours when they were made: another theme makes them again.
  _new->setIcon(materialIcon(QStringLiteral("add"), palette().color(QPalette::WindowText), 18));
  // Queued, so the tabs are not replaced while the palette change is still being delivered; the
  // strip may be gone by the time this runs.
  QMetaObject::invokeMethod(this, [self = QPointer<TabBarStrip>(this)] {
    if (!self) return;
    // No width equals -1, so rebuild() cannot keep the old widgets with their old colours.
    self->_builtForWidth = -1;
    self->rebuild();
  }, Qt::QueuedConnection);
}

void TabBarStrip::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // The highest surface container at 60 of 255.
  QColor bg = palette().color(QPalette::Midlight);
  bg.setAlpha(60);
  p.fillRect(rect(), bg);
  // The line along the bottom edge; tabs are child widgets and paint over it where they cover it.
  p.fillRect(QRect(0, height() - 1, width(), 1), palette().color(QPalette::Mid));
}
