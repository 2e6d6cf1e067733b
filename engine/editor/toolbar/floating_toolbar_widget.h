#pragma once
// The bar inside the floating toolbar's popup: the active items for the editor's selection,
// sorted by group with a separator between groups, on a dark surface in rows 32 high. The items
// stand in one row; where that row is wider than the width the bar may take (a narrow editor) they
// wrap onto further rows, so every item stays on screen. It rebuilds its items whenever the
// editor's selection changes while it is shown. It hands the items no tooltip builder, so its
// buttons show no tooltips.
#include <QColor>
#include <QFrame>
#include <QPointer>

#include "engine/editor/toolbar/toolbar_item.h"

class QVBoxLayout;

class FloatingToolbarWidget final : public QFrame {
  Q_OBJECT
 public:
  static constexpr const char *containerKey = "tessel_editor_floating_toolbar_container";
  static constexpr const char *itemKeyPrefix = "tessel_editor_floating_toolbar_item";

  struct Settings {
    ToolbarItems items;
    EditorState *editorState = nullptr;
    Qt::LayoutDirection textDirection = Qt::LeftToRight;
    QColor backgroundColor;
    QColor activeColor;
    QColor iconColor;
    double elevation = 0;
    int toolbarHeight = 32;
  };

  explicit FloatingToolbarWidget(Settings settings, QWidget *parent = nullptr);

  // The item views, in order (separators included).
  QList<QWidget *> itemViews() const { return _views; }
  // The widest the bar may be; the rows wrap to stay within it. 0: no limit.
  void setAvailableWidth(int width);
  // The identifiers of the shown entries, in order ("editor.placeholder" for separators).
  QStringList shownIds() const { return _shownIds; }

 Q_SIGNALS:
  // The row was rebuilt; its size may have changed.
  void rebuilt();

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void _rebuild();
  void _flowIntoRows();

  Settings _settings;
  QWidget *_row = nullptr;
  QVBoxLayout *_rows = nullptr;
  QList<QWidget *> _views;
  QStringList _shownIds;
  int _availableWidth = 0;
};
