#include "engine/editor/block_component/table/table_action_popup.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "engine/editor/block_component/table/table_action.h"
#include "engine/editor/block_component/table/table_action_menu.h"
#include "engine/editor/color/color_extension.h"
#include "engine/editor/color/color_option.h"
#include "engine/infra/tessel_editor_log.h"
#include "engine/l10n/tessel_editor_l10n.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "engine/toolkit_ext/overlay/overlay_entry.h"
#include "engine/toolkit_ext/overlay/overlay_popup.h"

namespace {

// A white panel with a soft frame, holding one content widget.
QWidget *panel(QWidget *parent, QWidget *content, QSize size) {
  auto *frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("tableMenuPanel"));
  frame->setStyleSheet(QStringLiteral("#tableMenuPanel { background: white; border: 1px solid rgba(0,0,0,0.15);"
                                      " border-radius: 6px; }"));
  auto *layout = new QVBoxLayout(frame);
  layout->setContentsMargins(1, 1, 1, 1);
  content->setParent(frame);
  layout->addWidget(content);
  frame->setFixedSize(size);
  return frame;
}

}  // namespace

QPointF TableActionPopup::menuTopLeft(const QRectF &handleRect, double overlayHeight, double menuHeight) {
  if (handleRect.center().y() > overlayHeight - 200) return QPointF(handleRect.left(), handleRect.top() - menuHeight);
  return QPointF(handleRect.left(), handleRect.bottom() + 5 - 35);
}

void TableActionPopup::showActionMenu(Overlay &overlay, const QRectF &handleRect, const NodePtr &table,
                                      EditorState &editorState, int position, TableDirection direction,
                                      std::function<void()> onClosed) {
  QPointer<Overlay> where(&overlay);
  const QPointF topLeft = menuTopLeft(handleRect, overlay.height(), TableActionMenu::menuHeight);
  EditorState *state = &editorState;
  showOverlayPopup(
      overlay,
      [=](QWidget *layer, OverlayPopupClose close) -> QWidget * {
        auto openColorMenu = [=](std::optional<QString> current) {
          if (!where) return;
          showColorMenu(*where, topLeft, current, [=](const std::optional<QString> &color) {
            TableActions::setBgColor(table, position, *state, color, direction);
          });
        };
        auto *menu = new TableActionMenu(tableActionMenuEntries(table, position, *state, direction, openColorMenu));
        QObject::connect(menu, &TableActionMenu::closeRequested, menu, [close] { close(); });
        QWidget *box = panel(layer, menu, QSize(TableActionMenu::menuWidth + 2, TableActionMenu::menuHeight + 2));
        box->move(topLeft.toPoint());
        return box;
      },
      std::move(onClosed));
}

void TableActionPopup::showColorMenu(Overlay &overlay, const QPointF &topLeft, const std::optional<QString> &current,
                                     std::function<void(const std::optional<QString> &)> onChosen) {
  showOverlayPopup(
      overlay,
      [=](QWidget *layer, OverlayPopupClose close) -> QWidget * {
        QWidget *content = buildTableColorMenu(current, [=](const std::optional<QString> &color) {
          try {
            if (onChosen) onChosen(color);
          } catch (const std::exception &error) {
            TesselEditorLog::editor().info(QStringLiteral("table colour failed: ") + QString::fromUtf8(error.what()));
          }
          close();
        }, nullptr);
        QWidget *box = panel(layer, content, content->sizeHint() + QSize(2, 2));
        box->move(topLeft.toPoint());
        return box;
      },
      {});
}

QWidget *buildTableColorMenu(const std::optional<QString> &current,
                             std::function<void(const std::optional<QString> &)> onChosen, QWidget *parent) {
  auto *menu = new QWidget(parent);
  auto *layout = new QVBoxLayout(menu);
  layout->setContentsMargins(12, 10, 12, 12);
  auto *title = new QLabel(TesselEditorL10n::current().highlightColor(), menu);
  title->setStyleSheet(QStringLiteral("color: #333333; font-weight: 600;"));
  layout->addWidget(title);
  auto *grid = new QGridLayout();
  grid->setSpacing(6);
  QList<std::pair<std::optional<QString>, QString>> swatches{{std::nullopt, TesselEditorL10n::current().backgroundColor()}};
  for (const ColorOption &option : generateHighlightColorOptions()) swatches.append({option.colorHex, option.name});
  int index = 0;
  for (const auto &[color, name] : swatches) {
    auto *button = new QPushButton(menu);
    button->setFixedSize(28, 28);
    button->setToolTip(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setObjectName(color ? *color : QStringLiteral("default"));
    const QColor fill = color ? tryToColor(*color).value_or(Qt::white) : QColor(Qt::white);
    const bool selected = color == current;
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: %2; border-radius: 14px; }")
                              .arg(fill.name(QColor::HexArgb),
                                   selected ? QStringLiteral("2px solid #00BCF0") : QStringLiteral("1px solid #BDBDBD")));
    const std::optional<QString> chosen = color;
    QObject::connect(button, &QPushButton::clicked, menu, [onChosen, chosen] {
      if (onChosen) onChosen(chosen);
    });
    grid->addWidget(button, index / 5, index % 5);
    ++index;
  }
  layout->addLayout(grid);
  return menu;
}
