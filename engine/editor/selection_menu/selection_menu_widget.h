#pragma once
// The slash menu's list: the entries filtered by the keyword typed after the slash, driven by the
// keyboard while it is open. Every character it receives goes into its keyword and, after the
// slash, into the document; Backspace takes one from both. It holds one count of the keep-focus
// notifier for its whole life so that the editor keeps its selection.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"
#include "engine/editor/selection_menu/selection_menu_item.h"

class EditorState;
class QKeyEvent;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SelectionMenuItemWidget;
class SelectionMenuService;
struct SelectionMenuStyle;

class SelectionMenuWidget : public QWidget {
  Q_OBJECT
 public:
  static constexpr int menuWidth = 300;
  static constexpr int maxMenuHeight = 300;
  static constexpr int noResultsWidth = 140;

  struct Settings {
    SelectionMenuItems items;
    EditorState *editorState = nullptr;
    SelectionMenuService *menuService = nullptr;
    std::function<void()> onClose;
    std::function<void()> onInnerEdit;
    const SelectionMenuStyle *style = nullptr;
    bool removesSlash = true;
    int groupSize = 5;
  };

  explicit SelectionMenuWidget(Settings settings, QWidget *parent = nullptr);
  ~SelectionMenuWidget() override;

  int highlightedIndex() const { return _highlightedIndex; }
  const SelectionMenuItems &shownItems() const { return _shownItems; }
  int emptyStreak() const { return _emptyStreak; }
  const QString &keyword() const { return _keyword; }
  // Filters the entries; may close the menu instead.
  void setKeyword(const QString &keyword);

  // The key handler of the list; answers what the key did.
  KeyEventResult onKeyEvent(const QKeyEvent &event);

  // The views of the shown entries, in order (empty while "No results" shows).
  QList<SelectionMenuItemWidget *> itemWidgets() const { return _itemWidgets; }
  bool showsNoResults() const;
  QScrollArea *scrollArea() const { return _scroll; }

 Q_SIGNALS:
  // The list's size changed (entries filtered); the popup places it again.
  void contentResized();

 protected:
  bool event(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  void _insertText(const QString &text);
  void _deleteLastCharacters();
  void _buildResultsWidget();
  void _scrollToSelectedIndex();
  void _runSelected();
  std::optional<int> _navigate(int key) const;

  Settings _settings;
  int _highlightedIndex = 0;
  SelectionMenuItems _shownItems;
  int _emptyStreak = 0;
  QString _keyword;
  QScrollArea *_scroll = nullptr;
  QWidget *_content = nullptr;
  QVBoxLayout *_contentLayout = nullptr;
  QLabel *_noResults = nullptr;
  QList<SelectionMenuItemWidget *> _itemWidgets;
};
