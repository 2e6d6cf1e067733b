#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "app/account/admin_screen.h"
#include "app/account/orphan_attachments.h"
#include "app/account/orphan_attachments_screen.h"
#include "app/account/server_health_screen.h"
#include "app/backend/backend_client.h"
#include "app/backend/functions_client.h"
#include "app/backend/storage_client.h"
#include "tests/app/shell/shell_on_screen.h"

namespace admin_pages_end_to_end_test {

using shell_on_screen::ShellOnScreen;
using shell_on_screen::settleUntil;

// Signs `email` up with `role` and in on this installation, as the sign-in screen would.
QString signInAs(AppWorld &w, const QString &email, const QString &role) {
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

// The values of the open popup menu's entries.
QStringList openMenuValues() {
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

TEST(AdminPagesEndToEnd, AnAdministratorOpensEachPageFromTheMenu) {
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("root@example.nl"), QStringLiteral("system_admin"));
  const QString ann = w.backend.createUser(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass"));
  w.backend.recordHealthSample();
  w.backend.insertServerRows(QStringLiteral("retention_runs"),
                             Json::array({Json{{"task", "consent"}, {"ran_at", "2026-03-01T03:45:00Z"}, {"ok", true}, {"result", {{"ips_gewist", 3}, {"records_verwijderd", 2}}}}}));
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  ASSERT_TRUE(settleUntil([&] { return s.controller().state().profile.has_value(); }));

  AdminScreen *users = s.open<AdminScreen>(QStringLiteral("admin"));
  ASSERT_NE(users, nullptr);
  ASSERT_TRUE(settleUntil([&] { return !users->loading() && users->rows().size() == 2; }));
  // Everyone but the signed-in administrator has an actions menu.
  for (int r = 0; r < users->table()->rowCount(); ++r)
    EXPECT_EQ(users->table()->item(r, 10)->icon().isNull(), users->rows()[r].id == me) << r;
  EXPECT_TRUE(users->rows().first().id == ann || users->rows().last().id == ann);
  s.shoot(QStringLiteral("admin_users"));
  s.back();

  ServerHealthScreen *health = s.open<ServerHealthScreen>(QStringLiteral("serverHealth"));
  ASSERT_NE(health, nullptr);
  ASSERT_TRUE(settleUntil([&] { return !health->findChildren<QWidget *>(QStringLiteral("retentionRun")).isEmpty(); }));
  EXPECT_FALSE(health->findChildren<QWidget *>(QStringLiteral("healthCard")).isEmpty());
  ASSERT_TRUE(settleUntil([&] { return health->findChild<QLabel *>(QStringLiteral("alertsNone")) != nullptr; }));
  s.shoot(QStringLiteral("admin_server_health"));
  s.back();

  OrphanAttachmentsScreen *orphans = s.open<OrphanAttachmentsScreen>(QStringLiteral("orphanAttachments"));
  ASSERT_NE(orphans, nullptr);
  ASSERT_TRUE(settleUntil([&] { return orphans->model().items().has_value(); }));
  auto *summary = orphans->findChild<QLabel *>(QStringLiteral("orphanSummary"));
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->text(), QStringLiteral("No orphan attachments found."));
  s.back();
}

TEST(AdminPagesEndToEnd, APlainUserHasNoAdministrationMenu) {
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("plain@example.nl"), QString());
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  ASSERT_TRUE(settleUntil([&] { return s.controller().state().profile.has_value(); }));
  s.openMenu();
  const QStringList values = openMenuValues();
  EXPECT_TRUE(values.contains(QStringLiteral("logout")));
  EXPECT_FALSE(values.contains(QStringLiteral("grp_sys")));
  QApplication::activePopupWidget()->close();
}

}  // namespace admin_pages_end_to_end_test
