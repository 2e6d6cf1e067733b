/*
 * Shows a folder tree as a list whose rows are painted by a delegate and whose clicks are
 * interpreted by position. The model supplies flat rows, the delegate draws them, and the view
 * maps a click to the arrow, the menu button or the row itself, then calls the controller or the
 * folder operations. Painting and hit testing use the same offsets, so a change to one must be
 * made in the other. When the controller reports a change the model is rebuilt, so row pointers
 * are short-lived.
 */
#include "app/shell/sidebar/folder_tree_view.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <qcoro/qcorotask.h>

#include "app/blocks/menu_icon_size.h"
#include "app/l10n/app_localizations.h"
#include "app/note_actions/note_menu_popup.h"
#include "app/shell/sidebar/folder_operations.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/theme/material_icons.h"
#include "app/widgets/marlowen_logo.h"
#include "app/widgets/popup_placement.h"

namespace detail_folder_tree_view {

// Each level moves the content 16 to the right: depth 0 starts at 5, depth 2 at 37. Painting and
// the arrow's click zone both use it.
int rowInset(const FolderTreeRow &row) { return 16 * row.depth + 5; }

// Lets the view work where the widget lookup throws for lack of localisations; the sidebar's own
// texts are used then.
const AppLocalizations &textsFor(const QWidget *w, const SidebarController &sidebar) {
  try {
    return AppLocalizations::of(w);
  } catch (const std::logic_error &) {
    return sidebar.texts();
  }
}

// Starts a coroutine without waiting for it; dropping the returned task does not cancel it. The
// task is passed as a parameter and not captured, because parameters are kept in the coroutine's
// frame while the lambda is gone as soon as this function returns.
void runQuietly(QCoro::Task<> task) {
  auto run = [](QCoro::Task<> t) -> QCoro::Task<> {
    try {
      co_await std::move(t);
    } catch (...) {
      // Operations show their own failures.
    }
  };
  auto detached = run(std::move(task));
}

QFont badgeFont(QFont font) {
  font.setPixelSize(10);
  font.setBold(true);
  return font;
}

// Where a folder row's name and its workspace badge go: the badge follows the name 6 after it,
// and the name gives way (with its "…") so that both fit before `right`.
struct RowText {
  QRect name;
  QString shownName;
  QRect badge;  // empty unless the folder is a workspace itself
};

// Shared by painting and the badge tooltip, so both agree on where the badge is. Example: left
// edge 0, depth 1 and right 211 put the name at 21 + 48 = 69 and leave 138. A badge 60 wide takes
// 66 of that, leaving 72 for the name; a name 40 wide then puts the badge at 115.
RowText rowText(const FolderTreeRow &row, const QRect &r, const QFont &font, const AppLocalizations &l10n, int right) {
  RowText t;
  // The two 24s are the columns of the arrow and the folder icon. The arrow's column is kept for
  // folders without children too, so names on one level line up.
  const int x = r.left() + rowInset(row) + 24 + 24;
  const int cy = r.center().y();
  int room = right - 4 - x;
  int badgeWidth = 0;
  if (row.folder.agentWorkspace) {
    badgeWidth = QFontMetrics(badgeFont(font)).horizontalAdvance(l10n.workspaceBadge()) + 10;
    room -= badgeWidth + 6;
  }
  const QFontMetrics metrics(font);
  t.shownName = metrics.elidedText(row.folder.name, Qt::ElideRight, std::max(0, room));
  // Clamped because the shortened text can be wider than a very narrow room, and would push the
  // badge past the limit.
  const int nameWidth = std::min(std::max(0, room), metrics.horizontalAdvance(t.shownName));
  t.name = QRect(x, r.top(), std::max(0, room), r.height());
  if (badgeWidth > 0) t.badge = QRect(x + nameWidth + 6, cy - 8, badgeWidth, 16);
  return t;
}

class FolderRowDelegate : public QStyledItemDelegate {
 public:
  FolderRowDelegate(const FolderTreeModel &model, const SidebarController &sidebar, const FolderOperations &ops,
                    QWidget *view)
      : QStyledItemDelegate(view), _model(model), _sidebar(sidebar), _ops(ops), _view(view) {}

  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
    return {100, FolderTreeView::rowHeight};
  }

