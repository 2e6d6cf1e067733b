#pragma once
// The bar inside the floating toolbar's popup: one row of the active items for the editor's
// selection, sorted by group with a separator between groups, on a dark surface 32 high. It
// rebuilds its items whenever the editor's selection changes while it is shown. Every item gets
// its tooltip (the platform's, on the item's view).
#include <QColor>
#include <QFrame>
#include <QPointer>

#include "engine/editor/toolbar/toolbar_item.h"

class QHBoxLayout;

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

  // The item views in the row, in order (separators included).
  QList<QWidget *> itemViews() const;
  // The identifiers of the shown entries, in order ("editor.placeholder" for separators).
  QStringList shownIds() const { return _shownIds; }

 Q_SIGNALS:
  // The row was rebuilt; its size may have changed.
  void rebuilt();

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void _rebuild();

  Settings _settings;
  QWidget *_row = nullptr;
  QHBoxLayout *_layout = nullptr;
  QStringList _shownIds;
};
