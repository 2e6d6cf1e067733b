#pragma once
// The page's attachment commands where blocks and menu entries can reach them: picking files to
// attach and pasting the clipboard's picture. A page that can add files (editable, with an upload)
// owns one; menu entries find the one of the page they act in.
#include <QObject>
#include <functional>

class QWidget;

class AttachmentScope : public QObject {
  Q_OBJECT

 public:
  AttachmentScope(std::function<void()> onPickAttachments, std::function<void()> onPasteImage, QWidget *page);
  std::function<void()> onPickAttachments;
  std::function<void()> onPasteImage;

  // The scope of `view`'s page: owned by the view or an ancestor; else, for a top window, the
  // scope of its visible page. Null where files cannot be added.
  static AttachmentScope *of(const QWidget *view);
};