  // The three kinds of row are drawn in separate branches, and each way out after the save must
  // restore the painter, or its pen and font would leak into the next row.
  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const FolderTreeRow *row = _model.rowAt(index.row());
    if (!row) return;
    const AppLocalizations &l10n = textsFor(_view, _sidebar);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = option.palette;
    const QColor ink = pal.color(QPalette::WindowText);
    const QColor muted = pal.color(QPalette::PlaceholderText);
    const QColor primary = pal.color(QPalette::Highlight);
    const QRect r = option.rect;
    const bool selected = _model.isSelected(*row);
    if (selected) {
      // A light wash only: the selected name is drawn in the primary colour and must stay readable on
      // it (on the high surface container it falls short of a 4.5 contrast in the light theme).
      p->fillRect(r, pal.color(QPalette::AlternateBase));
      p->fillRect(QRect(r.left(), r.top(), 3, r.height()), primary);
    } else if (option.state & QStyle::State_MouseOver) {
      QColor hover = ink;
      hover.setAlphaF(0.07);
      p->fillRect(r, hover);
    }
    const int cy = r.center().y();
    QFont font = option.font;
    if (row->kind == FolderTreeRow::Status) {
      // The list's compact status line: a small ring before "Loading folders…", or the failure in
      // the error colour followed by its "Try again" (a tap on the row retries).
      QFont small = font;
      small.setPixelSize(12);
      p->setFont(small);
      const QFontMetrics metrics(small);
      int x = r.left() + 16;
      if (_sidebar.state().sidebarFailed) {
        const QString failed = l10n.foldersLoadFailed();
        p->setPen(pal.color(QPalette::BrightText));
        p->drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, failed);
        // The retry text starts 12 after the measured end of the message, so it follows
        // translations of any length.
        x += metrics.horizontalAdvance(failed) + 12;
        QFont action = small;
        action.setWeight(QFont::DemiBold);
        p->setFont(action);
        p->setPen(primary);
        p->drawText(QRect(x, r.top(), std::max(0, r.right() - x), r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    l10n.retryLoad());
      } else {
        p->setPen(QPen(primary, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
        // This starts at the top and sweeps 270 degrees, leaving the upper right quarter open.
        p->drawArc(QRectF(x + 1, cy - 7, 14, 14), 90 * 16, 270 * 16);
        x += 16 + 8;
        p->setPen(muted);
        p->drawText(QRect(x, r.top(), std::max(0, r.right() - x), r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    l10n.foldersLoading());
      }
      p->restore();
      return;
    }
    if (row->kind == FolderTreeRow::Root) {
      p->drawPixmap(r.left() + 8, cy - 9, materialIconPixmap(QStringLiteral("home"), selected ? primary : ink, 18));
      if (selected) font.setWeight(QFont::DemiBold);
      p->setFont(font);
      p->setPen(selected ? primary : ink);
      p->drawText(r.adjusted(34, 0, -32, 0), Qt::AlignVCenter | Qt::AlignLeft, l10n.rootFolder());
      // The same condition as in showMenu: with no folders there is nothing to collapse or expand,
      // so neither the button nor the menu appears.
      if (!_sidebar.state().folders.isEmpty())
        p->drawPixmap(r.right() - 24, cy - 9, materialIconPixmap(QStringLiteral("more_vert"), muted, 18));
      p->restore();
      return;
    }
    int x = r.left() + rowInset(*row);
    if (row->hasChildren)
      p->drawPixmap(x + 3, cy - 9,
                    materialIconPixmap(row->expanded ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"),
                                       muted, 18));
    x += 24;
    const QList<Folder> all = _sidebar.allFolders();
    // Being in a workspace decides the icon first, even for a selected row or the top of a share;
    // only after that does selection come before the share icon.
    const bool workspace = isInAgentWorkspace(row->folder, all);
    const bool shareRoot = row->sharedVia && row->sharedVia->folderId == row->folder.id;
    if (!workspace && selected) {
      // The selected folder shows the shell's own filled glyph.
      paintFolderGlyph(*p, QRectF(x, cy - 9, 18, 18), primary);
    } else {
      const QString iconName = workspace   ? QStringLiteral("smart_toy_outlined")
                               : shareRoot ? QStringLiteral("folder_shared_outlined")
                                           : QStringLiteral("folder_outlined");
      p->drawPixmap(x, cy - 9, materialIconPixmap(iconName, workspace ? primary : muted, 18));
    }
    // The last 28 belong to the menu button, the same width that mouseReleaseEvent tests. A lock
    // takes 18 more, 14 for the icon and 4 of gap.
    int right = r.right() - 28;
    // The row's "⋮" where its menu has an entry; without one its place stays empty, so the rows
    // line up. An own folder's menu always has entries.
    if (!row->sharedVia || !_ops.menuEntries(l10n, row->folder, row->sharedVia).isEmpty())
      p->drawPixmap(r.right() - 24, cy - 9, materialIconPixmap(QStringLiteral("more_vert"), muted, 18));
    if (row->folder.locked) {
      p->drawPixmap(right - 14, cy - 7, materialIconPixmap(QStringLiteral("lock_outline"), muted, 14));
      right -= 18;
    }
    // Set before measuring, since the heavier weight makes the name wider and shifts the badge and
    // the point where the name is cut.
    if (selected) font.setWeight(QFont::DemiBold);
    const RowText text = rowText(*row, r, font, l10n, right);
    p->setFont(font);
    p->setPen(selected ? primary : ink);
    p->drawText(text.name, Qt::AlignVCenter | Qt::AlignLeft, text.shownName);
    if (!text.badge.isEmpty()) {
      QColor tint = primary;
      tint.setAlphaF(0.14);
      p->setPen(Qt::NoPen);
      p->setBrush(tint);
      p->drawRoundedRect(text.badge, 8, 8);
      p->setFont(badgeFont(font));
      p->setPen(primary);
      p->drawText(text.badge, Qt::AlignCenter, l10n.workspaceBadge());
    }
    p->restore();
  }

  // The workspace badge explains itself; a shared folder's top row names who shares it.
  bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                 const QModelIndex &index) override {
    const FolderTreeRow *row = _model.rowAt(index.row());
    if (event->type() == QEvent::ToolTip && row && row->kind == FolderTreeRow::FolderKind && row->folder.agentWorkspace) {
      const AppLocalizations &l10n = textsFor(_view, _sidebar);
      QFont font = option.font;
      if (_model.isSelected(*row)) font.setWeight(QFont::DemiBold);
      // Repeats the font and right limit of paint: 28 for the menu button and 18 for a lock. If
      // they drift apart, the tooltip area no longer covers the badge drawn.
      const RowText text = rowText(*row, option.rect, font, l10n, option.rect.right() - 28 - (row->folder.locked ? 18 : 0));
      if (text.badge.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), l10n.workspaceInfoTooltip(), view->viewport(), text.badge);
        return true;
      }
    }
    // Reached for a workspace too when the pointer is outside its badge, so such a row can show
    // either tooltip.
    if (event->type() == QEvent::ToolTip && row && row->kind == FolderTreeRow::FolderKind && row->sharedVia &&
        row->sharedVia->folderId == row->folder.id && row->sharedVia->ownerEmail && !row->sharedVia->ownerEmail->isEmpty()) {
      QToolTip::showText(event->globalPos(), textsFor(_view, _sidebar).sharedBy(*row->sharedVia->ownerEmail), view->viewport(),
                         option.rect);
      return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }

