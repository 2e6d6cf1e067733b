#include "engine/toolkit_ext/overlay/overlay.h"

#include <QChildEvent>
#include <QEvent>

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

void Overlay::_updateInputRegion() {
  // Only what the layers show takes pointer input; the rest of the editor stays reachable.
  QRegion region;
  for (const Layer &layer : _layers)
    if (layer.widget) region |= layer.widget->childrenRegion().translated(layer.widget->pos());
  const bool empty = region.isEmpty();
  setAttribute(Qt::WA_TransparentForMouseEvents, empty);
  if (empty) clearMask();
  else setMask(region);
}
