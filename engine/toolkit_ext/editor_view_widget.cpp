#include "engine/toolkit_ext/editor_view_widget.h"

#include <QApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWheelEvent>
#include <cmath>
#include <stdexcept>

#include "engine/infra/log.h"
#include "engine/toolkit_ext/editor_input_adapter.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "engine/toolkit_ext/scrollable_helpers/auto_scrollable.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scrollable_positioned_list.h"

namespace {

class ListAutoScrollable final : public AutoScrollable {
 public:
  ListAutoScrollable(EditorViewWidget *widget) : _widget(widget) {}

  QRectF globalViewportRect() const override {
    QWidget *viewport = this->viewport();
    return QRectF(viewport->mapToGlobal(QPointF(0, 0)), QSizeF(viewport->size()));
  }
  AxisDirection axisDirection() const override { return AxisDirection::down; }
  double pixels() const override { return list()->pixels(); }
  double minScrollExtent() const override { return list()->minScrollExtent(); }
  double maxScrollExtent() const override { return list()->maxScrollExtent(); }
  QCoro::Task<> animateTo(double offset, int durationMs) override { return list()->animateTo(offset, durationMs); }

 private:
  ScrollablePositionedList *list() const {
    ScrollablePositionedList *list = _widget ? _widget->list() : nullptr;
    if (!list) throw std::runtime_error("the editor's list is gone");
    if (!list->viewport().hasLayout()) throw std::runtime_error("the editor's list is not laid out yet");
    return list;
  }
  QWidget *viewport() const {
    list();
    return _widget->viewport();
  }

  QPointer<EditorViewWidget> _widget;
};

// The editor's scroll bar as the application's style draws it, put on the screen in bands of at
// most 64 pixel rows. Qt's raster engine hands a fill or line of more than about 96 rows to the
// global thread pool and waits for it; the scroll bar's groove and edges are such fills, and the
// pool is where a long note is read and freed, so the window's thread waited on it for tens of
// milliseconds per paint. The style draws the whole bar into each band's small image, which clips
// every fill to the band, and the band is then drawn in place: every fill stays on the painting
// thread. (A recording played into each band cost five times as much: it stores the style's cached
// pixmaps as PNG and decodes them again for every band.)
class EditorScrollBarStyle final : public QProxyStyle {
 public:
  EditorScrollBarStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                          const QWidget *widget) const override {
    if (control != CC_ScrollBar) return QProxyStyle::drawComplexControl(control, option, painter, widget);
    const QRect area = option->rect;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const int bandRows = std::max(1, int(64 / ratio));
    QImage band(QSize(area.width(), bandRows) * ratio, QImage::Format_ARGB32_Premultiplied);
    band.setDevicePixelRatio(ratio);
    for (int top = area.top(); top <= area.bottom(); top += bandRows) {
      band.fill(Qt::transparent);
      {
        QPainter bandPainter(&band);
        bandPainter.setPen(painter->pen());
        bandPainter.setBrush(painter->brush());
        bandPainter.setFont(painter->font());
        bandPainter.setRenderHints(painter->renderHints());
        bandPainter.translate(-area.left(), -top);
        QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
      }
      const int rows = std::min(bandRows, area.bottom() + 1 - top);
      painter->drawImage(QRect(area.left(), top, area.width(), rows), band,
                         QRect(QPoint(0, 0), QSize(area.width(), rows) * ratio));
    }
  }
};

// Runs one adapter call; a failure is logged and counts as handled, so that no exception leaves
// an event handler and no half-handled event gets the default handling as well.
template <typename F>
bool guarded(const char *what, F call) {
  try {
    return call();
  } catch (const std::exception &e) {
    qCWarning(lcUi) << what << "failed:" << e.what();
  } catch (...) {
    qCWarning(lcUi) << what << "failed";
  }
  return true;
}

}  // namespace

EditorViewWidget::EditorViewWidget(Clock &clock, QWidget *parent) : QAbstractScrollArea(parent), _clock(clock) {
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameShape(QFrame::NoFrame);
  verticalScrollBar()->setSingleStep(lineStep);
  auto *barStyle = new EditorScrollBarStyle;
  barStyle->setParent(verticalScrollBar());
  verticalScrollBar()->setStyle(barStyle);
  _overlay = new Overlay(this);
  _overlay->setGeometry(rect());
  _overlay->raise();
}

EditorViewWidget::~EditorViewWidget() {
  // The list's callbacks may still sit in the queue; they check that the list is alive.
  _list.reset();
}

void EditorViewWidget::setList(std::unique_ptr<ScrollablePositionedList> list) {
  _list = std::move(list);
  if (_list) {
    connect(_list.get(), &ScrollablePositionedList::updateRequested, viewport(), qOverload<>(&QWidget::update));
  }
  viewport()->update();
}

void EditorViewWidget::setInputAdapter(EditorInputAdapter *adapter) {
  _inputAdapter = adapter;
  setAttribute(Qt::WA_InputMethodEnabled, adapter != nullptr);
}

void EditorViewWidget::layoutIfNeeded() {
  if (!_list) return;
  QSizeF size = viewport()->size();
  const UnboundedViewport &laidOut = _list->viewport();
  const bool newSize =
      !laidOut.hasLayout() || laidOut.viewportHeight() != size.height() || laidOut.viewportWidth() != size.width();
  if (newSize && _barMayAppear()) {
    // Qt shows a scroll bar that became needed from the event loop, and the narrower viewport
    // would then lay every item out again, the cache area too. So the items in view are laid
    // out first, the bar is shown or kept hidden at once as Qt would decide it, and the full
    // layout is made at the width that stays.
    _list->layoutVisibleOnly(size);
    _syncScrollBar();
    setVerticalScrollBarPolicy(verticalScrollBarPolicy());  // lays the scroll area's children out now
    size = viewport()->size();
  }
  if (newSize || _list->needsLayout()) _list->layout(size);
  _syncScrollBar();
}