 private:
  const FolderTreeModel &_model;
  const SidebarController &_sidebar;
  const FolderOperations &_ops;
  const QWidget *_view;
};

}  // namespace detail_folder_tree_view

FolderTreeView::FolderTreeView(SidebarController &sidebar, FolderOperations &ops, FolderTreeModel::Tree tree,
                               QWidget *parent)
    : QListView(parent), _sidebar(sidebar), _ops(ops), _model(new FolderTreeModel(sidebar, tree, this)) {
  setModel(_model);
  setItemDelegate(new detail_folder_tree_view::FolderRowDelegate(*_model, sidebar, ops, this));
  setFrameShape(QFrame::NoFrame);
  // The view's own selection is unused: the highlighted row comes from the model's isSelected,
  // which reads the controller's state.
  setSelectionMode(QAbstractItemView::NoSelection);
  setMouseTracking(true);
  // Relies on sizeHint giving the same size for each row; rows of differing heights would be laid
  // out wrongly.
  setUniformItemSizes(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  viewport()->setAutoFillBackground(false);
  // Resets the whole model on a change. With the view as context object the connection ends when
  // the view is destroyed.
  connect(&sidebar, &SidebarController::changed, this, [this] { _model->reload(); });
}

void FolderTreeView::mouseReleaseEvent(QMouseEvent *event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  const FolderTreeRow *found = index.isValid() ? _model->rowAt(index.row()) : nullptr;
  if (!found) return QListView::mouseReleaseEvent(event);
  // A copy, because the actions below can change the controller's state and reload the model,
  // which would leave the pointer dangling. An open menu also lets other events run meanwhile.
  const FolderTreeRow row = *found;
  const QRect rect = visualRect(index);
  const int x = event->position().toPoint().x();
  // Tested before the button zone, so a right click opens the menu at the pointer wherever on the
  // row it falls.
  if (event->button() == Qt::RightButton) {
    showMenu(row, QRect(event->globalPosition().toPoint(), QSize(1, 1)));
    return;
  }
  // For a row 240 wide starting at 0, right() is 239 and the zone begins at 211. It applies even
  // where no button is drawn; showMenu then finds no entries and opens nothing, and the click does
  // not select the row.
  if (x >= rect.right() - 28) {
    // The row's "⋮": its menu opens at the button, not wherever in it the click fell.
    showMenu(row, QRect(viewport()->mapToGlobal(QPoint(rect.right() - 27, rect.top())), QSize(28, rect.height())));
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  switch (row.kind) {
    case FolderTreeRow::Status:
      // While the folders are still loading a click on the status row does nothing; only a failed
      // load can be retried.
      if (_sidebar.state().sidebarFailed) _sidebar.retrySidebar();
      return;
    case FolderTreeRow::Root:
      detail_folder_tree_view::runQuietly(_sidebar.selectFolder(std::nullopt, true));
      return;
    case FolderTreeRow::FolderKind: {
      const int inset = rect.left() + detail_folder_tree_view::rowInset(row);
      // The arrow's column counts as a toggle only if the folder has children. At depth 1 it spans
      // 21 to 44 from the left edge; on a childless folder the same spot selects it.
      if (row.hasChildren && x >= inset && x < inset + 24) {
        _sidebar.toggleExpanded(row.folder.id);
        return;
      }
      detail_folder_tree_view::runQuietly(_sidebar.selectFolder(row.folder.id, true));
      return;
    }
  }
}

void FolderTreeView::mouseDoubleClickEvent(QMouseEvent *event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  const FolderTreeRow *row = index.isValid() ? _model->rowAt(index.row()) : nullptr;
  // Home, the status row and folders without children ignore a double click.
  if (row && row->kind == FolderTreeRow::FolderKind && row->hasChildren) _sidebar.toggleExpanded(row->folder.id);
}

// The menu is a local object, so it has to be closed again before this returns; its actions and
// their connections go with it. Status rows have no menu.
void FolderTreeView::showMenu(const FolderTreeRow &row, const QRect &at) {
  const AppLocalizations &l10n = detail_folder_tree_view::textsFor(this, _sidebar);
  QMenu menu(this);
  setMenuRowHeight(menu, rowMenuEntryHeight);
  if (row.kind == FolderTreeRow::Root) {
    if (_sidebar.state().folders.isEmpty()) return;
    connect(menu.addAction(l10n.collapseAll()), &QAction::triggered, this, [this] { _sidebar.collapseAll(); });
    connect(menu.addAction(l10n.expandAll()), &QAction::triggered, this, [this] { _sidebar.expandAll(); });
    execMenuAt(&menu, at);
    return;
  }
  if (row.kind != FolderTreeRow::FolderKind) return;
  const QList<RowMenuEntry> entries = _ops.menuEntries(l10n, row.folder, row.sharedVia);
  // An empty list is normal for a folder below a read-only share, and no empty popup is opened for
  // it.
  if (entries.isEmpty()) return;
  for (const RowMenuEntry &e : entries) {
    if (e.value == QLatin1String("__div__")) {
      menu.addSeparator();
      continue;
    }
    // The handler captures copies, so it does not depend on the row or the entry list, and
    // runMenuAction gets the folder as it was when the menu opened.
    const Folder folder = row.folder;
    const std::optional<Share> via = row.sharedVia;
    const QString value = e.value;
    connect(menu.addAction(e.label), &QAction::triggered, this, [this, value, folder, via] {
      detail_folder_tree_view::runQuietly(_ops.runMenuAction(value, folder, via));
    });
  }
  execMenuAt(&menu, at);
}
