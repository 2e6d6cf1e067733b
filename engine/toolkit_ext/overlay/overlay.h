#pragma once
// The editor's overlay layer: a transparent widget above the editor's viewport that stacks one
// layer widget per entry, the first entry at the bottom. Every layer fills the overlay (it is
// sized exactly to it, whatever the text direction), nothing is clipped, and pointer input goes
// to the topmost layer content under the pointer; where no layer shows anything, input falls
// through to the editor below.
#include <QList>
#include <QPointer>
#include <QWidget>

class OverlayEntry;

class Overlay : public QWidget {
  Q_OBJECT
 public:
  explicit Overlay(QWidget *parent = nullptr);
  ~Overlay() override;

  // Appends the entries, in order, above the current ones and builds their layers; an empty list
  // changes nothing. Entries stay owned by the caller; a destroyed entry loses its layer.
  void insertAll(const QList<OverlayEntry *> &entries);
  // Takes an entry's layer out and destroys it.
  void remove(OverlayEntry *entry);
  QList<OverlayEntry *> entries() const;
  // The layer widget of an inserted entry, or null.
  QWidget *layerOf(const OverlayEntry *entry) const;

 protected:
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  struct Layer {
    QPointer<OverlayEntry> entry;
    QPointer<QWidget> widget;
  };
  void _watch(QObject *object);
  void _updateInputRegion();
  void _unmount(Layer &layer);

  QList<Layer> _layers;
};
