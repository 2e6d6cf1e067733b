/*
 * Shows a popup as two overlay entries, a barrier and the content, and hands the same close
 * function to the barrier, the content's builder and the caller. Closing is queued on the overlay,
 * which removes both layers before onClosed runs.
 */
#include "engine/toolkit_ext/overlay/overlay_popup.h"

#include <QPointer>
#include <QWidget>
#include <memory>

#include "engine/infra/log.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "engine/toolkit_ext/overlay/overlay_entry.h"
#include "engine/toolkit_ext/overlay/popup_barrier.h"

OverlayPopupClose showOverlayPopup(Overlay &overlay, std::function<QWidget *(QWidget *, OverlayPopupClose)> build,
                                   std::function<void()> onClosed) {
  QPointer<Overlay> where(&overlay);
  auto entries = std::make_shared<QList<QPointer<OverlayEntry>>>();
  auto closed = std::make_shared<bool>(false);
  OverlayPopupClose close = [where, entries, closed, onClosed] {
    // The flag is shared by all copies of close, so a second request queues nothing.
    if (*closed || !where) return;
    *closed = true;
    QMetaObject::invokeMethod(
        where.data(),
        [where, entries, onClosed] {
          for (const QPointer<OverlayEntry> &entry : *entries) {
            if (!entry) continue;
            if (where) where->remove(entry);
            // The overlay drops the layer first; the entry itself goes on a later event loop turn.
            entry->deleteLater();
          }
          try {
            if (onClosed) onClosed();
          } catch (const std::exception &e) {
            qCWarning(lcUi) << "closing a popup failed:" << e.what();
          }
        },
        Qt::QueuedConnection);
  };
  auto *barrier = new OverlayEntry(
      [close](QWidget *layer) {
        auto *widget = new PopupBarrier(layer, close);
        widget->show();
      },
      &overlay);
  auto *popup = new OverlayEntry(
      [build, close](QWidget *layer) {
        // If building throws or gives null, the barrier stays up and a press can still close the
        // popup.
        try {
          if (QWidget *widget = build(layer, close)) widget->show();
        } catch (const std::exception &e) {
          qCWarning(lcUi) << "building a popup failed:" << e.what();
        }
      },
      &overlay);
  *entries = {barrier, popup};
  // The barrier comes first so that the content is raised above it.
  overlay.insertAll({barrier, popup});
  return close;
}
