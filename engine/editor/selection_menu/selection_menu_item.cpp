/*
 * Holds the behaviour of a menu entry and the text clean-up that goes with choosing it. The
 * constructor wraps the entry's own handler so that running it first removes the typed command if
 * wanted, then acts, then notifies the popup.
 */
#include "engine/editor/selection_menu/selection_menu_item.h"

#include "engine/core/transform/transaction.h"
#include "engine/editor/selection_menu/selection_menu_service.h"
#include "engine/editor_state/editor_state.h"

const SelectionMenuStyle &SelectionMenuStyle::light() {
  // The colours are matched to the struct's fields by position, so their order must follow the
  // declaration.
  static const SelectionMenuStyle style{
      QColor(0xFFFFFFFFu), QColor(0xFF333333u), QColor(0xFF333333u), QColor(0xFF385BF7u), QColor(0xFF385BF7u),
      QColor(0xFFE0F8FFu), QColor(0xFF333333u), QColor(0xFF00BCF0u), QColor(0xFF00BCF0u), QColor(0xFFE53935u),
      QColor(0xFF00BCF0u), QColor(0xFF333333u), QColor(0xFF333333u), QColor(0xFF00BCF0u), QColor(0xFF00BCF0u),
  };
  return style;
}

SelectionMenuItem::SelectionMenuItem(NameGetter nameGetter, Handler handler, IconBuilder icon, QStringList keywords)
    : _nameGetter(std::move(nameGetter)),
      _ownHandler(std::move(handler)),
      _icon(std::move(icon)),
      _keywords(std::move(keywords)) {
  // The wrapper reads the flags when it runs, so a popup's later settings count.
  _handler = [this](EditorState &editorState, SelectionMenuService &menuService, QWidget *context) {
    // Runs first, so that the entry's own handler works on text without the typed command. If that
    // handler throws, `afterSelect` is skipped.
    if (removesSlash) deleteSlashAndKeyword(editorState);
    if (_ownHandler) _ownHandler(editorState, menuService, context);
    if (afterSelect) {
      // Runs a copy, because the callback may replace the member while it is still executing.
      const std::function<void()> after = afterSelect;
      after();
    }
  };
}

QStringList SelectionMenuItem::allKeywords() const {
  QStringList all = _keywords;
  all << name().toLower();
  return all;
}

void deleteSlashAndKeyword(EditorState &editorState) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection || !selection->isCollapsed()) return;
  const NodePtr node = editorState.getNodeAtPath(selection->end().path());
  if (!node) return;
  const std::optional<Delta> delta = node->delta();
  if (!delta) return;
  const int end = selection->end().offset();
  // With "ab /he" and the caret at 6, the last slash is at 3, so three characters from offset 3
  // are deleted. Text after the caret is not searched.
  const int slash = delta->toPlainText().left(end).lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return;
  Transaction transaction = editorState.transaction();
  transaction.deleteText(node, slash, end - slash);
  editorState.apply(std::move(transaction));
}