bool EditorViewWidget::_barMayAppear() const {
  return isVisible() && verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !verticalScrollBar()->isVisibleTo(this);
}

std::shared_ptr<AutoScrollable> EditorViewWidget::autoScrollable() { return std::make_shared<ListAutoScrollable>(this); }

void EditorViewWidget::paintEvent(QPaintEvent *event) {
  try {
    layoutIfNeeded();
    if (_list) {
      QPainter painter(viewport());
      _list->paint(painter, event->rect());
      if (_foregroundPainter) _foregroundPainter(painter);
    }
  } catch (const std::exception &e) {
    qCWarning(lcUi) << "editor frame failed:" << e.what();
  }
  _schedulePostLayoutRun();
}

void EditorViewWidget::_schedulePostLayoutRun() {
  if (_postLayoutRunPending || _postLayoutQueue.isEmpty()) return;
  _postLayoutRunPending = true;
  // From the event loop, so that the callbacks may change widgets and layouts freely.
  QMetaObject::invokeMethod(
      this,
      [this] {
        _postLayoutRunPending = false;
        _postLayoutQueue.run();
      },
      Qt::QueuedConnection);
}

void EditorViewWidget::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  _overlay->setGeometry(rect());
  _overlay->raise();
  viewport()->update();
}

void EditorViewWidget::_syncScrollBar() {
  if (!_list) return;
  QScrollBar *bar = verticalScrollBar();
  _syncingScrollBar = true;
  const double lo = std::floor(_list->minScrollExtent());
  const double hi = std::ceil(_list->maxScrollExtent());
  const double limit = double(std::numeric_limits<int>::max() / 2);
  bar->setRange(int(std::clamp(lo, -limit, limit)), int(std::clamp(hi, -limit, limit)));
  bar->setPageStep(std::max(1, int(viewport()->height())));
  bar->setValue(int(std::lround(std::clamp(_list->pixels(), -limit, limit))));
  _syncingScrollBar = false;
}

void EditorViewWidget::scrollContentsBy(int, int) {
  if (_syncingScrollBar || !_list) return;
  _list->scrollToFromScrollBar(verticalScrollBar()->value());
}

qreal EditorViewWidget::sidewaysWheelPixels(const QWheelEvent &event) {
  const QPoint pixels = event.pixelDelta(), angle = event.angleDelta();
  const bool turned = event.modifiers() & Qt::ShiftModifier;
  const int pixelStep = pixels.x() != 0 || !turned ? pixels.x() : pixels.y();
  if (pixelStep != 0) return -pixelStep;
  const int angleStep = angle.x() != 0 || !turned ? angle.x() : angle.y();
  return -angleStep / 120.0 * QApplication::wheelScrollLines() * lineStep;
}

void EditorViewWidget::wheelEvent(QWheelEvent *event) {
  if (_inputAdapter && guarded("wheel", [&] { return _inputAdapter->wheel(event); })) {
    event->accept();
    return;
  }
  if (!_list) return;
  double dy = 0;
  if (!event->pixelDelta().isNull()) dy = -event->pixelDelta().y();
  else dy = -event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines() * lineStep;
  if (dy != 0) _list->scrollBy(dy);
  event->accept();
}

void EditorViewWidget::keyPressEvent(QKeyEvent *event) {
  if (_inputAdapter && guarded("keyPress", [&] { return _inputAdapter->keyPress(event); })) return;
  QAbstractScrollArea::keyPressEvent(event);
}

void EditorViewWidget::keyReleaseEvent(QKeyEvent *event) {
  if (_inputAdapter && guarded("keyRelease", [&] { return _inputAdapter->keyRelease(event); })) return;
  QAbstractScrollArea::keyReleaseEvent(event);
}

void EditorViewWidget::inputMethodEvent(QInputMethodEvent *event) {
  if (_inputAdapter && guarded("inputMethod", [&] { return _inputAdapter->inputMethod(event); })) return;
  QAbstractScrollArea::inputMethodEvent(event);
}

QVariant EditorViewWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (_inputAdapter) {
    std::optional<QVariant> answer;
    guarded("inputMethodQuery", [&] {
      answer = _inputAdapter->inputMethodQuery(query);
      return true;
    });
    if (answer) return *answer;
  }
  return QAbstractScrollArea::inputMethodQuery(query);
}

void EditorViewWidget::mousePressEvent(QMouseEvent *event) {
  if (_inputAdapter && guarded("mousePress", [&] { return _inputAdapter->mousePress(event); })) return;
  QAbstractScrollArea::mousePressEvent(event);
}

void EditorViewWidget::mouseMoveEvent(QMouseEvent *event) {
  if (_inputAdapter && guarded("mouseMove", [&] { return _inputAdapter->mouseMove(event); })) return;
  QAbstractScrollArea::mouseMoveEvent(event);
}

void EditorViewWidget::mouseReleaseEvent(QMouseEvent *event) {
  if (_inputAdapter && guarded("mouseRelease", [&] { return _inputAdapter->mouseRelease(event); })) return;
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void EditorViewWidget::mouseDoubleClickEvent(QMouseEvent *event) {
  if (_inputAdapter && guarded("mouseDoubleClick", [&] { return _inputAdapter->mouseDoubleClick(event); })) return;
  QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void EditorViewWidget::focusInEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusInEvent(event);
  if (_inputAdapter) guarded("focusIn", [&] { _inputAdapter->focusIn(event); return true; });
}

void EditorViewWidget::focusOutEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusOutEvent(event);
  if (_inputAdapter) guarded("focusOut", [&] { _inputAdapter->focusOut(event); return true; });
}
