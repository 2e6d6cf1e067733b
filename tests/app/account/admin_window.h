#pragma once
// A system administrator's home window on screen: signing in with a role, opening the
// administration pages from the account menu as a person does, and finding the dialogs they show.
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "app/account/admin_screen.h"
#include "app/backend/backend_client.h"
#include "app/backend/functions_client.h"
#include "app/data/account_records.h"
#include "tests/app/shell/shell_on_screen.h"

namespace admin_window {

using shell_on_screen::ShellOnScreen;
using shell_on_screen::settleUntil;

// Signs `email` up with `role` and in on this installation, as the sign-in screen would.
inline QString signInAs(AppWorld &w, const QString &email, const QString &role) {
  const QString id = w.backend.createUser(email, QStringLiteral("secret-pass"));
  if (!role.isEmpty()) w.backend.setUserRole(id, role);
  BackendClient client(w.config(), w.clock, w.store);
  await(client.auth().signInWithPassword(email, QStringLiteral("secret-pass")));
  Json consent = Json::object();
  consent["user_id"] = toStd(id);
  consent["terms_version"] = currentTermsVersion;
  consent["privacy_version"] = currentPrivacyVersion;
  consent["lang"] = "en";
  await(client.functions().invoke(QStringLiteral("record-consent"), consent));
  return id;
}

// A user's own device, signed in with the fixtures' password.
struct OwnDevice {
  InMemoryKeyValueStore store;
  BackendClient client;
  OwnDevice(AppWorld &w, const QString &email) : client(w.config(), w.clock, store) {
    await(client.auth().signInWithPassword(email, QStringLiteral("secret-pass")));
  }
};

// The values of the open popup menu's entries.
inline QStringList openMenuValues() {
  QStringList values;
  if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
    for (QAction *a : menu->actions()) values << a->data().toString();
  return values;
}

struct AdminWindow : ShellOnScreen {
  using ShellOnScreen::ShellOnScreen;

  void openMenu() {
    auto *button = shell->findChild<QToolButton *>(QStringLiteral("accountMenu"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(settleUntil([] { return !openMenuValues().isEmpty(); }));
  }
  // Chooses the entry of the open menu whose value is `value`.
  void choose(const QString &value) {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction *entry = nullptr;
    for (QAction *a : menu->actions())
      if (a->data().toString() == value) entry = a;
    ASSERT_NE(entry, nullptr) << value.toStdString() << " in " << openMenuValues().join(u',').toStdString();
    // With the keyboard: the group entry sits last, where an offscreen screen may cut the popup.
    menu->setActiveAction(entry);
    QTest::keyClick(menu, Qt::Key_Return);
  }
  template <class Page>
  Page *open(const QString &value) {
    openMenu();
    choose(QStringLiteral("grp_sys"));
    // The menu hands over its choice on a tick of the window's clock after it closed.
    EXPECT_TRUE(settleUntil([this] {
      world.clock.advance(1);
      return openMenuValues().contains(QStringLiteral("admin"));
    }));
    choose(value);
    Page *page = nullptr;
    EXPECT_TRUE(settleUntil([&] {
      world.clock.advance(1);
      return (page = shell->findChild<Page *>()) != nullptr && page->isVisible();
    })) << shell->findChildren<QWidget *>(QStringLiteral("pushedPage")).size() << " "
        << shell->findChildren<QWidget *>(QStringLiteral("adminScreen")).size() << " "
        << (shell->findChild<QWidget *>(QStringLiteral("adminScreen")) ? shell->findChild<QWidget *>(QStringLiteral("adminScreen"))->metaObject()->className() : "") << " " << (page ? page->isVisible() : -1)
        << openMenuValues().join(u',').toStdString();
    return page;
  }
  void back() {
    QToolButton *arrow = nullptr;
    for (QToolButton *b : shell->findChildren<QToolButton *>(QStringLiteral("adminBack")))
      if (b->isVisible()) arrow = b;
    ASSERT_NE(arrow, nullptr);
    QTest::mouseClick(arrow, Qt::LeftButton);
    settle([this] { return shell->findChildren<QToolButton *>(QStringLiteral("adminBack")).isEmpty(); });
  }
};

// The shown dialog named `name`, if any.
inline QDialog *dialogShown(const QString &name) {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible() && d->objectName() == name) return d;
  return nullptr;
}

// The same, waited for.
inline QDialog *shownDialog(const QString &name) {
  QDialog *found = nullptr;
  settleUntil([&] { return (found = dialogShown(name)) != nullptr; });
  return found;
}

// The users page with `count` rows loaded.
inline AdminScreen *openUsers(AdminWindow &s, int count) {
  AdminScreen *users = s.open<AdminScreen>(QStringLiteral("admin"));
  if (!users || !settleUntil([&] { return !users->loading() && users->rows().size() == count; })) return nullptr;
  s.frame();
  return users;
}

// The visible child of `page` named `name`.
template <class W>
W *visibleChild(QWidget *page, const QString &name) {
  for (W *w : page->findChildren<W *>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

}  // namespace admin_window
