/*
 * Fills the frame's two column factories: both build a view over the controller's columns logic,
 * then wire it to the controller. User actions run from the view through its callbacks into the
 * controller, and controller signals run back into the view. The callbacks hold the controller in
 * a QPointer, so once it is destroyed they do nothing, or answer false or no note.
 */
#include "app/shell/sidebar/home_columns.h"

#include <QPointer>
#include <QWidget>

#include "app/settings/app_settings.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/shell_controller.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "app/note_session/tabs_controller.h"
#include "engine/infra/detached_task.h"

Q_DECLARE_LOGGING_CATEGORY(lcHomeShell)

ShellColumns homeShellColumns() {
  ShellColumns columns;
  columns.makeSidebar = [](ShellController &controller, QWidget *parent) -> QWidget * {
    ShellColumnsLogic &logic = controller.columns();
    auto *view = new SidebarView(logic.sidebar(), logic.folderOps(), controller.settings(), parent);
    QPointer<ShellController> c(&controller);
    view->onTemplates = [c] {
      if (c) c->showTemplates();
    };
    view->onTrash = [c] {
      if (c) c->showTrash();
    };
    view->onVault = [c] {
      if (c) runDetached(c->openVault(), lcHomeShell(), QStringLiteral("vault"));
    };
    // Worked out anew at each call, so it follows a resize: on the phone layout a window 759 high
    // gives true, one 760 high gives false.
    view->compactFooter = [c, view] { return c && c->isPhoneLayout() && view->window()->height() < 760; };
    // With the view as context object Qt drops the connection when the view dies, so the raw
    // pointer in the lambda is not used afterwards.
    QObject::connect(&controller, &ShellController::searchChanged, view, [view] { view->refreshSearchButton(); });
    return view;
  };
  columns.makeNoteList = [](ShellController &controller, QWidget *parent) -> QWidget * {
    ShellColumnsLogic &logic = controller.columns();
    auto *view = new NoteListView(logic.list(), logic.sidebar(), parent);
    QPointer<ShellController> c(&controller);
    view->onNewNote = [c] {
      if (c) runDetached(c->createNote(), lcHomeShell(), QStringLiteral("new note"));
    };
    view->activeNote = [c]() -> std::optional<NoteMeta> { return c ? c->selectedNote() : std::nullopt; };
    QObject::connect(&controller, &ShellController::scrollToNoteRequested, view,
                     [view](const QString &id) { view->scrollToNote(id); });
    // Without a selected note the id becomes nullopt, which replaces the one set before.
    QObject::connect(&controller, &ShellController::tabsChanged, view, [view, c] {
      if (!c) return;
      const std::optional<NoteMeta> active = c->selectedNote();
      view->setActiveNoteId(active ? std::optional<QString>(active->id) : std::nullopt);
    });
    return view;
  };
  return columns;
}
