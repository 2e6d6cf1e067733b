/*
 * Provides painted widgets for a layout of sections: a draggable strip, a status message, a titled
 * panel, a divider and a scrolling context menu. The strip tracks the drag itself and reports it
 * through optional callbacks; its line thickness is the one animated value, and the colour is
 * derived from it. The menu is filled in its constructor but sized and placed when first shown,
 * against its parent's size at that moment. Clicking an entry hides the menu, runs the action and
 * then queues the close callback.
 */
#include "app/widgets/section_splitter.h"

#include <algorithm>

#include "app/theme/button_kind.h"
#include "app/theme/color_mix.h"
#include "app/widgets/busy_ring.h"
#include "app/widgets/tool_tip_delay.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

SectionSplitter::SectionSplitter(Qt::Orientation axis, QString tooltip, QWidget *parent)
    : QWidget(parent), _axis(axis) {
  setToolTip(tooltip);
  // With -1 Qt works out how long the hint stays from the length of its text.
  setToolTipDuration(-1);
  setToolTipDelay(*this, toolTipDelayMs);
  setMouseTracking(true);
  setCursor(axis == Qt::Vertical ? Qt::SplitVCursor : Qt::SplitHCursor);
  if (axis == Qt::Vertical)
    setFixedHeight(thickness);
  else
    setFixedWidth(thickness);
  _animation = new QVariantAnimation(this);
  _animation->setDuration(120);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    _line = v.toDouble();
    update();
  });
}

// Positions are global because a drag may move the strip itself, and local coordinates would shift
// along with it.
double SectionSplitter::along(const QPointF &globalPos) const {
  return _axis == Qt::Vertical ? globalPos.y() : globalPos.x();
}

void SectionSplitter::animateTo(bool active) {
  _animation->stop();
  // Starting from the current thickness avoids a jump when the direction turns midway: a pointer
  // that leaves at 2.2 shrinks the line from 2.2, not from 3.
  _animation->setStartValue(_line);
  _animation->setEndValue(active ? 3.0 : 1.0);
  _animation->start();
}

// A tooltip request during a drag is reported as handled without showing anything, so no hint
// opens while the strip is being moved.
bool SectionSplitter::event(QEvent *event) {
  // The hint waits for the pointer to rest a little longer than the usual tooltip.
  if (event->type() == QEvent::ToolTip && _dragging) return true;
  return QWidget::event(event);
}

void SectionSplitter::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // The colour runs from the divider's to the primary one along with the thickness (1 to 3).
  const double t = std::clamp((_line - 1) / 2, 0.0, 1.0);
  const QColor from = palette().color(QPalette::Mid);
  const QColor to = palette().color(QPalette::Highlight);
  const QColor color = mixColors(from, to, t);
  if (_axis == Qt::Vertical)
    p.fillRect(QRectF(0, (height() - _line) / 2, width(), _line), color);
  else
    p.fillRect(QRectF((width() - _line) / 2, 0, _line, height()), color);
}

void SectionSplitter::enterEvent(QEnterEvent *) {
  _hovered = true;
  animateTo(true);
}

void SectionSplitter::leaveEvent(QEvent *) {
  _hovered = false;
  // A drag often runs ahead of the narrow strip; the line stays thick until the button is
  // released, and mouseReleaseEvent then shrinks it if the pointer is still outside.
  if (!_dragging) animateTo(false);
}

void SectionSplitter::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  _start = along(event->globalPosition());
  _dragging = true;
  if (onDragStart) onDragStart();
}

void SectionSplitter::mouseMoveEvent(QMouseEvent *event) {
  if (!_dragging) return;
  // The callback gets the whole offset since the press, not the step since the last move: a press
  // at 100 followed by moves to 110 and 125 reports 10 and then 25. A receiver adds it to the size
  // it had at onDragStart.
  if (onDrag) onDrag(along(event->globalPosition()) - _start);
}

void SectionSplitter::mouseReleaseEvent(QMouseEvent *event) {
  if (!_dragging || event->button() != Qt::LeftButton) return;
  _dragging = false;
  if (!_hovered) animateTo(false);
  if (onDragEnd) onDragEnd();
}

// Qt delivers a double click as press, release, double click, release. onDragStart and onDragEnd
// have therefore run once already, and the final release finds no drag and is ignored.
void SectionSplitter::mouseDoubleClickEvent(QMouseEvent *) {
  _dragging = false;
  if (onDoubleClick) onDoubleClick();
}

