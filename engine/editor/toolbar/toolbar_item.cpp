/*
 * Turns a flat list of toolbar items into the row a bar shows, by filtering on the editor state,
 * sorting by group and placing one shared separator item between groups.
 */
#include "engine/editor/toolbar/toolbar_item.h"

#include <QFrame>
#include <algorithm>

const ToolbarItemPtr &placeholderItem() {
  static const ToolbarItemPtr item = std::make_shared<const ToolbarItem>(ToolbarItem{
      QStringLiteral("editor.placeholder"), -1, [](EditorState &) { return true; },
      [](QWidget *parent, EditorState &, const QColor &, const QColor &iconColor, const ToolbarTooltipBuilder &) {
        auto *rule = new QFrame(parent);
        rule->setFixedWidth(1);
        // The rule is visible only through its background, which is filled with the Window colour
        // set below.
        rule->setAutoFillBackground(true);
        QPalette palette = rule->palette();
        QColor color = iconColor;
        color.setAlphaF(0.35);
        palette.setColor(QPalette::Window, color);
        rule->setPalette(palette);
        return static_cast<QWidget *>(rule);
      }});
  return item;
}

ToolbarItems arrangeToolbarItems(const ToolbarItems &items, EditorState &editorState) {
  ToolbarItems active;
  for (const ToolbarItemPtr &item : items)
    if (item && item->isActive && item->isActive(editorState)) active.append(item);
  std::stable_sort(active.begin(), active.end(),
                   [](const ToolbarItemPtr &a, const ToolbarItemPtr &b) { return a->group < b->group; });
  ToolbarItems result;
  for (qsizetype i = 0; i < active.size(); ++i) {
    // Separators go in after the sort, so their own group of -1 plays no part: active groups 2, 1,
    // 2 give 1, separator, 2, 2.
    if (i > 0 && active[i]->group != active[i - 1]->group) result.append(placeholderItem());
    result.append(active[i]);
  }
  return result;
}
