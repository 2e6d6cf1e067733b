#include "engine/editor/link/show_link_menu.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/clipboard/tessel_clipboard.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"
#include "engine/editor/link/editor_launch_url.h"
#include "engine/editor/link/is_uri.h"
#include "engine/editor/link/link_menu.h"
#include "engine/editor_state/editor_state.h"
#include "engine/toolkit_ext/editor_view_widget.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "engine/toolkit_ext/overlay/overlay_entry.h"

namespace {

// Covers the whole overlay under the menu: a press outside the menu closes it.
class DismissBarrier final : public QWidget {
 public:
  DismissBarrier(QWidget *parent, std::function<void()> onPress) : QWidget(parent), _onPress(std::move(onPress)) {
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void mousePressEvent(QMouseEvent *event) override {
    event->accept();
    // Closing removes this widget: let the event finish first.
    QTimer::singleShot(0, this, [press = _onPress] { press(); });
  }
  void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }

 private:
  std::function<void()> _onPress;
};

// One open menu: what its actions work on and its place on the overlay.
struct LinkMenuSession {
  EditorState *editorState = nullptr;
  Selection selection;
  std::optional<QString> linkText;
  NodePtr node;
  int startOffset = 0;
  int length = 0;
  QPointer<Overlay> overlay;
  QPointer<OverlayEntry> entry;
  bool open = false;

  // Hides the menu at once and lets the overlay drop it after the current event, so that an
  // action of the menu never destroys the widget it runs in.
  void dismiss() {
    if (!open) return;
    open = false;
    keepEditorFocusNotifier().decrease();
    if (!entry) return;
    if (overlay) {
      if (QWidget *layer = overlay->layerOf(entry)) layer->hide();
    }
    entry->deleteLater();
    entry = nullptr;
  }
};

EditorViewWidget *editorViewOf(QWidget *widget) {
  for (QWidget *w = widget; w; w = w->parentWidget())
    if (auto *view = qobject_cast<EditorViewWidget *>(w)) return view;
  return nullptr;
}

}  // namespace

LinkMenuPosition linkMenuPosition(const QRectF &rect, const QRectF &editorRect) {
  LinkMenuPosition position;
  const QPointF centre = rect.center();
  const double rightEdge = editorRect.x() + editorRect.width();
  if (centre.x() > rightEdge - LinkMenu::menuWidth) position.right = rightEdge - rect.left() - 5;
  else position.left = rect.left();
  const double bottomEdge = editorRect.y() + editorRect.height();
  if (centre.y() > bottomEdge - 300) position.bottom = bottomEdge - rect.top() - 5;
  else position.top = rect.bottom() + 5;
  return position;
}

void showLinkMenu(const BlockViewContext &context, EditorState &editorState, const Selection &selection,
                  bool isHref) {
  EditorViewWidget *view = editorViewOf(context.widget);
  if (!view || !view->overlay()) return;
  auto session = std::make_shared<LinkMenuSession>();
  session->editorState = &editorState;
  session->selection = selection;
  if (isHref) session->linkText = TextTransforms::getDeltaAttributeValueInSelection(editorState, selection);

  // The selection's first rectangle anchors the menu; a selection without one (its blocks not
  // laid out) gets the editor's top left corner.
  const QRectF editorRect = editorState.renderBox().value_or(QRectF(QPointF(0, 0), QSizeF(view->viewport()->size())));
  const QList<QRectF> rects = editorState.selectionRects();
  const QRectF anchor = rects.isEmpty() ? QRectF(editorRect.topLeft(), QSizeF(0, 0)) : rects.first();
  const LinkMenuPosition position = linkMenuPosition(anchor, editorRect);

  session->node = editorState.getNodeAtPath(selection.end().path());
  if (!session->node) return;
  const Selection normalized = selection.normalized();
  session->startOffset = normalized.start().offset();
  session->length = normalized.end().offset() - normalized.start().offset();

  keepEditorFocusNotifier().increase();
  session->open = true;
  session->overlay = view->overlay();

  LinkMenu::Actions actions;
  std::weak_ptr<LinkMenuSession> weak = session;
  actions.onSubmitted = [weak](const QString &text) {
    auto s = weak.lock();
    if (!s || !isUri(text)) return;
    TextTransforms::formatDelta(*s->editorState, s->selection, Attributes{{"href", toStd(text)}});
    s->dismiss();
  };
  actions.onOpenLink = [weak] {
    auto s = weak.lock();
    if (s && s->linkText) launchEditorUrl(*s->linkText);
  };
  actions.onCopyLink = [weak] {
    auto s = weak.lock();
    if (!s) return;
    TesselClipboard::setData(s->linkText);
    s->dismiss();
  };
  actions.onRemoveLink = [weak] {
    auto s = weak.lock();
    if (!s) return;
    Transaction transaction = s->editorState->transaction();
    transaction.formatText(s->node, s->startOffset, s->length, Attributes{{"href", nullptr}});
    s->editorState->apply(std::move(transaction));
    s->dismiss();
  };
  actions.onDismiss = [weak] {
    if (auto s = weak.lock()) s->dismiss();
  };

  QWidget *viewport = view->viewport();
  auto *entry = new OverlayEntry(
      [session, actions, position, viewport, editorRect](QWidget *layer) {
        auto *barrier = new DismissBarrier(layer, [weak = std::weak_ptr<LinkMenuSession>(session)] {
          if (auto s = weak.lock()) s->dismiss();
        });
        barrier->setGeometry(layer->rect());
        barrier->show();
        auto *menu = new LinkMenu(session->linkText, actions, layer);
        const QSize size = menu->sizeHint().expandedTo(QSize(LinkMenu::menuWidth, 0));
        // In the editor's global (viewport) coordinates, then onto the layer.
        const double x = position.left ? *position.left : editorRect.right() - *position.right - size.width();
        const double y = position.top ? *position.top : editorRect.bottom() - *position.bottom - size.height();
        QWidget *overlay = layer->parentWidget();
        const QPoint topLeft = layer->mapFrom(overlay, overlay->mapFrom(overlay->parentWidget(),
                                                                        viewport->mapTo(overlay->parentWidget(),
                                                                                        QPoint(int(x), int(y)))));
        // Kept inside the editor, however small it is.
        const QPoint inside(std::clamp(topLeft.x(), 0, std::max(0, layer->width() - size.width())),
                            std::clamp(topLeft.y(), 0, std::max(0, layer->height() - size.height())));
        menu->setGeometry(QRect(inside, size));
        menu->show();
        menu->raise();
        menu->field()->setFocus(Qt::PopupFocusReason);
      },
      view->overlay());
  session->entry = entry;
  // The session lives as long as its entry; an overlay torn down under an open menu (the editor
  // closed) still gives the focus holder back.
  QObject::connect(entry, &OverlayEntry::mountedChanged, entry, [session](bool mounted) {
    if (!mounted) session->dismiss();
  });
  view->overlay()->insertAll({entry});
}
