#pragma once
// The floating toolbar: a small dark bar of item buttons shown just above a non-collapsed text
// selection of an editable editor (just below it when the selection is near the top). It wraps
// the editor view (its child fills it) and puts the bar on the editor's overlay layer 200 ms
// after the last selection change; collapsing the selection, a block selection, a selection made
// with the "disable toolbar" extra info or a read-only editor hide it, and scrolling or resizing
// moves it at once.
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "engine/core/location/selection.h"
#include "engine/editor/toolbar/toolbar_item.h"

class Debounce;
class EditorScrollController;
class EditorViewWidget;
class FloatingToolbarWidget;
class OverlayEntry;

struct FloatingToolbarStyle {
  QColor backgroundColor = Qt::black;
  QColor activeColor = QColor(0xFF03A9F4);  // light blue
  QColor iconColor = Qt::white;
  double elevation = 0;
};

// Where the bar goes for an anchor rectangle: a left or a right distance and a top, in the
// overlay's coordinates (a right distance is measured from the overlay's right edge).
struct ToolbarOffset {
  std::optional<double> left;
  double top = 0;
  std::optional<double> right;
};

// The anchor among the selection's rectangles: the topmost one at or below the editor's top edge
// (the later one on a tie); the empty rectangle at the origin when every rectangle lies above.
QRectF findSuitableRect(const QList<QRectF> &rects, double editorTop);
// The bar starts at the selection's left edge when that lies in the editor's first third, at the
// first third when the selection ends within two thirds, else its right edge keeps the
// selection's distance from the editor's right edge. `top` is the selection's top, or its bottom
// plus the bar's height when the selection is less than a bar's height below the top.
ToolbarOffset calculateToolbarOffset(const QRectF &rect, const QRectF &editorRect, double toolbarHeight);

class FloatingToolbar final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int showDelayMs = 200;
  static constexpr const char *showToolbarKey = "show the toolbar";

  struct Settings {
    ToolbarItems items;
    EditorState *editorState = nullptr;
    EditorScrollController *scrollController = nullptr;
    Qt::LayoutDirection textDirection = Qt::LeftToRight;
    FloatingToolbarStyle style;
    double toolbarHeight = 32;
    // The debouncer of the delayed show; the process-wide one when null.
    Debounce *debounce = nullptr;
  };

  // `child` (the editor view) is shown unchanged, filling the toolbar; the bar goes on its overlay.
  FloatingToolbar(Settings settings, EditorViewWidget *child, QWidget *parent = nullptr);
  ~FloatingToolbar() override;

  EditorViewWidget *child() const { return _child; }
  const Settings &settings() const { return _settings; }
  // The bar while it is shown, else null.
  FloatingToolbarWidget *toolbarWidget() const;
  bool isToolbarShown() const { return _entry != nullptr; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void _onSelectionChanged();
  void _showAfterDelay(int durationMs = 0);
  // Scrolling and resizing: the bar is rebuilt at once after the frame that lays them out.
  void _showAfterNextFrame();
  void _clear();
  void _showToolbar();
  void _placeBar();
  Debounce &_debounce() const;

  Settings _settings;
  QPointer<EditorViewWidget> _child;
  OverlayEntry *_entry = nullptr;
  QPointer<FloatingToolbarWidget> _bar;
  ToolbarOffset _offset;
  // Whether the bar stands above its selection (and so grows upwards when its items wrap).
  bool _barAbove = true;
  double _anchorBottom = 0;
  std::optional<Selection> _prevSelection;
};