ListStatus::ListStatus(Kind kind, const QString &message, bool inlineStatus, std::function<void()> action,
                       const QString &actionLabel, QWidget *parent)
    : QWidget(parent) {
  auto *text = new QLabel(message, this);
  text->setWordWrap(true);
  QFont f = text->font();
  f.setPixelSize(12);
  text->setFont(f);
  // The theme's error colour (carried as the palette's bright text).
  if (kind == Kind::error) text->setForegroundRole(QPalette::BrightText);
  QPushButton *button = nullptr;
  // Only an error with an action gets a button; in the other cases `actionLabel` has no effect.
  if (kind == Kind::error && action) {
    button = new QPushButton(actionLabel, this);
    setButtonKind(button, ButtonKind::text);
    connect(button, &QPushButton::clicked, this, [action] { action(); });
  }
  BusyRing *spinner = nullptr;
  if (kind == Kind::loading) spinner = new BusyRing(16, this, 2);
  // An inline error skips this row and uses the column below, so that its button can stand under
  // the text.
  if (inlineStatus && kind != Kind::error) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    if (spinner) row->addWidget(spinner);
    row->addWidget(text, 1);
    // A widget holds one layout, so the row must not go on to the column.
    return;
  }
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, inlineStatus ? 8 : 16, 16, inlineStatus ? 8 : 16);
  column->setSpacing(inlineStatus ? 0 : 4);
  // This stretch and the equal one at the end centre the status vertically.
  if (!inlineStatus) column->addStretch(1);
  if (spinner) {
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    // The layout's own spacing still applies between spinner and text, so 4 is added to its 4 for
    // a gap of 8. An inline spinner has already been placed in the row above.
    column->addSpacing(8 - column->spacing());
  }
  text->setAlignment(inlineStatus ? Qt::AlignLeft : Qt::AlignHCenter);
  column->addWidget(text);
  if (button) column->addWidget(button, 0, inlineStatus ? Qt::AlignLeft : Qt::AlignHCenter);
  if (!inlineStatus) column->addStretch(1);
}

SectionHeader::SectionHeader(const QString &title, QWidget *parent) : QWidget(parent) {
  auto *column = new QVBoxLayout(this);
  // The bottom margin holds the 3 high bar that paintEvent draws along the lower edge, with 4 left
  // clear under the title.
  column->setContentsMargins(0, 0, 0, 7);
  column->setSpacing(0);
  auto *label = new QLabel(title, this);
  QFont f = label->font();
  f.setPixelSize(16);
  f.setWeight(QFont::Bold);
  label->setFont(f);
  column->addWidget(label);
}

void SectionHeader::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor primary = palette().color(QPalette::Highlight);
  QLinearGradient g(0, 0, 56, 0);
  // The far end is the same colour at alpha 0, so the bar fades out without changing hue.
  QColor clear = primary;
  clear.setAlpha(0);
  g.setColorAt(0, primary);
  g.setColorAt(1, clear);
  QPainterPath bar;
  bar.addRoundedRect(QRectF(0, height() - 3, 56, 3), 2, 2);
  p.fillPath(bar, g);
}

QFrame *makeDivider(QWidget *parent) {
  auto *line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  // A plain line is drawn in the text colour; the style sheet's colour follows a change of theme.
  line->setStyleSheet(QStringLiteral("color: palette(mid);"));
  return line;
}

SectionPanel::SectionPanel(QWidget *content, const QString &title, int inset, QWidget *parent) : QWidget(parent) {
  auto *column = new QVBoxLayout(this);
  // The 3 extra at the bottom are the strip in which paintEvent draws the shadow, outside the box.
  column->setContentsMargins(inset, inset, inset, inset + 3);
  column->setSpacing(16);
  if (!title.isEmpty()) column->addWidget(new SectionHeader(title, this));
  // The panel becomes the parent of the content and deletes it along with itself.
  content->setParent(this);
  column->addWidget(content);
}

void SectionPanel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half pixels centre the 1 wide outline on whole pixels; the bottom gives up 3 more for the
  // shadow.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -3.5);
  for (int i = 1; i <= 3; ++i) {
    QPainterPath shadow;
    shadow.addRoundedRect(box.translated(0, i), 12, 12);
    // Integer division gives alphas of 20, 10 and 6 for the copies shifted down by 1, 2 and 3.
    // Where they overlap they add up, so the shadow is darkest next to the box.
    p.fillPath(shadow, QColor(0, 0, 0, 0x14 / i));
  }
  QPainterPath path;
  path.addRoundedRect(box, 12, 12);
  p.fillPath(path, palette().color(QPalette::Base));
  QColor outline = palette().color(QPalette::Mid);
  outline.setAlpha(90);
  p.setPen(QPen(outline, 1));
  p.drawPath(path);
}

// Pointer and result share the coordinates of the area whose size is `screen`. In an area of 800
// by 600, a pointer at (700, 500) would put the right edge at 940, so x becomes 552; only 92
// remain below it, so the menu starts at 8 and may be 584 high. With the pointer at y = 300 it
// opens there, with at most 292.
ContextMenuPlacement scrollableContextMenuPlacement(QPointF pointer, QSizeF screen) {
  constexpr double width = 240;
  constexpr double margin = 8;
  ContextMenuPlacement p;
  p.x = pointer.x();
  if (p.x + width > screen.width() - margin) p.x = screen.width() - width - margin;
  // Checked last, so in an area narrower than 256 the left margin wins and the menu runs past the
  // right one.
  if (p.x < margin) p.x = margin;
  const double below = screen.height() - margin - pointer.y();
  if (below < 160) {
    p.y = margin;
    p.maxHeight = screen.height() - 2 * margin;
  } else {
    p.y = pointer.y();
    p.maxHeight = below;
  }
  return p;
}

