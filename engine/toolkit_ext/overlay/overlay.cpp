#include "engine/toolkit_ext/overlay/overlay.h"

#include <QChildEvent>
#include <QEvent>
#include <QGraphicsEffect>

#include "engine/toolkit_ext/overlay/overlay_entry.h"

Overlay::Overlay(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  _updateInputRegion();
}

Overlay::~Overlay() {
  // Entries may outlive the overlay or be its children (destroyed after this body): either way
  // they must no longer reach the layer list.
  for (Layer &layer : _layers) {
    if (layer.entry) disconnect(layer.entry, &QObject::destroyed, this, nullptr);
    _unmount(layer);
  }
  _layers.clear();
}

void Overlay::insertAll(const QList<OverlayEntry *> &entries) {
  for (OverlayEntry *entry : entries) {
    if (!entry || layerOf(entry)) continue;
    auto *widget = new QWidget(this);
    widget->setAttribute(Qt::WA_NoSystemBackground);
    widget->setGeometry(rect());
    _watch(widget);
    _layers.append({entry, widget});
    connect(entry, &QObject::destroyed, this, [this, widget] {
      for (qsizetype i = 0; i < _layers.size(); ++i) {
        if (_layers[i].widget == widget) {
          delete _layers[i].widget.data();
          _layers.removeAt(i);
          break;
        }
      }
      _updateInputRegion();
    });
    entry->setMounted(true);
    if (entry->builder()) entry->builder()(widget);
    widget->show();
    widget->raise();
  }
  _updateInputRegion();
}

void Overlay::remove(OverlayEntry *entry) {
  for (qsizetype i = 0; i < _layers.size(); ++i) {
    if (_layers[i].entry == entry) {
      Layer layer = _layers.takeAt(i);
      disconnect(entry, &QObject::destroyed, this, nullptr);
      _unmount(layer);
      break;
    }
  }
  _updateInputRegion();
}

void Overlay::_unmount(Layer &layer) {
  if (layer.entry) layer.entry->setMounted(false);
  delete layer.widget.data();
}

QList<OverlayEntry *> Overlay::entries() const {
  QList<OverlayEntry *> result;
  for (const Layer &layer : _layers)
    if (layer.entry) result.append(layer.entry);
  return result;
}

QWidget *Overlay::layerOf(const OverlayEntry *entry) const {
  for (const Layer &layer : _layers)
    if (layer.entry == entry) return layer.widget;
  return nullptr;
}

bool Overlay::event(QEvent *event) {
  if (event->type() == QEvent::Resize) {
    for (Layer &layer : _layers)
      if (layer.widget) layer.widget->setGeometry(rect());
  }
  return QWidget::event(event);
}

void Overlay::_watch(QObject *object) { object->installEventFilter(this); }

bool Overlay::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
    case QEvent::ChildAdded:
      if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child())) _watch(child);
      _updateInputRegion();
      break;
    case QEvent::ChildRemoved:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
      _updateInputRegion();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

namespace detail_overlay {

// Where a layer's content paints: each shown child's box, grown by what its effect (a drop
// shadow) draws around it.
QRegion paintedRegion(const QWidget &layer) {
  QRegion region;
  for (QObject *object : layer.children()) {
    auto *child = qobject_cast<QWidget *>(object);
    if (!child || child->isHidden() || child->isWindow()) continue;
    QRectF box(child->geometry());
    if (QGraphicsEffect *effect = child->graphicsEffect(); effect && effect->isEnabled())
      box = effect->boundingRectFor(QRectF(QPointF(0, 0), box.size())).translated(box.topLeft());
    region |= box.toAlignedRect();
  }
  return region;
}

}  // namespace detail_overlay

void Overlay::_updateInputRegion() {
  // Only what the layers show takes pointer input; the rest of the editor stays reachable. Each
  // layer fills the overlay, so each is masked to its own content too: otherwise the topmost
  // layer would take every click meant for the layers below it (a popup's barrier).
  QRegion region;
  for (const Layer &layer : _layers) {
    if (!layer.widget) continue;
    const QRegion painted = detail_overlay::paintedRegion(*layer.widget);
    layer.widget->setAttribute(Qt::WA_TransparentForMouseEvents, painted.isEmpty());
    if (painted.isEmpty()) layer.widget->clearMask();
    else layer.widget->setMask(painted);
    region |= painted.translated(layer.widget->pos());
  }
  const bool empty = region.isEmpty();
  setAttribute(Qt::WA_TransparentForMouseEvents, empty);
  if (empty) clearMask();
  else setMask(region);
}
