#pragma once
// One layer of an editor overlay: a builder that makes the layer's content inside the layer
// widget it is given. Entries of the editor are never opaque and never keep their state while
// hidden; observers learn when the layer enters (mounted) and leaves the overlay.
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

class OverlayEntry : public QObject {
  Q_OBJECT
 public:
  // Builds the layer's content as children of `layer`, which covers the whole overlay.
  using Builder = std::function<void(QWidget *layer)>;

  explicit OverlayEntry(Builder builder, QObject *parent = nullptr);

  const Builder &builder() const { return _builder; }
  bool opaque() const { return false; }
  bool maintainState() const { return false; }
  bool mounted() const { return _mounted; }
  // Notifies only when the flag changes.
  void setMounted(bool mounted);
  QString toString() const;

 Q_SIGNALS:
  void mountedChanged(bool mounted);

 private:
  Builder _builder;
  bool _mounted = false;
};
