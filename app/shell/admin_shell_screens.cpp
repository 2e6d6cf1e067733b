/*
 * Wraps a screen factory so that five administration screens are built here and other requests
 * pass to the wrapped one. Building one needs a home window among the parent's ancestors and a
 * signed-in session; without either the result is null. Each call makes a new account repository
 * and message callback, while the contact and sequence-service repositories are shared between
 * calls.
 */
#include "app/shell/admin_shell_screens.h"

#include <QPointer>

#include "app/data/account_repository.h"
#include "app/account/admin_screen.h"
#include "app/account/contact_settings_screen.h"
#include "app/account/wrenpost_settings_screen.h"
#include "app/account/orphan_attachments_screen.h"
#include "app/account/server_health_screen.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/data/contact_repository.h"
#include "app/data/wrenpost_repository.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_controller.h"

namespace detail_admin_shell_screens {

HomeShell *homeOf(QWidget *widget) {
  // The search starts at the widget itself and climbs the parents; a null widget gives null.
  for (QObject *o = widget; o; o = o->parent())
    if (auto *home = qobject_cast<HomeShell *>(o)) return home;
  return nullptr;
}

UserRole roleOf(ShellUserRole role) {
  switch (role) {
    case ShellUserRole::systemAdmin: return UserRole::systemAdmin;
    case ShellUserRole::companyAdmin: return UserRole::companyAdmin;
    // Plain users, and a value outside the enum, end up with the least privileged role.
    case ShellUserRole::user: break;
  }
  return UserRole::user;
}

}  // namespace detail_admin_shell_screens

ShellScreenFactory withAdminScreens(ShellScreenFactory others, BackendClient &backend) {
  // The contact and sequence-service repositories: made the first time their page opens, kept
  // for the life of the window.
  auto contactRepo = std::make_shared<std::shared_ptr<ContactRepository>>();
  auto wrenpostRepo = std::make_shared<std::shared_ptr<WrenpostRepository>>();
  // The backend is captured by reference, so it must outlive the returned factory and its copies.
  return [others = std::move(others), &backend, contactRepo, wrenpostRepo](ShellScreen screen, QWidget *parent) -> QWidget * {
    using namespace detail_admin_shell_screens;
    if (screen != ShellScreen::admin && screen != ShellScreen::serverHealth && screen != ShellScreen::orphanAttachments &&
        screen != ShellScreen::contactSettings && screen != ShellScreen::wrenpostSettings)
      return others ? others(screen, parent) : nullptr;
    HomeShell *home = homeOf(parent);
    const std::optional<AuthSession> &session = backend.auth().currentSession();
    // This check must stay ahead of the session and home accesses below, which dereference both.
    if (!home || !session) return nullptr;
    // A page may still send a message when the window is gone; the guard is then null and the text
    // is dropped.
    QPointer<HomeShell> guard(home);
    AdminPageContext page;
    page.repo = std::make_shared<AccountRepository>(backend);
    page.snack = [guard](const QString &text) {
      if (guard) guard->controller().snack(text);
    };
    if (screen == ShellScreen::contactSettings) {
      if (!*contactRepo) *contactRepo = std::make_shared<ContactRepository>(backend);
      return new ContactSettingsScreen(*contactRepo, page.snack, parent);
    }
    if (screen == ShellScreen::wrenpostSettings) {
      if (!*wrenpostRepo) *wrenpostRepo = std::make_shared<WrenpostRepository>(backend);
      return new WrenpostSettingsScreen(*wrenpostRepo, page.snack,
                                        backend.config().endpoint(QStringLiteral("/functions/v1/wrenpost-unsubscribe")).toString(),
                                        parent);
    }
    if (screen == ShellScreen::serverHealth) return new ServerHealthScreen(page, parent);
    if (screen == ShellScreen::orphanAttachments) return new OrphanAttachmentsScreen(page, parent);
    // The signed-in administrator as the window knows them; the menu offers this page only once
    // the profile is loaded.
    const std::optional<ShellProfile> &shown = home->controller().state().profile;
    Profile me;
    me.id = session->user.id;
    me.email = session->user.email;
    // The id and e-mail come from the session, but the role comes from the loaded profile, so
    // without a profile the page gets an ordinary user.
    me.role = shown ? roleOf(shown->role) : UserRole::user;
    return new AdminScreen(page, me, parent);
  };
}
