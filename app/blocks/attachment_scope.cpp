/*
 * Finds the attachment commands for a widget by climbing through its parents, and for a top-level
 * window falls back to the first scope below it whose page is visible.
 */
#include "app/blocks/attachment_scope.h"

#include <QWidget>

AttachmentScope::AttachmentScope(std::function<void()> onPickAttachments, std::function<void()> onPasteImage,
                                 QWidget *page)
    : QObject(page), onPickAttachments(std::move(onPickAttachments)), onPasteImage(std::move(onPasteImage)) {}

AttachmentScope *AttachmentScope::of(const QWidget *view) {
  for (const QWidget *w = view; w; w = w->parentWidget()) {
    // Direct children only, so an ancestor does not answer with the scope of some other page
    // nested deeper.
    if (auto *scope = w->findChild<AttachmentScope *>(QString(), Qt::FindDirectChildrenOnly)) return scope;
  }
  if (view && view->isWindow()) {
    for (AttachmentScope *scope : view->findChildren<AttachmentScope *>()) {
      auto *page = qobject_cast<QWidget *>(scope->parent());
      if (page && page->isVisible()) return scope;
    }
  }
  return nullptr;
}
