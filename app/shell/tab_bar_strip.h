#pragma once
// The row of open-note tabs above the editor: one row, two wrapped rows, or a drop-down when even
// two rows would be too cramped. It keeps no state of its own: the home window hands it its tabs
// and sessions at every change, and every action goes back through the callbacks. While the layout
// stays, the tab widgets stay and show the tabs handed over (a switch in a tab renames it).
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/shell/shell_controller.h"
#include "app/shell/shell_layout.h"

class AppLocalizations;
class QToolButton;

struct TabBarStripCallbacks {
  // The window's language (the close and add buttons' tooltips); none: English.
  std::function<const AppLocalizations &()> texts;
  std::function<void(const QString &noteId)> onActivate;
  std::function<void(const QString &noteId)> onClose;
  std::function<void(const QString &noteId, QPoint globalPos)> onContextMenu;
  std::function<void()> onNew;
  std::function<void(int from, int to)> onReorder;
};

class TabBarStrip : public QWidget {
  Q_OBJECT
 public:
  TabBarStrip(TabBarStripCallbacks callbacks, QWidget *leading = nullptr, QWidget *parent = nullptr);

  void setTabs(const QList<TabStripItem> &tabs, const std::optional<QString> &activeId);
  shell_layout::TabStripMode mode() const { return _layout.mode; }
  double tabWidth() const { return _layout.tabWidth; }
  // The tab widgets in order (empty in the drop-down layout).
  QList<QWidget *> tabWidgets() const { return _tabWidgets; }
  // Tabs move by dragging only while they stand in one row.
  bool reorderable() const { return _layout.mode == shell_layout::TabStripMode::singleRow; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // A tab dragged from index `from` and dropped at `to` (before the tab there; the count for
  // the end).
  void dropTab(int from, int to);

 protected:
  void changeEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  void rebuild();
  void applyTexts();

  TabBarStripCallbacks _callbacks;
  QWidget *_leading = nullptr;
  QWidget *_area = nullptr;
  QToolButton *_new = nullptr;
  QList<TabStripItem> _tabs;
  std::optional<QString> _activeId;
  QList<QWidget *> _tabWidgets;
  shell_layout::TabStripLayout _layout;
  int _builtForWidth = -1;
};
