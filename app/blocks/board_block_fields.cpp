#include "app/blocks/board_block.h"

// The one-line fields over the board that edit a text in place or add an item or sub-item: made on
// first use, placed over their row after each layout, and handing the keyboard back to the editor
// when they close.
#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>

#include "app/blocks/block_palette.h"
#include "app/blocks/rich_block_support.h"
#include "app/board/board_operations.h"
#include "app/theme/material_icons.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/editor_component/service/keyboard/tessel_keyboard_service.h"
#include "engine/editor_state/editor_state.h"

namespace detail_board_block {
// A one-line field over the board that reports when it takes or loses the keyboard.
class BoardField final : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  std::function<void(bool focused, Qt::FocusReason reason)> onFocus;

 protected:
  void focusInEvent(QFocusEvent *event) override {
    QLineEdit::focusInEvent(event);
    if (onFocus) onFocus(true, event->reason());
  }
  void focusOutEvent(QFocusEvent *event) override {
    QLineEdit::focusOutEvent(event);
    if (onFocus) onFocus(false, event->reason());
  }
};

}  // namespace detail_board_block

QLineEdit *BoardBlockWidget::field(bool add) {
  QPointer<QLineEdit> &slot = add ? _addField : _editField;
  if (slot) return slot;
  QWidget *host = blockDialogParent(*this);
  if (!host) return nullptr;
  auto *made = new detail_board_block::BoardField(host);
  made->setFrame(false);
  QFont font = made->font();
  font.setPixelSize(14);
  made->setFont(font);
  made->hide();
  std::weak_ptr<bool> alive = _alive;
  made->onFocus = [this, alive, add](bool focused, Qt::FocusReason reason) {
    if (alive.lock()) onFieldFocus(add, focused, reason);
  };
  if (add) {
    QAction *confirm = made->addAction(materialIcon(QStringLiteral("check"), _colors.primary, 18),
                                       QLineEdit::TrailingPosition);
    confirm->setToolTip(QStringLiteral("Toevoegen"));
    QObject::connect(confirm, &QAction::triggered, made, [this, alive] {
      if (alive.lock()) submitAdd();
    });
    QObject::connect(made, &QLineEdit::returnPressed, made, [this, alive] {
      if (alive.lock()) submitAdd();
    });
  } else {
    QObject::connect(made, &QLineEdit::returnPressed, made, [this, alive] {
      if (alive.lock()) commitEdit();
    });
  }
  slot = made;
  return made;
}

void BoardBlockWidget::syncFields() {
  std::optional<QPointF> origin;
  if (isMounted()) origin = globalOrigin();
  const auto place = [&origin](QLineEdit *f, const std::optional<QString> &key, const std::optional<QRectF> &rect) {
    if (!f) return;
    if (!key) {
      if (f->isVisible()) f->hide();
      return;
    }
    if (!origin || !rect) {
      // Out of view: the field waits, still holding what was typed.
      if (f->isVisible() && !f->hasFocus()) f->hide();
      return;
    }
    const QRect at = QRectF(*origin + rect->topLeft(), rect->size()).toAlignedRect();
    if (f->geometry() != at) f->setGeometry(at);
    if (!f->isVisible()) f->show();
  };
  if (_addField) _addField->setPlaceholderText(_addHint);
  place(_editField, _editKey, _editRect);
  place(_addField, _addKey, _addRect);
}

void BoardBlockWidget::syncEditorKeyboard() {
  EditorState *state = editorState();
  if (!state) return;
  TesselKeyboardService *keyboard = state->service().keyboardService;
  const bool typing = (_editField && _editField->hasFocus()) || (_addField && _addField->hasFocus());
  if (typing) {
    // Keys go to the field, not to the document, and the document shows no selection.
    _keyboardHeld = true;
    if (state->selection()) state->updateSelectionWithReason(std::nullopt, SelectionUpdateReason::uiEvent);
    if (keyboard) keyboard->disable();
    return;
  }
  if (!_keyboardHeld) return;
  _keyboardHeld = false;
  if (!keyboard) return;
  keyboard->enableShortcuts();
  // The editor takes the keyboard back unless the focus went somewhere of its own (another field, a menu).
  if (!QApplication::focusWidget()) keyboard->enable();
}

void BoardBlockWidget::onFieldFocus(bool add, bool focused, Qt::FocusReason reason) {
  syncEditorKeyboard();
  // A tap outside the field ends it; another window or a menu taking the keyboard for a moment does not.
  if (focused || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
  if (add) closeAdd();
  else commitEdit();
}

void BoardBlockWidget::beginEdit(const QString &key, const QString &text) {
  _addKey.reset();
  _editKey = key;
  revealStageOf(key);
  QLineEdit *f = field(false);
  markNeedsLayout();
  if (!f) return;
  f->setText(text);
  f->setCursorPosition(int(text.size()));
  syncFields();
  f->setFocus(Qt::OtherFocusReason);
}

void BoardBlockWidget::commitEdit() {
  if (!_editKey) return;
  const QString key = *std::exchange(_editKey, std::nullopt);
  const QString text = _editField ? _editField->text() : QString();
  markNeedsLayout();
  syncFields();
  if (key.startsWith(QStringLiteral("i:"))) {
    const QString itemId = key.mid(2);
    edit([itemId, text](BoardData &b) { return boardEditItemText(b, itemId, text); });
  } else if (key.startsWith(QStringLiteral("s:"))) {
    const QStringList ids = key.mid(2).split(QLatin1Char(':'));
    if (ids.size() == 2) edit([ids, text](BoardData &b) { return boardEditSubText(b, ids[0], ids[1], text); });
  }
}

void BoardBlockWidget::beginAdd(const QString &key) {
  // An edit in progress ends without being stored.
  _editKey.reset();
  _addKey = key;
  revealStageOf(key);
  QLineEdit *f = field(true);
  markNeedsLayout();
  if (!f) return;
  f->clear();
  syncFields();
  f->setFocus(Qt::OtherFocusReason);
}

void BoardBlockWidget::submitAdd() {
  if (!_addKey || !_addField) return;
  const QString text = _addField->text().trimmed();
  if (text.isEmpty()) {
    closeAdd();
    return;
  }
  const QString key = *_addKey;
  if (key.startsWith(QStringLiteral("i:"))) {
    const QString stageId = key.mid(2);
    edit([stageId, text](BoardData &b) { return boardAddItem(b, stageId, text); });
  } else if (key.startsWith(QStringLiteral("s:"))) {
    const QString itemId = key.mid(2);
    _expanded.insert(itemId);
    edit([itemId, text](BoardData &b) { return boardAddSubItem(b, itemId, text); });
  }
  // The field stays open for the next entry.
  _addField->clear();
  _addField->setFocus(Qt::OtherFocusReason);
}

void BoardBlockWidget::closeAdd() {
  if (!_addKey) return;
  _addKey.reset();
  if (_addField) _addField->clear();
  markNeedsLayout();
  syncFields();
}
