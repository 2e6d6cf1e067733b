/*
 * Shows the applicable entries as flat buttons, with a line between groups, and shifts the popup
 * into its parent's area when first shown. A click hides the menu, runs the entry and then queues
 * the close callback. The buttons keep a pointer to the editor state, which must therefore outlive
 * the menu.
 */
#include "engine/editor/context_menu/context_menu.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/editor/toolbar/overlay_utils.h"
#include "engine/infra/log.h"
#include "engine/toolkit_ext/overlay/popup_placement.h"

ContextMenu::ContextMenu(const ContextMenuGroups &groups, EditorState &editorState, std::function<void()> close,
                         QWidget *parent)
    : QFrame(parent) {
  setObjectName(QStringLiteral("tesselEditorContextMenu"));
  buildOverlayDecoration(this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(0);
  const QString buttonStyle = buildOverlayButtonStyle(this);
  bool first = true;
  for (const QList<ContextMenuItem> &group : groups) {
    QList<const ContextMenuItem *> shown;
    for (const ContextMenuItem &item : group)
      if (!item.isApplicable || item.isApplicable(editorState)) shown.append(&item);
    // A group with nothing to show adds no line either, and `first` stays true until a group is
    // visible, so no line appears at the top.
    if (shown.isEmpty()) continue;
    if (!first) {
      auto *rule = new QFrame(this);
      rule->setFrameShape(QFrame::HLine);
      rule->setFrameShadow(QFrame::Plain);
      rule->setStyleSheet(QStringLiteral("color: %1;").arg(palette().color(QPalette::Mid).name()));
      layout->addWidget(rule);
    }
    first = false;
    for (const ContextMenuItem *item : shown) {
      auto *button = new QPushButton(item->name(), this);
      button->setFlat(true);
      button->setFocusPolicy(Qt::NoFocus);
      button->setCursor(Qt::PointingHandCursor);
      button->setMinimumSize(140, 30);
      button->setStyleSheet(buttonStyle);
      EditorState *state = &editorState;
      // The handler is copied because `item` points into the caller's groups, which need not live
      // as long as the menu.
      auto onPressed = item->onPressed;
      connect(button, &QPushButton::clicked, this, [this, state, onPressed, close] {
        hide();
        // A failing entry is logged here, so its exception does not pass through Qt's signal
        // delivery and the menu still gets closed.
        try {
          if (onPressed) onPressed(*state);
        } catch (const std::exception &e) {
          qCWarning(lcUi) << "context menu entry failed:" << e.what();
        }
        // Closing destroys this menu, whose button is still delivering the click: later.
        if (close) QMetaObject::invokeMethod(QCoreApplication::instance(), close, Qt::QueuedConnection);
      });
      layout->addWidget(button);
      _entries.append(button);
    }
  }
  adjustSize();
}

void ContextMenu::showEvent(QShowEvent *event) {
  QFrame::showEvent(event);
  // Placement runs once and starts from pos(), so the menu must be moved to its spot before it is
  // first shown.
  if (_placed || !parentWidget()) return;
  _placed = true;
  // The pointer is taken to be 10 pixels up and left of the menu: a menu at (110, 60) gives (100,
  // 50).
  const QRect pointer(pos() - QPoint(10, 10), QSize(1, 1));
  move(keepPopupInside(pos(), size(), pointer, parentWidget()->rect()));
}

// The builder owns its groups and passes them by reference to each menu, so it can be called
// repeatedly.
ContextMenuBuilder contextMenuBuilderFor(ContextMenuGroups groups) {
  return [groups = std::move(groups)](QWidget *parent, const QPointF &, EditorState &editorState,
                                      std::function<void()> close) -> QWidget * {
    return new ContextMenu(groups, editorState, std::move(close), parent);
  };
}
