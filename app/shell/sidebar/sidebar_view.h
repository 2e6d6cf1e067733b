#pragma once
// The sidebar column: the optional sections (shortcuts, recently opened, tags, shared with me),
// each collapsible by its header and resizable by the splitter below it, the folder section with
// its header buttons and tree, and the footer with templates, vault and trash. When the expanded
// sections do not fit at their minimum heights the column scrolls as a whole, except for the
// shortcuts, which stay at the top. A section whose rows are higher than the section scrolls.
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/data/note_meta.h"

class AppLocalizations;
class AppSettings;
class FolderOperations;
class FolderTreeView;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SidebarController;
class TagChips;

class SidebarView : public QWidget {
  Q_OBJECT
 public:
  SidebarView(SidebarController &sidebar, FolderOperations &ops, AppSettings &settings, QWidget *parent = nullptr);
  ~SidebarView() override;

  // The footer's entries and the phone's compact footer (set by the shell).
  std::function<void()> onTemplates;
  std::function<void()> onVault;
  std::function<void()> onTrash;
  std::function<void()> onEmptyTrash;
  std::function<bool()> compactFooter;

  FolderTreeView *folderTree() const { return _tree; }
  // Whether the last layout used the scrolling arrangement.
  bool scrolling() const { return _scrolling; }
  // The part above the scrolling column (the shortcuts section) and the scrolling column.
  QWidget *pinnedArea() const { return _pinned; }
  QScrollArea *scrollArea() const { return _scroll; }
  // The tags header's button follows the search: "Clear search" while one is shown.
  void refreshSearchButton();
  // The body of a section ("shortcuts", "recent", "tags", "shared"); null for another key.
  QWidget *sectionBody(const QString &key) const;
  // The compact footer's summary row (shown in the phone layout on a low window).
  QWidget *compactFooterRow() const { return _compactRow; }

 protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  struct Section;
  const AppLocalizations &texts() const;
  void rebuild();
  void relayout();
  void fillShortcuts();
  void fillRecent();
  void fillShared();
  // The note of a shortcut or recent row, and opening it (in a new tab only in the desktop layout).
  std::optional<NoteMeta> rowNote(QListWidget *list, QListWidgetItem *item) const;
  void openRowNote(QListWidget *list, QListWidgetItem *item, bool newTab);
  QWidget *makeHeader(const QString &key, QLabel **title, QWidget *trailing);
  // What a section's rows need, at most its computed height is used.
  double contentHeight(const QString &key) const;
  void startDrag(const QString &key);
  void dragTo(const QString &key, double delta);
  void endDrag(const QString &key);

  SidebarController &_sidebar;
  FolderOperations &_ops;
  AppSettings &_settings;
  QWidget *_pinned = nullptr;
  QWidget *_pinnedDivider = nullptr;
  QScrollArea *_scroll = nullptr;
  QWidget *_content = nullptr;
  QVBoxLayout *_column = nullptr;
  QMap<QString, Section *> _sections;
  QList<Section *> _order;
  QWidget *_folderHeader = nullptr;
  QLabel *_folderTitle = nullptr;
  QToolButton *_workspaceButton = nullptr;
  QToolButton *_newFolderButton = nullptr;
  QToolButton *_tagSearchButton = nullptr;
  FolderTreeView *_tree = nullptr;
  QWidget *_treeFiller = nullptr;
  QListWidget *_shortcuts = nullptr;
  QListWidget *_recent = nullptr;
  TagChips *_tags = nullptr;
  QScrollArea *_tagsBody = nullptr;
  QScrollArea *_sharedBody = nullptr;
  QWidget *_sharedBox = nullptr;
  QWidget *_sharedRows = nullptr;
  FolderTreeView *_sharedTree = nullptr;
  QWidget *_footer = nullptr;
  QToolButton *_templatesEntry = nullptr;
  QToolButton *_vaultEntry = nullptr;
  QToolButton *_trashEntry = nullptr;
  QToolButton *_trashMenuButton = nullptr;
  QWidget *_compactRow = nullptr;
  QLabel *_compactChevron = nullptr;
  QLabel *_compactText = nullptr;
  bool _footerExpanded = false;
  QMap<QString, double> _dragBase;
  QMap<QString, double> _dragHeights;
  QMap<QString, double> _heights;
  bool _scrolling = false;
  bool _refilling = false;
};
