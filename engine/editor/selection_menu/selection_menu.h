#pragma once
// The slash menu's popup: the list view in the editor's overlay, below or above the caret. While
// it is open the editor's own key handling and scrolling are off; it closes on a click outside the
// list, on Escape, after an entry ran and when the selection is changed by anything but the list.
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QMetaObject>

#include "engine/core/location/selection.h"
#include "engine/editor/selection_menu/selection_menu_item.h"
#include "engine/editor/selection_menu/selection_menu_service.h"

class EditorState;
class Overlay;
class OverlayEntry;
class SelectionMenuWidget;
struct BlockViewContext;

enum class SelectionMenuAlignment { topLeft, bottomLeft, topRight, bottomRight };

class SelectionMenu final : public QObject, public SelectionMenuService {
  Q_OBJECT
 public:
  static constexpr double menuExtent = 300;
  static constexpr double caretGap = 10;

  // `anchorContext` is the view context of the block at the caret; the popup goes into the
  // overlay of its editor. It must outlive the menu.
  SelectionMenu(const BlockViewContext *anchorContext, bool removesSlash, EditorState &editorState,
                SelectionMenuItems items, QObject *parent = nullptr);
  ~SelectionMenu() override;

  // SelectionMenuService
  QCoro::Task<> show() override;
  void dismiss() override;
  SelectionMenuPosition getPosition() const override;
  const SelectionMenuStyle &style() const override { return SelectionMenuStyle::light(); }

  // Places the list for the caret rectangle `rect` (global coordinates).
  void calculateSelectionMenuOffset(const QRectF &rect);

  QPointF offset() const { return _offset; }
  SelectionMenuAlignment alignment() const { return _alignment; }
  bool innerEdit() const { return _innerEdit; }
  bool isShown() const { return _overlayEntry != nullptr; }
  SelectionMenuWidget *listWidget() const;
  const SelectionMenuItems &items() const { return _items; }

 Q_SIGNALS:
  // A shown popup went away.
  void dismissed();
  void showFinished();

 private:
  void _show();
  void _onSelectionChange();
  QWidget *_buildPopup(QWidget *layer);

  const BlockViewContext *_anchorContext;
  EditorState &_editorState;
  SelectionMenuItems _items;
  bool _removesSlash;
  OverlayEntry *_overlayEntry = nullptr;
  QPointer<Overlay> _overlay;
  QPointer<SelectionMenuWidget> _list;
  bool _innerEdit = false;
  QPointF _offset;
  SelectionMenuAlignment _alignment = SelectionMenuAlignment::topLeft;
  QMetaObject::Connection _selectionConnection;
  std::optional<Selection> _lastSelection;
};
