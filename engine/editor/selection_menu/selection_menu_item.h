#pragma once
// One entry of a slash menu. Entries are shared: the popup that shows an entry rewrites its
// `removesSlash` and `afterSelect`, and the last popup's settings stay on it.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class EditorState;
class QWidget;
class SelectionMenuService;
struct SelectionMenuStyle;

class SelectionMenuItem {
 public:
  using NameGetter = std::function<QString()>;
  // `context` is the view that chose the entry (inside the editor's overlay).
  using Handler = std::function<void(EditorState &editorState, SelectionMenuService &menuService, QWidget *context)>;
  // Builds the icon view as a child of `parent`.
  using IconBuilder =
      std::function<QWidget *(EditorState &editorState, bool isSelected, const SelectionMenuStyle &style, QWidget *parent)>;

  SelectionMenuItem(NameGetter nameGetter, Handler handler, IconBuilder icon, QStringList keywords);
  // The stored handler refers to the entry itself.
  SelectionMenuItem(const SelectionMenuItem &) = delete;
  SelectionMenuItem &operator=(const SelectionMenuItem &) = delete;

  QString name() const { return _nameGetter(); }
  const IconBuilder &icon() const { return _icon; }
  const QStringList &keywords() const { return _keywords; }
  // Puts another keyword list in place; every list that shares the entry sees it.
  void setKeywords(QStringList keywords) { _keywords = std::move(keywords); }
  // The keywords followed by the name in lower case.
  QStringList allKeywords() const;

  // Removes the slash and the keyword when asked to, runs the entry's own handler, then
  // `afterSelect`.
  const Handler &handler() const { return _handler; }

  bool removesSlash = true;
  std::function<void()> afterSelect;

 private:
  NameGetter _nameGetter;
  Handler _ownHandler;
  Handler _handler;
  IconBuilder _icon;
  QStringList _keywords;
};

using SelectionMenuItemPtr = std::shared_ptr<SelectionMenuItem>;
using SelectionMenuItems = QList<SelectionMenuItemPtr>;

// Deletes from the last "/" before a collapsed caret up to the caret, in one transaction; nothing
// without such a slash.
void deleteSlashAndKeyword(EditorState &editorState);
