#pragma once
// One entry of the slash menu's list: a flat button 140 wide with the entry's icon and name,
// highlighted while it is the selected entry or under the pointer. A click runs the entry.
#include <QAbstractButton>
#include <QPointer>

#include "engine/editor/selection_menu/selection_menu_item.h"

class EditorState;
class SelectionMenuService;
struct SelectionMenuStyle;

class SelectionMenuItemWidget : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int itemWidth = 140;
  static constexpr int itemHeight = 32;

  SelectionMenuItemWidget(EditorState &editorState, SelectionMenuService &menuService, SelectionMenuItemPtr item,
                          bool isSelected, const SelectionMenuStyle &style, QWidget *parent = nullptr);

  const SelectionMenuItemPtr &item() const { return _item; }
  bool isSelected() const { return _isSelected; }
  void setSelected(bool selected);
  bool hovered() const { return _hovered; }
  bool highlighted() const { return _isSelected || _hovered; }

  QSize sizeHint() const override { return QSize(itemWidth, itemHeight); }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

 private:
  void _buildIcon();
  void _run();

  EditorState &_editorState;
  SelectionMenuService &_menuService;
  SelectionMenuItemPtr _item;
  const SelectionMenuStyle &_style;
  bool _isSelected;
  bool _hovered = false;
  bool _iconHighlighted = false;
  QPointer<QWidget> _icon;
};
