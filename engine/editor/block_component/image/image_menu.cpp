/*
 * Opens the image popup over the editor and puts the picked file or typed address into the
 * document. The popup lives in an overlay entry whose builder creates the box and the upload menu
 * inside it. Escape, the box's own dismissal and a successful choice share one close function.
 * That function and the entry's destroyed handler share a flag, so the keep-focus count raised on
 * opening drops once, whichever comes first. Picker and file access come from a process-wide
 * environment, read when the popup is built.
 */
#include "engine/editor/block_component/image/image_menu.h"

#include <QKeyEvent>
#include <QPointer>

#include "engine/editor/block_component/image/dialog_image_file_picker.h"
#include "engine/editor/block_component/image/insert_image.h"
#include "engine/editor/block_component/image/upload_image_menu.h"
#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"
#include "engine/editor/selection_menu/selection_menu_service.h"
#include "engine/editor_state/editor_state.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "engine/toolkit_ext/overlay/overlay_entry.h"
#include "engine/toolkit_ext/overlay/positioned_popup.h"
#include "engine/toolkit_ext/overlay/root_overlay.h"

namespace {

ImageMenuEnvironment &environment() {
  static ImageMenuEnvironment value;
  return value;
}

// The fallback is created on first use and lives until the program ends, so the reference handed
// to a menu stays valid.
ImageFilePicker &picker() {
  if (ImageFilePicker *picker = environment().picker) return *picker;
  static DialogImageFilePicker fallback;
  return fallback;
}

// The popup's box: Escape closes it like a click outside.
class ImagePopupBox final : public PositionedPopup {
 public:
  using PositionedPopup::PositionedPopup;
  std::function<void()> onEscape;

 protected:
  void keyPressEvent(QKeyEvent *event) override {
    if (event->key() == Qt::Key_Escape && onEscape) {
      event->accept();
      // Called through a copy, so the function object outlives the call even if closing destroys
      // this box and its member.
      const std::function<void()> close = onEscape;
      close();
      return;
    }
    // Other keys are swallowed here, so they do not travel on to the widgets behind the popup.
    event->accept();
  }
};

}  // namespace

void setImageMenuEnvironment(ImageMenuEnvironment value) { environment() = value; }
const ImageMenuEnvironment &imageMenuEnvironment() { return environment(); }

void showImageMenu(Overlay &overlay, EditorState &editorState, SelectionMenuService &menuService) {
  menuService.dismiss();
  const SelectionMenuPosition position = menuService.getPosition();
  QRect area = overlayContentArea(overlay);
  // Only the size is replaced; the area keeps the top-left corner of the overlay's content.
  if (const std::optional<QRectF> box = editorState.renderBox()) area.setSize(box->size().toSize());

  QPointer<Overlay> overlayGuard(&overlay);
  // The close function is needed by the builder before the entry exists, so it reaches the entry
  // through this shared holder, which is filled once the entry is created.
  auto entryHolder = std::make_shared<QPointer<OverlayEntry>>();
  // Closing happens from the popup's own click or key handlers, so the entry goes from the event
  // loop; the keep-focus count is given back exactly once.
  auto closed = std::make_shared<bool>(false);
  auto close = [overlayGuard, entryHolder, closed] {
    if (*closed) return;
    *closed = true;
    if (OverlayEntry *entry = entryHolder->data()) {
      if (overlayGuard)
        if (QWidget *layer = overlayGuard->layerOf(entry)) layer->hide();
      entry->deleteLater();
    }
    keepEditorFocusNotifier().decrease();
  };
  EditorState *state = &editorState;
  auto *entry = new OverlayEntry([area, position, close, state](QWidget *layer) {
    auto *box = new ImagePopupBox(layer, area, close);
    box->onEscape = close;
    box->setFocusPolicy(Qt::StrongFocus);
    const ImageMenuEnvironment env = environment();
    // Closes first, then edits. The entry is only scheduled for deletion, so the menu whose
    // handler is running survives this call. It serves both menu callbacks, as a path and an
    // address are inserted alike.
    auto insert = [close, state](const QString &source) {
      close();
      InsertImage::insertImageNode(*state, source);
    };
    auto *menu = new UploadImageMenu(UploadImageMenu::Colors(), UploadImageMenu::widthFor(*layer), insert, insert,
                                     picker(), env.access);
    box->setContent(menu, {position.left, position.top, position.right, position.bottom});
    box->show();
    menu->show();
    // Comes after menu->show(), whose showEvent asks focus for the address field; the box must
    // hold the focus to receive Escape.
    box->setFocus(Qt::PopupFocusReason);
  });
  *entryHolder = entry;
  // Covers an entry that goes without close, for example with the overlay that owns it; after a
  // normal close the flag makes this do nothing.
  QObject::connect(entry, &QObject::destroyed, [closed] {
    if (*closed) return;
    *closed = true;
    keepEditorFocusNotifier().decrease();
  });
  keepEditorFocusNotifier().increase();
  entry->setParent(&overlay);
  overlay.insertAll({entry});
}