ScrollableContextMenu::ScrollableContextMenu(QPointF pointer, EditorState &editorState, const ContextMenuGroups &groups,
                                             std::function<void()> close, QWidget *parent)
    : QFrame(parent), _pointer(pointer) {
  // The style sheet selects the frame by this name, which keeps its border off the nested frames,
  // such as the scroll area and the dividers.
  setObjectName(QStringLiteral("scrollableContextMenu"));
  setAttribute(Qt::WA_StyledBackground);
  QColor border = palette().color(QPalette::Mid);
  border.setAlphaF(0.6);
  setStyleSheet(QStringLiteral("QFrame#scrollableContextMenu { background: %1; border: 1px solid %2; border-radius: 8px; }"
                               "QPushButton { text-align: left; padding: 8px 10px; border: none; border-radius: 6px;"
                               " font-size: 14px; background: transparent; }"
                               "QPushButton:hover { background: %3; }")
                    .arg(palette().color(QPalette::Base).name(), border.name(QColor::HexArgb),
                         palette().color(QPalette::AlternateBase).name()));
  auto *shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(12);
  shadow->setOffset(0, 4);
  shadow->setColor(QColor(0, 0, 0, 38));
  setGraphicsEffect(shadow);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 6, 0, 6);
  auto *scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The list paints the menu's background itself: a see-through list over the overlay lets the
  // note show through wherever the note is not plain page (a table, a box).
  auto *list = new QWidget(scroll);
  list->setAutoFillBackground(true);
  list->setBackgroundRole(QPalette::Base);
  scroll->viewport()->setAutoFillBackground(false);
  auto *column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const QList<ContextMenuItem> &group : groups) {
    bool groupStarted = false;
    for (const ContextMenuItem &item : group) {
      // Applicability is asked once, while the menu is built; a later change of the editor state
      // does not alter the entries.
      if (item.isApplicable && !item.isApplicable(editorState)) continue;
      // The divider waits for a group's first applicable entry and needs an earlier entry above
      // it. Groups with 2, 0 and 1 applicable entries thus get one divider, and none stands at the
      // top or bottom.
      if (!groupStarted && !_empty) {
        auto *divider = new QFrame(list);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(border.name(QColor::HexArgb)));
        column->addWidget(divider);
      }
      groupStarted = true;
      _empty = false;
      auto *entry = new QPushButton(item.name(), list);
      // Without a focus policy, a click on the entry leaves the keyboard focus where it was.
      entry->setFocusPolicy(Qt::NoFocus);
      entry->setCursor(Qt::PointingHandCursor);
      // The click handler keeps only this address, so the editor state has to outlive the menu.
      EditorState *state = &editorState;
      auto onPressed = item.onPressed;
      connect(entry, &QPushButton::clicked, this, [this, state, onPressed, close] {
        hide();
        // Qt does not support exceptions passing through its signal delivery; a std::exception is
        // logged here, and the menu still gets closed.
        try {
          if (onPressed) onPressed(*state);
        } catch (const std::exception &e) {
          qWarning("context menu entry failed: %s", e.what());
        }
        // Closing destroys this menu while its entry still delivers the click: later.
        if (close) QMetaObject::invokeMethod(QCoreApplication::instance(), close, Qt::QueuedConnection);
      });
      column->addWidget(entry);
    }
  }
  column->addStretch(1);
  scroll->setWidget(list);
  outer->addWidget(scroll);
  // The 12 are the outer layout's margins of 6 above and below, the 2 the border's top and bottom
  // lines.
  _wanted = list->sizeHint().height() + 12 + 2;
  setFixedWidth(240);
  // A menu without entries shrinks to nothing, and showEvent leaves it unplaced.
  if (_empty) setFixedSize(0, 0);
}

void ScrollableContextMenu::showEvent(QShowEvent *event) {
  QFrame::showEvent(event);
  // Placement happens once: showing the menu again keeps its position and height.
  if (_placed || _empty || !parentWidget()) return;
  _placed = true;
  const ContextMenuPlacement p = scrollableContextMenuPlacement(_pointer, QSizeF(parentWidget()->size()));
  // A list taller than the room allowed is cut to that height and scrolls inside it.
  setFixedHeight(int(std::min<double>(_wanted, p.maxHeight)));
  move(int(p.x), int(p.y));
}

std::function<QWidget *(QWidget *, const QPointF &, EditorState &, std::function<void()>)> scrollableContextMenuBuilder(
    ContextMenuGroups groups) {
  // The returned function keeps the groups and builds a new menu on each call, so applicability is
  // judged afresh every time.
  return [groups = std::move(groups)](QWidget *parent, const QPointF &position, EditorState &editorState,
                                      std::function<void()> close) -> QWidget * {
    // The selection service hands the pointer plus 10 in both directions.
    return new ScrollableContextMenu(position - QPointF(10, 10), editorState, groups, std::move(close), parent);
  };
}
