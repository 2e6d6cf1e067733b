#pragma once
// One entry of a toolbar over the editor (the floating toolbar, the application's pinned format
// bar): an identity, a group (bars sort by group and separate the groups), a visibility test on
// the editor state and a builder that makes the entry's button for the current selection.
#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class EditorState;
class QWidget;

// Wraps an item's view in a tooltip: (parent, the item's identifier, the tooltip text, the view).
using ToolbarTooltipBuilder =
    std::function<QWidget *(QWidget *parent, const QString &id, const QString &message, QWidget *child)>;

// Builds the item's view as a child of `parent`. `tooltipBuilder` may be empty (no tooltip).
using ToolbarItemBuilder =
    std::function<QWidget *(QWidget *parent, EditorState &editorState, const QColor &highlightColor,
                            const QColor &iconColor, const ToolbarTooltipBuilder &tooltipBuilder)>;

struct ToolbarItem {
  QString id;
  int group = 0;
  std::function<bool(EditorState &editorState)> isActive;
  ToolbarItemBuilder builder;

  bool operator==(const ToolbarItem &other) const { return id == other.id; }
};
using ToolbarItemPtr = std::shared_ptr<const ToolbarItem>;
using ToolbarItems = QList<ToolbarItemPtr>;

// The separator between two groups: always active, a vertical rule one pixel wide.
const ToolbarItemPtr &placeholderItem();

// The items a bar shows for the editor's state: the active ones sorted by group (stable), with the
// separator between neighbours of different groups and nowhere else.
ToolbarItems arrangeToolbarItems(const ToolbarItems &items, EditorState &editorState);
