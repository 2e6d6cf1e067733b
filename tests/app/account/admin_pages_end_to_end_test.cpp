/*
 * Drives the administration pages, the profile page, the about dialog and the language dialog with
 * simulated clicks and keystrokes, then checks the widgets as well as what the backend stored. A
 * test seeds its AppWorld, calls start() and builds an AdminWindow for the signed-in user; most
 * tests then wait for the controller's profile, because the administration menu depends on the
 * role in it. Pages answer asynchronously, so results are polled with settleUntil instead of being
 * read right after a click. Where a change passes through server and page, the server's value and
 * the page's own state are awaited separately. The helpers between the tests retype fields, click
 * user rows and enrol two-factor for a second user.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "app/account/about_screen.h"
#include "app/account/admin_screen.h"
#include "app/account/contact_settings_screen.h"
#include "app/account/orphan_attachments.h"
#include "app/account/orphan_attachments_screen.h"
#include "app/account/profile_screen.h"
#include "app/account/server_health_screen.h"
#include "app/account/wrenpost_settings_screen.h"
#include "app/backend/backend_client.h"
#include "app/backend/functions_client.h"
#include "app/backend/storage_client.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/lookup_app_localizations.h"
#include "engine/l10n/locale_id.h"
#include "app/settings/app_settings.h"
#include "app/settings_screen/settings_screen.h"
#include "app/theme/app_theme.h"
#include "app/theme/material_icons.h"
#include "localbackend/totp.h"
#include "tests/app/account/admin_window.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace admin_pages_end_to_end_test {

using namespace admin_window;

using shell_on_screen::ShellOnScreen;
using shell_on_screen::settleUntil;

// One window visits three pages in turn; back() leaves one page before the next is opened from the
// menu. What the health page is to show is seeded before the window exists.
TEST(AdminPagesEndToEnd, AnAdministratorOpensEachPageFromTheMenu) {
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("root@example.nl"), QStringLiteral("system_admin"));
  const QString ann = w.backend.createUser(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass"));
  // The health page needs this sample for its cards and the retention run below for its
  // retentionRun widget; without the run the wait on that widget would time out.
  w.backend.recordHealthSample();
  w.backend.insertServerRows(QStringLiteral("retention_runs"),
                             Json::array({Json{{"task", "consent"}, {"ran_at", "2026-03-01T03:45:00Z"}, {"ok", true}, {"result", {{"ips_gewist", 3}, {"records_verwijderd", 2}}}}}));
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  ASSERT_TRUE(settleUntil([&] { return s.controller().state().profile.has_value(); }));

  AdminScreen *users = s.open<AdminScreen>(QStringLiteral("admin"));
  ASSERT_NE(users, nullptr);
  // The two rows are the administrator and Ann. Waiting for the count as well as for loading() to
  // end keeps the row checks from running on an empty table, where their loops would pass without
  // checking anything.
  ASSERT_TRUE(settleUntil([&] { return !users->loading() && users->rows().size() == 2; }));
  // Everyone but the signed-in administrator has an actions menu.
  for (int r = 0; r < users->table()->rowCount(); ++r)
    EXPECT_EQ(users->table()->item(r, 10)->icon().isNull(), users->rows()[r].id == me) << r;
  // Without two-factor authentication, a dash in the theme's outline colour (the palette's dark role).
  const QImage dash = materialIconPixmap(QStringLiteral("remove"), users->palette().color(QPalette::Dark), 16)
                          .toImage()
                          .convertToFormat(QImage::Format_ARGB32);
  // Neither user has enrolled a second factor, so both rows must show the dash. Both sides are
  // converted to ARGB32 first because QImage's comparison also takes the pixel format into
  // account.
  for (int r = 0; r < users->table()->rowCount(); ++r)
    EXPECT_EQ(users->table()->item(r, 9)->icon().pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32), dash) << r;
  // With two rows, first and last cover the whole list, so this holds whichever way the list is
  // sorted.
  EXPECT_TRUE(users->rows().first().id == ann || users->rows().last().id == ann);
  // Both date columns in the app's one date form: "Dec 15, 2026", the last activity with its time.
  const QRegularExpression date(QStringLiteral("^[A-Z][a-z]{2} \\d{1,2}, \\d{4}$"));
  // Both patterns are anchored at both ends, so they exclude each other: "Dec 15, 2026 09:05"
  // passes here and fails the date pattern, and "Dec 15, 2026" does the reverse.
  const QRegularExpression moment(QStringLiteral("^[A-Z][a-z]{2} \\d{1,2}, \\d{4} \\d\\d:\\d\\d$"));
  for (int r = 0; r < users->table()->rowCount(); ++r) {
    const QString created = users->table()->item(r, 7)->text();
    const QString active = users->table()->item(r, 8)->text();
    EXPECT_TRUE(date.match(created).hasMatch()) << created.toStdString();
    // The administrator has signed in and must have a moment of activity. Ann was only created, so
    // a dash is accepted for her as well.
    if (users->rows()[r].id == me) EXPECT_TRUE(moment.match(active).hasMatch()) << active.toStdString();
    else EXPECT_TRUE(active == QStringLiteral("—") || moment.match(active).hasMatch()) << active.toStdString();
  }
  s.shoot(QStringLiteral("admin_users"));
  s.back();

  ServerHealthScreen *health = s.open<ServerHealthScreen>(QStringLiteral("serverHealth"));
  ASSERT_NE(health, nullptr);
  ASSERT_TRUE(settleUntil([&] { return !health->findChildren<QWidget *>(QStringLiteral("retentionRun")).isEmpty(); }));
  EXPECT_FALSE(health->findChildren<QWidget *>(QStringLiteral("healthCard")).isEmpty());
  // The label is searched for again on each poll because it may not exist yet when the cards do.
  ASSERT_TRUE(settleUntil([&] { return health->findChild<QLabel *>(QStringLiteral("alertsNone")) != nullptr; }));
  s.shoot(QStringLiteral("admin_server_health"));
  s.back();

  OrphanAttachmentsScreen *orphans = s.open<OrphanAttachmentsScreen>(QStringLiteral("orphanAttachments"));
  ASSERT_NE(orphans, nullptr);
  // items() is an optional: no value means no answer yet, while an empty list is an answer. The
  // summary text below belongs to the second case, so the wait is for a value and not for a size.
  ASSERT_TRUE(settleUntil([&] { return orphans->model().items().has_value(); }));
  auto *summary = orphans->findChild<QLabel *>(QStringLiteral("orphanSummary"));
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->text(), QStringLiteral("No orphan attachments found."));
  s.back();
}

TEST(AdminPagesEndToEnd, TheServerHealthScreenWarnsInTheThemesErrorColourAndCutsLongNames) {
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("root@example.nl"), QStringLiteral("system_admin"));
  // The name is 307 characters long, "worker-" and 300 times x, with no space in it, so word
  // wrapping finds no place to break it and only eliding can keep it narrow.
  const QString longName = QStringLiteral("worker-") + QString(300, QLatin1Char('x'));
  Json sample = {{"collected_at", toStd(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs))},
                 {"memory", {{"used", 95}, {"total", 100}}},
                 {"docker", {{"containers", Json::array({Json{{"name", toStd(longName)}, {"state", "exited"}}})}}},
                 {"tls", Json::array({Json{{"domain", "soon.example"}, {"days_left", 13}}})}};
  // The time stands in the row's own column and again inside the data document. Both come from the
  // same value, so they cannot differ.
  w.backend.insertServerRows(QStringLiteral("server_health_samples"),
                             Json::array({Json{{"collected_at", sample["collected_at"]}, {"data", sample}}}));
  w.start();
  AdminWindow s(w, me, QSize(1000, 800));
  ASSERT_TRUE(settleUntil([&] { return s.controller().state().profile.has_value(); }));
  // The dark theme goes on before the page is opened, so this covers a page opened under it. The
  // orphan test covers the other order, a theme changed under an open page.
  applyAppTheme(s.shell.get(), buildAppTheme(Brightness::dark));
  ServerHealthScreen *health = s.open<ServerHealthScreen>(QStringLiteral("serverHealth"));
  ASSERT_NE(health, nullptr);
  ASSERT_TRUE(settleUntil([&] { return !health->findChildren<QWidget *>(QStringLiteral("healthCard")).isEmpty(); }));
  s.frame();
  // The expected colour is read from the theme itself and not written as a number, so a changed
  // palette needs no change here.
  const QColor error = QColor::fromRgba(buildAppTheme(Brightness::dark).scheme.error);
  QLabel *days = nullptr;
  // The label is found by its text, which also checks the wording: days_left 13 must read "13
  // days". If no label has that text, days stays null and the assertion stops the test.
  for (QLabel *label : health->findChildren<QLabel *>())
    if (label->text() == QStringLiteral("13 days")) days = label;
  ASSERT_NE(days, nullptr);
  EXPECT_EQ(days->palette().color(QPalette::WindowText), error) << "the dark theme's error role";
  // A container name of 300 letters ends in an ellipsis instead of widening the page.
  auto *body = health->findChild<QScrollArea *>(QStringLiteral("healthBody"));
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(body->horizontalScrollBar()->isVisible());
  auto *name = health->findChild<QLabel *>(QStringLiteral("healthContainerName"));
  ASSERT_NE(name, nullptr);
  // The label's own width is checked besides the scroll bar, since a page could hide its bar and
  // still be laid out too wide.
  EXPECT_LE(name->width(), 620);
  s.shoot(QStringLiteral("admin_server_health_dark"));
}

// The row is tried in two places, the text and the button at its end. Downloading comes before
// deleting because the delete leaves no row to click.
TEST(AdminPagesEndToEnd, AnOrphanIsDownloadedFromItsRowsButtonNotFromTheRestOfTheRow) {
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("root@example.nl"), QStringLiteral("system_admin"));
  const QString ann = w.backend.createUser(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass"));
  {
    // A file that no note of Ann's refers to.
    OwnDevice annDevice(w, QStringLiteral("ann@example.nl"));
    // The upload runs in Ann's own session, under a path that begins with her user id. The
    // surrounding block destroys her device before the administrator's window is built.
    await(annDevice.client.storage().upload(QStringLiteral("attachments"), ann + QStringLiteral("/left-behind.bin"),
                                     QByteArray(2048, 'x')));
  }
  w.start();
  AdminWindow s(w, me, QSize(1200, 800));
  ASSERT_TRUE(settleUntil([&] { return s.controller().state().profile.has_value(); }));
  OrphanAttachmentsScreen *orphans = s.open<OrphanAttachmentsScreen>(QStringLiteral("orphanAttachments"));
  ASSERT_NE(orphans, nullptr);
  // The optional is tested before it is dereferenced, since the polling starts while the model may
  // still have no answer.
  ASSERT_TRUE(settleUntil([&] { return orphans->model().items() && orphans->model().items()->size() == 1; }));
  s.frame();
  auto *list = orphans->findChild<QListWidget *>(QStringLiteral("orphanList"));
  ASSERT_NE(list, nullptr);
  // The rectangle is in viewport coordinates, which is why the clicks below go to list->viewport()
  // and not to the list. It is measured after frame(), once the row has been laid out, and used
  // again after the theme change, so it relies on both themes giving the row the same place.
  const QRect row = list->visualItemRect(list->item(0));
  s.shoot(QStringLiteral("admin_orphans"));
  // The theme changes while the page is open. The icon checks below therefore show that existing
  // buttons get new icons, not only that new ones start with the right colour.
  applyAppTheme(s.shell.get(), buildAppTheme(Brightness::dark));
  s.shoot(QStringLiteral("admin_orphans_dark"));
  // The header's icons follow the theme.
  auto *downloadAll = orphans->findChild<QPushButton *>(QStringLiteral("orphanDownloadAll"));
  // The icon is compared pixel by pixel with one drawn now from the page's current palette. One
  // left over from the light theme would keep the old highlight colour and differ.
  EXPECT_EQ(downloadAll->icon().pixmap(18).toImage(),
            materialIcon(QStringLiteral("download"), orphans->palette().color(QPalette::Highlight), 18).pixmap(18).toImage());
  // So do the top bar's, which every administration page shares.
  for (const auto &[name, icon] : {std::pair{QStringLiteral("adminBack"), QStringLiteral("arrow_back")},
                                   std::pair{QStringLiteral("orphanRefresh"), QStringLiteral("refresh")}}) {
    // These two are drawn at 22 pixels in the text colour, unlike the download button's 18 in the
    // highlight colour, so the size and palette role here have to match the bar's.
    auto *button = orphans->findChild<QToolButton *>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    EXPECT_EQ(button->icon().pixmap(22).toImage(),
              materialIcon(icon, orphans->palette().color(QPalette::WindowText), 22).pixmap(22).toImage())
        << name.toStdString();
  }
  // Gives the visible file dialog or null. It is searched for among the application's top-level
  // windows, so it need not be a child of the page.
  const auto saveDialog = [] {
    for (QWidget *top : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<QFileDialog *>(top); d && d->isVisible()) return d;
    // The cast gives both returns the type QFileDialog *. A plain nullptr would be deduced as
    // another type and the lambda would not compile.
    return static_cast<QFileDialog *>(nullptr);
  };
  // The name and the subtitle do nothing.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 80, row.center().y()));
  // A turn of the event loop comes before the two negative checks; without it they could pass
  // merely because the click had not been handled yet.
  s.frame();
  EXPECT_FALSE(orphans->model().busy());
  EXPECT_EQ(saveDialog(), nullptr);
  // The download button at the row's end hands the file on under its own name.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 28, row.center().y()));
  QFileDialog *save = nullptr;
  // The assignment inside the condition keeps the dialog that ended the wait, so the checks below
  // use that same one.
  ASSERT_TRUE(settleUntil([&] { return (save = saveDialog()) != nullptr; }));
  // The model counts as busy for as long as the save dialog is open, not just while bytes are
  // moving.
  EXPECT_TRUE(orphans->model().busy());
  // Only the end of the path is compared, because the folder in front of it depends on the
  // machine.
  EXPECT_TRUE(save->selectedFiles().value(0).endsWith(QStringLiteral("/left-behind.bin")))
      << save->selectedFiles().join(u',').toStdString();
  // Cancelling must end the busy state too. The delete below then starts from an idle model.
  save->reject();
  EXPECT_TRUE(settleUntil([&] { return !orphans->model().busy(); }));

  // "Delete all" asks first, with its mark in the dark theme's error colour, and then empties the list.
  auto *deleteAll = orphans->findChild<QPushButton *>(QStringLiteral("orphanDeleteAll"));
  ASSERT_NE(deleteAll, nullptr);
  QTest::mouseClick(deleteAll, Qt::LeftButton);
  QDialog *ask = nullptr;
  ASSERT_TRUE(settleUntil([&] {
    // A dialog that exists but is not shown yet does not count, so the click on its button below
    // reaches a visible window.
    for (QDialog *d : s.shell->window()->findChildren<QDialog *>(QStringLiteral("orphanDelete")))
      if (d->isVisible()) ask = d;
    return ask != nullptr;
  }));
  QImage mark;
  // The mark is recognised as a label that carries a pixmap. Converting it to ARGB32 lets its
  // pixels be read with their plain, not premultiplied, colours.
  for (QLabel *label : ask->findChildren<QLabel *>())
    if (!label->pixmap().isNull()) mark = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(mark.isNull());
  // Finds the most opaque pixel, because smoothed edges are only partly covered. ink starts with
  // alpha 0, so the first pixel with any cover replaces it. With alphas 0, 120 and 255 in that
  // order, the pixel of 120 is taken first and then the one of 255, which no later pixel can beat.
  QRgb ink = 0;
  for (int y = 0; y < mark.height(); ++y)
    for (int x = 0; x < mark.width(); ++x)
      if (qAlpha(mark.pixel(x, y)) > qAlpha(ink)) ink = mark.pixel(x, y);
  // rgb() sets alpha to opaque on both sides, so only the colour counts and not how densely the
  // mark was drawn.
  EXPECT_EQ(QColor(ink).rgb(), QColor::fromRgba(buildAppTheme(Brightness::dark).scheme.error).rgb())
      << QColor(ink).name().toStdString();
  auto *yes = ask->findChild<QPushButton *>(QStringLiteral("orphanDeleteYes"));
  ASSERT_NE(yes, nullptr);
  QTest::mouseClick(yes, Qt::LeftButton);
  // A model without a value does not count as emptied: the list must have been read and have
  // nothing in it.
  EXPECT_TRUE(settleUntil([&] { return orphans->model().items() && orphans->model().items()->isEmpty(); }));
}

// Replaces the text of a field as a person does: select all, type.
void retype(QLineEdit *field, const QString &text) {
  // A failed ASSERT leaves only this helper. The calling test goes on, with the failure recorded.
  ASSERT_NE(field, nullptr);
  field->setFocus();
  // Ctrl+A selects the old value so that the first typed key replaces it; otherwise the new text
  // would be added to what is there. An empty text types nothing and leaves the old value in the
  // field.
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, text);
}

// Follows the password through one save: typed into the field, sent in one request body, then gone
// from the field, with only has_password telling that one is stored.
TEST(AdminPagesEndToEnd, AnAdministratorSavesTheContactSettingsAndThePasswordNeverComesBack) {
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("root@example.nl"), QStringLiteral("system_admin"));
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  ASSERT_TRUE(settleUntil([&] { return s.controller().state().profile.has_value(); }));
  ContactSettingsScreen *page = s.open<ContactSettingsScreen>(QStringLiteral("contactSettings"));
  ASSERT_NE(page, nullptr);
  // The address expected below is filled in by the load, and typing before the load has ended
  // could be overwritten by it.
  ASSERT_TRUE(settleUntil([&] { return page->loaded(); }));
  s.frame();
  auto *to = visibleChild<QLineEdit>(page, QStringLiteral("contactTo"));
  auto *password = visibleChild<QLineEdit>(page, QStringLiteral("contactSmtpPassword"));
  ASSERT_TRUE(to && password);
  EXPECT_EQ(to->text(), QStringLiteral("contact@marlowen.localhost"));
  EXPECT_TRUE(password->placeholderText().isEmpty()) << "no password stored yet";
  retype(to, QStringLiteral("desk@example.nl"));
  retype(visibleChild<QLineEdit>(page, QStringLiteral("contactMaxPerDay")), QStringLiteral("3"));
  // The spaces at both ends are deliberate. If the page trimmed them, the search for the exact
  // text in the request log below would count 0 instead of 1.
  retype(password, QStringLiteral(" pw with spaces "));
  s.shoot(QStringLiteral("admin_contact_settings"));
  QTest::mouseClick(visibleChild<QPushButton>(page, QStringLiteral("contactSettingsSave")), Qt::LeftButton);

  const auto row = [&] {
    // Asks the server afresh at each call, so it can be polled. It selects has_password and never
    // the password itself.
    return w.backend.requestAs(me, "GET", QStringLiteral("contact_config?id=eq.1&select=to_address,max_per_day,has_password")).second;
  };
  // Both conditions are needed: the server has the new row before the page has handled the answer,
  // and the page's password field is checked right after this wait.
  ASSERT_TRUE(settleUntil([&] { return row()[0]["to_address"] == "desk@example.nl" && !page->saving(); })) << row().dump();
  EXPECT_EQ(row()[0]["max_per_day"], 3);
  EXPECT_EQ(row()[0]["has_password"], true);
  EXPECT_TRUE(password->text().isEmpty());
  EXPECT_EQ(password->placeholderText(), QStringLiteral("Leave blank to keep the current password"));
  // The password went out once, in the save; no request asked for it and no answer carried it.
  int carrying = 0;
  // Only requests to the table itself count. A read of the password would name its column in the
  // query, while the save carries the text in its body, so a count of 1 rules out a second sending
  // through this path.
  for (const LoggedRequest &r : w.backend.requestLog()) {
    if (r.path != QLatin1String("/rest/v1/contact_config")) continue;
    EXPECT_FALSE(r.query.contains(QStringLiteral("smtp_password"))) << r.query.toStdString();
    if (r.body.contains(" pw with spaces ")) ++carrying;
  }
  EXPECT_EQ(carrying, 1);
  s.back();
}

// The contact settings in the window's language: the Save button, the password field's label and
// the message after saving.
TEST(AdminPagesEndToEnd, TheContactSettingsReadTheWindowsLanguage) {
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("root@example.nl"), QStringLiteral("system_admin"));
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  ASSERT_TRUE(settleUntil([&] { return s.controller().state().profile.has_value(); }));
  // One scope serves both passes and only its locale changes. The first pass sets the language the
  // scope already has, the second switches it under a running window.
  auto *scope = new LocalizationScope(LocaleId(QStringLiteral("en")), s.shell.get());
  for (const char *language : {"en", "de"}) {
    SCOPED_TRACE(language);
    scope->setLocale(LocaleId(QString::fromLatin1(language)));
    // The expected texts are looked up for the same locale, so this checks that the page uses the
    // window's language and does not fix the wording.
    const std::shared_ptr<const AppLocalizations> t = lookupAppLocalizations(LocaleId(QString::fromLatin1(language)));

    // The page is opened again in each pass, after the locale is set, and left at the end of the
    // pass.
    ContactSettingsScreen *page = s.open<ContactSettingsScreen>(QStringLiteral("contactSettings"));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(settleUntil([&] { return page->loaded(); }));
    auto *password = visibleChild<QLineEdit>(page, QStringLiteral("contactSmtpPassword"));
    auto *save = visibleChild<QPushButton>(page, QStringLiteral("contactSettingsSave"));
    ASSERT_TRUE(password && save);
    EXPECT_EQ(save->text(), t->contactSave());
    QString passwordLabel;
    // The label is found through its buddy and not by its text, since the text is what is being
    // tested. If no label is tied to the field, passwordLabel stays empty and the comparison
    // fails.
    for (QLabel *label : page->findChildren<QLabel *>())
      if (label->buddy() == password) passwordLabel = label->text();
    EXPECT_EQ(passwordLabel, t->contactSmtpPassword());
    QTest::mouseClick(save, Qt::LeftButton);
    // The text has to match this pass's language, so an English message still showing from the
    // first pass cannot satisfy the German one. Nothing was typed, which shows that an unchanged
    // form can be saved too.
    EXPECT_TRUE(settleUntil([&] {
      for (QLabel *label : s.shell->findChildren<QLabel *>(QStringLiteral("shellMessage")))
        if (label->isVisible() && label->text() == t->contactSaved()) return true;
      return false;
    }));
    s.back();
  }
}

// The save comes first because the test message uses the stored settings: the code typed here must
// turn up again in the log line at the end.
TEST(AdminPagesEndToEnd, AnAdministratorSetsUpTheSequenceServiceAndSendsATest) {
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("root@example.nl"), QStringLiteral("system_admin"));
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  ASSERT_TRUE(settleUntil([&] { return s.controller().state().profile.has_value(); }));
  WrenpostSettingsScreen *page = s.open<WrenpostSettingsScreen>(QStringLiteral("wrenpostSettings"));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(settleUntil([&] { return !page->loading(); }));
  s.frame();
  retype(visibleChild<QLineEdit>(page, QStringLiteral("wrenpostTenant")), QStringLiteral("acme"));
  retype(visibleChild<QLineEdit>(page, QStringLiteral("wrenpostSecret")), QStringLiteral("sk-typed-once"));
  // The part of the object name after the underscore is the key the code is stored under, read
  // back below as codes["*"].
  retype(visibleChild<QLineEdit>(page, QStringLiteral("wrenpostCode_*")), QStringLiteral("SEQ-ALL"));
  // The click goes near the left edge, onto the box. A check box stretched by its layout does not
  // react in the empty space past its text, where its centre may lie.
  QTest::mouseClick(visibleChild<QCheckBox>(page, QStringLiteral("wrenpostActive")), Qt::LeftButton, {}, QPoint(8, 8));
  QTest::mouseClick(visibleChild<QPushButton>(page, QStringLiteral("wrenpostSave")), Qt::LeftButton);
  // The settings are read back through the server's function, which tells with secret_set that a
  // secret exists; the test never asks for the secret.
  const auto settings = [&] { return w.backend.requestAs(me, "POST", QStringLiteral("rpc/wrenpost_settings"), Json::object()).second; };
  // The default of false lets an answer without the key count as "not yet", so the polling goes
  // on.
  ASSERT_TRUE(settleUntil([&] { return settings().value("secret_set", false) == true; })) << settings().dump();
  EXPECT_EQ(settings()["tenant_code"], "acme");
  EXPECT_EQ(settings()["events"][0]["enabled"], true);
  EXPECT_EQ(settings()["events"][0]["codes"]["*"], "SEQ-ALL");
  // The page clears the field after the save. It is looked up anew on each poll, so no old pointer
  // is used if the form is built again in between.
  ASSERT_TRUE(settleUntil([&] { return visibleChild<QLineEdit>(page, QStringLiteral("wrenpostSecret"))->text().isEmpty(); }));

  // The test send asks for an address in its dialog, then records the signal in the local outbox.
  QTest::mouseClick(visibleChild<QPushButton>(page, QStringLiteral("wrenpostTestSend")), Qt::LeftButton);
  QDialog *dialog = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (dialog = page->findChild<QDialog *>(QStringLiteral("wrenpostTestSendDialog"))) && dialog->isVisible(); }));
  QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("wrenpostTestEmail")), QStringLiteral("me@example.nl"));
  s.shoot(QStringLiteral("admin_wrenpost_test_send"));
  QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("wrenpostTestSendGo")), Qt::LeftButton);
  // A log row alone is not enough: the page must also have finished its work before the row's text
  // and the outbox are read.
  ASSERT_TRUE(settleUntil([&] { return !page->findChildren<QWidget *>(QStringLiteral("wrenpostLogRow")).isEmpty() && !page->busy(); }));
  // Exactly one message may be there, so saving the settings must not have sent one of its own.
  const QStringList signals_ = w.backend.mailTexts(QStringLiteral("wrenpost"));
  ASSERT_EQ(signals_.size(), 1);
  EXPECT_TRUE(signals_[0].contains(QStringLiteral("To: me@example.nl")));
  auto *detail = page->findChild<QLabel *>(QStringLiteral("wrenpostLogDetail"));
  ASSERT_NE(detail, nullptr);
  // The line joins the outcome and the code used. SEQ-ALL here shows that the code entered under
  // "*" was the one picked for the test send.
  EXPECT_EQ(detail->text(), QStringLiteral("sent · SEQ-ALL"));
  s.shoot(QStringLiteral("admin_wrenpost"));
  s.back();
}

TEST(AdminPagesEndToEnd, ACompanyAdministratorGetsUserManagementAndContactSettingsOnly) {
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("boss@example.nl"), QStringLiteral("company_admin"));
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  ASSERT_TRUE(settleUntil([&] { return s.controller().state().profile.has_value(); }));
  s.openMenu();
  s.choose(QStringLiteral("grp_sys"));
  // Choosing grp_sys replaces the menu's entries some time later, so the wait is for an entry of
  // the group and not merely for an open menu.
  ASSERT_TRUE(settleUntil([&] {
    // The world's clock moves one step per poll, so that work waiting on that clock can come due
    // while the test waits.
    w.clock.advance(1);
    return openMenuValues().contains(QStringLiteral("admin"));
  }));
  QStringList values = openMenuValues();
  // Entries without a value are dropped, which leaves the ones the comparison is about.
  values.removeAll(QString());
  // The whole list is compared, in order. An extra page such as serverHealth would fail here,
  // which a check for the two expected entries alone would not notice.
  EXPECT_EQ(values, (QStringList{"admin", "contactSettings", "__menu_back__"}));
  s.choose(QStringLiteral("contactSettings"));
  ContactSettingsScreen *page = nullptr;
  ASSERT_TRUE(settleUntil([&] {
    w.clock.advance(1);
    // findChild gives null until the page has been built, and the && keeps loaded() from being
    // called on it before then.
    return (page = s.shell->findChild<ContactSettingsScreen *>()) && page->loaded();
  }));
}

// The settings' About row opens the about dialog: the wordmark, "Versie" and the version small and
// muted, the description 320 wide, the publisher's 36-px mark and first line in the primary
// colour, "Open-source licenses" as a text button that closes it for the licence page, OK filled.
TEST(AdminPagesEndToEnd, TheSettingsAboutRowOpensTheAboutDialog) {
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("plain@example.nl"), QString());
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  // The settings page builds under the language the application puts above the home window.
  new LocalizationScope(LocaleId(QStringLiteral("en")), s.shell.get());
  s.openMenu();
  s.choose(QStringLiteral("settings"));
  SettingsScreen *settings = nullptr;
  ASSERT_TRUE(settleUntil([&] {
    w.clock.advance(1);
    return (settings = s.shell->findChild<SettingsScreen *>()) && settings->isVisible();
  }));
  QWidget *row = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (row = visibleChild<QPushButton>(settings, QStringLiteral("settingsAboutRow"))) != nullptr; }));
  EXPECT_TRUE(row->isEnabled());
  // The dialog is opened twice from the same row, once for each way of leaving it, and its look is
  // checked both times.
  for (const char *leave : {"aboutOk", "aboutLicences"}) {
    SCOPED_TRACE(leave);
    QTest::mouseClick(row, Qt::LeftButton);
    QDialog *dialog = nullptr;
    ASSERT_TRUE(settleUntil([&] { return (dialog = dialogShown(QStringLiteral("settingsAboutDialog"))) != nullptr; }));
    // The inspection is taken while the dialog is open, before the click that closes it. A part
    // that is missing gives null and stops at the assertion below, which prints what was found.
    const widget_inspector::WindowInspection look(dialog);
    const widget_inspector::InspectedWidget *version = look.named(QStringLiteral("aboutVersion"));
    const widget_inspector::InspectedWidget *wordmark = look.named(QStringLiteral("aboutWordmark"));
    const widget_inspector::InspectedWidget *description = look.named(QStringLiteral("aboutDescription"));
    const widget_inspector::InspectedWidget *logo = look.named(QStringLiteral("aboutPublisherLogo"));
    const widget_inspector::InspectedWidget *name = look.named(QStringLiteral("aboutPublisherName"));
    const widget_inspector::InspectedWidget *licences = look.named(QStringLiteral("aboutLicences"));
    const widget_inspector::InspectedWidget *ok = look.named(QStringLiteral("aboutOk"));
    ASSERT_TRUE(version && wordmark && description && logo && name && licences && ok) << look.dump().toStdString();
    // The version number is spelled out here, so a new version needs this line changed as well.
    EXPECT_EQ(version->text, QStringLiteral("Versie 1.2.1"));
    EXPECT_EQ(version->fontPixelSize, 12);
    EXPECT_EQ(qobject_cast<QLabel *>(version->widget.data())->foregroundRole(), QPalette::PlaceholderText) << "muted";
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A wordmark from 0
    // with height 30 has its bottom at 29; a version line starting at 32 then gives 32 - 29 - 1 =
    // 2.
    EXPECT_EQ(version->geometry.top() - wordmark->geometry.bottom() - 1, 2);
    EXPECT_EQ(description->geometry.width(), 320);
    EXPECT_EQ(logo->geometry.size(), QSize(36, 36));
    // right() is likewise the last column inside: a logo from 0, 36 wide, ends at 35, so the name
    // must start at 44 for a gap of 8.
    EXPECT_EQ(name->geometry.left() - logo->geometry.right() - 1, 8);
    EXPECT_TRUE(name->ink.is("primary")) << name->ink.name().toStdString();
    EXPECT_EQ(name->fontWeight, int(QFont::DemiBold));
    EXPECT_EQ(licences->text, QStringLiteral("Open-source licenses"));
    EXPECT_EQ(licences->buttonKind, QStringLiteral("text"));
    EXPECT_EQ(ok->text, QStringLiteral("OK"));
    EXPECT_EQ(ok->buttonKind, QStringLiteral("filled"));
    widget_inspector::saveInspection(dialog, QStringLiteral("settings_about_dialog"));
    QTest::mouseClick(qobject_cast<QPushButton *>(look.named(QString::fromLatin1(leave))->widget.data()), Qt::LeftButton);
    EXPECT_TRUE(settleUntil([&] { return dialogShown(QStringLiteral("settingsAboutDialog")) == nullptr; }));
    // Only the licences button leads on to another window, and the about dialog must already be
    // gone when that window is looked for.
    if (QLatin1String(leave) == QLatin1String("aboutLicences")) {
      QDialog *page = nullptr;
      EXPECT_TRUE(settleUntil([&] { return (page = dialogShown(QStringLiteral("licencePage"))) != nullptr; }));
      // The expectation above does not stop the test, so page may still be null here. Closing it
      // keeps the licence page from staying open after the test.
      if (page) page->close();
    }
  }
}

// The language dialog closes by its Cancel button and by Escape, leaving the language as it was.
TEST(AdminPagesEndToEnd, TheLanguageDialogIsCancelledByItsButtonAndByEscape) {
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("plain@example.nl"), QString());
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  // The value is optional: no language chosen is a state of its own. The comparison at the end
  // also holds when it is empty both times, but not when cancelling has stored a language.
  const std::optional<QString> before = w.app->settings()->values().localeCode;
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancel");
    s.openMenu();
    s.choose(QStringLiteral("language"));
    QDialog *dialog = nullptr;
    ASSERT_TRUE(settleUntil([&] {
      w.clock.advance(1);
      return (dialog = dialogShown(QStringLiteral("languagePicker"))) != nullptr;
    }));
    if (escape) {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
      auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("languageCancel"));
      ASSERT_NE(cancel, nullptr);
      EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
      QTest::mouseClick(cancel, Qt::LeftButton);
    }
    EXPECT_TRUE(settleUntil([] { return dialogShown(QStringLiteral("languagePicker")) == nullptr; }));
  }
  // A few turns of the event loop give a change that was only queued the chance to arrive before
  // the setting is compared.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(w.app->settings()->values().localeCode, before);
}

TEST(AdminPagesEndToEnd, APlainUserHasNoAdministrationMenu) {
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("plain@example.nl"), QString());
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  ASSERT_TRUE(settleUntil([&] { return s.controller().state().profile.has_value(); }));
  s.openMenu();
  const QStringList values = openMenuValues();
  // This shows that the menu's values were really read. Without it, the missing group below could
  // just mean an empty list.
  EXPECT_TRUE(values.contains(QStringLiteral("logout")));
  EXPECT_FALSE(values.contains(QStringLiteral("grp_sys")));
  // The menu was only looked at, with nothing chosen from it, so it has to be closed by hand; an
  // open popup would keep taking the mouse and keyboard input.
  QApplication::activePopupWidget()->close();
}

// The role is given while the user is signed in: the session still carries the old one.
TEST(AdminPagesEndToEnd, ARoleGivenAfterSignInShowsTheAdministrationMenuAtTheNextStart) {
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("plain@example.nl"), QString());
  // The role changes after the sign-in and before start(). The menu can show the group only if the
  // role is read from the server at the start and not taken from the session.
  w.backend.setUserRole(me, QStringLiteral("company_admin"));
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  ASSERT_TRUE(settleUntil([&] { return s.controller().state().profile.has_value(); }));
  s.openMenu();
  EXPECT_TRUE(openMenuValues().contains(QStringLiteral("grp_sys"))) << openMenuValues().join(u',').toStdString();
  QApplication::activePopupWidget()->close();
}

TEST(AdminPagesEndToEnd, OpeningTheProfileReadsTheRoleAgainForTheMenu) {
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("plain@example.nl"), QString());
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  ASSERT_TRUE(settleUntil([&] { return s.controller().state().profile.has_value(); }));
  s.openMenu();
  // The starting point: without this check the group found at the end would not prove that opening
  // the profile made the difference.
  EXPECT_FALSE(openMenuValues().contains(QStringLiteral("grp_sys")));
  QApplication::activePopupWidget()->close();

  w.backend.setUserRole(me, QStringLiteral("system_admin"));
  s.openMenu();
  s.choose(QStringLiteral("profile"));
  ProfileScreen *profile = nullptr;
  ASSERT_TRUE(settleUntil([&] {
    w.clock.advance(1);
    return (profile = s.shell->findChild<ProfileScreen *>()) && profile->loaded();
  }));
  // This is a separate wait from the one for the page: loaded() speaks for the profile page, while
  // the menu takes its role from the controller. The optional is tested before its role is read.
  ASSERT_TRUE(settleUntil([&] {
    return s.controller().state().profile && s.controller().state().profile->role == ShellUserRole::systemAdmin;
  }));
  // The menu is opened anew, so that its entries are made from the role just read.
  s.openMenu();
  EXPECT_TRUE(openMenuValues().contains(QStringLiteral("grp_sys"))) << openMenuValues().join(u',').toStdString();
  QApplication::activePopupWidget()->close();
}

// --- The administration dialogs: what is typed and chosen in them reaches the server -------------

// The user's own profile row at the server (each user reads only their own).
Json profileRow(AppWorld &w, const QString &userId) {
  // The request is made as the user in question, so a test can read Ann's row while the window
  // belongs to the administrator.
  const Json rows = w.backend.requestAs(userId, "GET", QStringLiteral("profiles_dec?id=eq.") + userId).second;
  // No row, or an answer that is not an array, becomes a null Json. Its value() throws on null, so
  // callers that use value() need the user's row to exist.
  return rows.is_array() && !rows.empty() ? rows[0] : Json();
}

// Clicks the cell of `userId`'s row in `column` (-1: the actions column at the row's end).
void clickUserRow(AdminScreen *users, const QString &userId, int column) {
  QTableWidget *table = users->table();
  int row = -1;
  // The position in rows() is used as the table's row number, so this relies on the table showing
  // the users in the order of rows().
  for (int r = 0; r < users->rows().size(); ++r)
    if (users->rows()[r].id == userId) row = r;
  ASSERT_GE(row, 0) << userId.toStdString();
  // The actions column is the last one, so -1 becomes columnCount() - 1 and stays right when
  // columns are added before it.
  if (column < 0) column = table->columnCount() - 1;
  // Scrolling comes first because visualRect() gives the place as it is now; the centre of a cell
  // outside the visible part could not be clicked.
  table->scrollToItem(table->item(row, 0));
  const QRect cell = table->visualRect(table->model()->index(row, column));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

// A missing dialog and a missing button both fail here with the button's name, so callers may pass
// a dialog they have not checked. The failure leaves only this helper and the caller goes on.
void clickIn(QDialog *dialog, const QString &name) {
  ASSERT_NE(dialog, nullptr) << name.toStdString();
  auto *button = dialog->findChild<QPushButton *>(name);
  ASSERT_NE(button, nullptr) << name.toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

// In a narrow window the user list's filters wrap onto further lines: each control stays whole
// inside the page, which does not scroll sideways.
TEST(AdminPagesEndToEnd, TheUserListsFiltersWrapInANarrowWindow) {
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("root@example.nl"), QStringLiteral("system_admin"));
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  ASSERT_TRUE(settleUntil([&] { return s.controller().state().profile.has_value(); }));
  // The number is how many users the list should hold: 1 here, and 2 in the tests that also create
  // Ann.
  AdminScreen *users = openUsers(s, 1);
  ASSERT_NE(users, nullptr);
  auto *search = users->findChild<QLineEdit *>(QStringLiteral("adminSearch"));
  ASSERT_NE(search, nullptr);
  // A typed filter brings the reset button as well.
  QTest::keyClicks(search, QStringLiteral("root"));
  auto *reset = users->findChild<QToolButton *>(QStringLiteral("adminResetFilters"));
  ASSERT_NE(reset, nullptr);
  ASSERT_TRUE(settleUntil([&] { return reset->isVisible(); }));
  QWidget *role = users->findChild<QWidget *>(QStringLiteral("adminRoleFilter"));
  QWidget *status = users->findChild<QWidget *>(QStringLiteral("adminStatusFilter"));
  ASSERT_NE(role, nullptr);
  ASSERT_NE(status, nullptr);
  QScrollArea *page = nullptr;
  // Walks up from the search field and stops at the nearest scroll area around it, which is the
  // page whose edges and side scroll bar are measured below.
  for (QWidget *up = search->parentWidget(); up && !page; up = up->parentWidget()) page = qobject_cast<QScrollArea *>(up);
  ASSERT_NE(page, nullptr);
  // The narrow width comes last on purpose: the window stays at 560 for the position check and the
  // picture after the loop.
  for (const int width : {1400, 560}) {
    SCOPED_TRACE(width);
    s.shell->window()->resize(width, 900);
    s.frame();
    // A minimum size could keep the window wider than asked, and the narrow pass would then prove
    // nothing about wrapping.
    ASSERT_LE(s.shell->window()->width(), width);
    // The casts bring the differing pointer types to QWidget *, which the braced list needs.
    for (QWidget *control : {static_cast<QWidget *>(search), role, status, static_cast<QWidget *>(reset)}) {
      // The control's rectangle is moved into the viewport's coordinates, and contains() wants it
      // wholly inside, so a control cut off by one pixel fails.
      const QRect shown(control->mapTo(page->viewport(), QPoint(0, 0)), control->size());
      EXPECT_TRUE(page->viewport()->rect().contains(shown)) << control->objectName().toStdString();
    }
    EXPECT_FALSE(page->horizontalScrollBar()->isVisible());
  }
  // The drop-downs went below the search field.
  EXPECT_GE(status->mapTo(users, QPoint(0, 0)).y(), search->mapTo(users, QPoint(0, search->height())).y());
  s.shoot(QStringLiteral("admin_users_narrow"));
}

// The header labels wrap within their column's width: a German compound wider than its narrow
// column is broken inside the word rather than cut at the column's edge.
TEST(AdminPagesEndToEnd, GermanHeaderLabelsWrapInsideTheirColumns) {
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("root@example.nl"), QStringLiteral("system_admin"));
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  ASSERT_TRUE(settleUntil([&] { return s.controller().state().profile.has_value(); }));
  // German is set before the list is opened, so the header is built with the long labels.
  new LocalizationScope(LocaleId(QStringLiteral("de")), s.shell.get());
  AdminScreen *users = openUsers(s, 1);
  ASSERT_NE(users, nullptr);
  QHeaderView *header = users->table()->horizontalHeader();
  // The header's height is final only after a layout pass. With a line spacing of 16, for example,
  // the bound below is 2 * 16 + 12 = 44.
  s.frame();
  // "Namenszusatz" is wider than its 64 px and "Anmeldemethode" than its 100 px: each goes on in a
  // second line, so the header is two lines high. Cut at the column's edge, it stayed one line.
  EXPECT_GE(header->height(), 2 * QFontMetrics(header->font()).lineSpacing() + 12) << header->height();
}

// The two dialogs depend on each other: the company has to be stored, and the page has to have
// read it back, before the new-user dialog can offer it.
TEST(AdminPagesEndToEnd, AnAdministratorAddsACompanyAndThenAUserOfThatCompanyThroughTheDialogs) {
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("root@example.nl"), QStringLiteral("system_admin"));
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  ASSERT_TRUE(settleUntil([&] { return s.controller().state().profile.has_value(); }));
  AdminScreen *users = openUsers(s, 1);
  ASSERT_NE(users, nullptr);

  // The companies dialog stores a typed company at once and lists it.
  QTest::mouseClick(visibleChild<QToolButton>(users, QStringLiteral("adminCompanies")), Qt::LeftButton);
  QDialog *companies = shownDialog(QStringLiteral("companiesDialog"));
  ASSERT_NE(companies, nullptr);
  QTest::keyClicks(companies->findChild<QLineEdit *>(QStringLiteral("companyName")), QStringLiteral("Tulip Works"));
  clickIn(companies, QStringLiteral("newCompany"));
  auto *listed = companies->findChild<QListWidget *>(QStringLiteral("companiesList"));
  ASSERT_TRUE(settleUntil([&] { return listed->count() == 1; }));
  const Json stored = w.backend.requestAs(me, "GET", QStringLiteral("companies?select=id,name")).second;
  ASSERT_EQ(stored.size(), 1u) << stored.dump();
  EXPECT_EQ(stored[0]["name"], "Tulip Works");
  const QString companyId = QString::fromStdString(stored[0]["id"].get<std::string>());
  // The log is emptied just before OK. Earlier reads of the companies, such as the page's own,
  // would otherwise satisfy the wait below at once.
  w.backend.clearRequestLog();
  clickIn(companies, QStringLiteral("companiesOk"));
  // Closing the dialog hands its answer back: the page reads the companies again, so the
  // new-user dialog offers the new one.
  const auto companiesReadAgain = [&] {
    for (const LoggedRequest &r : w.backend.requestLog())
      if (r.method == "GET" && r.path == QLatin1String("/rest/v1/companies")) return true;
    return false;
  };
  // The logged request shows only that the reading began; loading() must end as well before the
  // new-user dialog opens with the fresh list.
  ASSERT_TRUE(settleUntil([&] { return companiesReadAgain() && !users->loading(); }));
  EXPECT_EQ(dialogShown(QStringLiteral("companiesDialog")), nullptr);

  QTest::mouseClick(visibleChild<QToolButton>(users, QStringLiteral("adminNewUser")), Qt::LeftButton);
  QDialog *dialog = shownDialog(QStringLiteral("userDialog"));
  ASSERT_NE(dialog, nullptr);
  QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("userEmail")), QStringLiteral("cor@example.nl"));
  QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("userPassword")), QStringLiteral("long-enough"));
  QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("userFirstName")), QStringLiteral("Cor"));
  QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("userLastName")), QStringLiteral("Bloem"));
  auto *role = dialog->findChild<QComboBox *>(QStringLiteral("userRole"));
  auto *company = dialog->findChild<QComboBox *>(QStringLiteral("userCompany"));
  ASSERT_TRUE(role && company);
  // findData() gives -1 for an unknown id, and 0 is the place of "no company", so a result above 0
  // means the new company stands after that entry.
  ASSERT_TRUE(settleUntil([&] { return company->findData(companyId) > 0; })) << "the new company is offered";
  role->setFocus();
  // One press of Down on a closed drop-down selects the next entry, so the outcome depends on the
  // order of the roles. The role stored at the end confirms the step.
  QTest::keyClick(role, Qt::Key_Down);  // user -> company administrator
  company->setFocus();
  QTest::keyClick(company, Qt::Key_Down);  // no company -> Tulip Works
  EXPECT_EQ(company->currentData().toString(), companyId);
  s.shoot(QStringLiteral("admin_new_user"));
  clickIn(dialog, QStringLiteral("userOk"));

  std::optional<QString> cor;
  // The id is kept from the poll because the profile is then read as this new user.
  ASSERT_TRUE(settleUntil([&] { return (cor = w.backend.userIdByEmail(QStringLiteral("cor@example.nl"))).has_value(); }));
  const Json row = profileRow(w, *cor);
  EXPECT_EQ(row["first_name"], "Cor") << row.dump();
  EXPECT_EQ(row["last_name"], "Bloem");
  EXPECT_EQ(row["role"], "company_admin");
  EXPECT_EQ(row["company_id"], toStd(companyId));
}

TEST(AdminPagesEndToEnd, AnAdministratorEditsAndDeletesAUserFromTheRowMenu) {
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("root@example.nl"), QStringLiteral("system_admin"));
  const QString ann = w.backend.createUser(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass"));
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  ASSERT_TRUE(settleUntil([&] { return s.controller().state().profile.has_value(); }));
  AdminScreen *users = openUsers(s, 2);
  ASSERT_NE(users, nullptr);

  // The column decides what a click does: -1 hits the actions column and opens the row's menu,
  // while column 0 opens the user detail in the tests further down.
  clickUserRow(users, ann, -1);
  ASSERT_TRUE(settleUntil([] { return openMenuValues().contains(QStringLiteral("edit")); }));
  s.choose(QStringLiteral("edit"));
  QDialog *dialog = shownDialog(QStringLiteral("userDialog"));
  ASSERT_NE(dialog, nullptr);
  // The dialog is as large as its form: every field whole and no scroll bar.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  auto *scroll = dialog->findChild<QScrollArea *>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  QList<QWidget *> fields;
  for (QLineEdit *f : dialog->findChildren<QLineEdit *>()) fields << f;
  for (QComboBox *f : dialog->findChildren<QComboBox *>()) fields << f;
  // The count guards the loop below against passing on too few fields. The four line edits are the
  // e-mail and the names, so editing offers no password field.
  EXPECT_EQ(fields.size(), 6);  // e-mail, three names, role and company
  // visibleRegion() is clipped by the widgets around a field, so one that is partly scrolled out
  // of view reports less than its full size.
  for (QWidget *f : fields)
    EXPECT_EQ(f->visibleRegion().boundingRect().size(), f->size()) << f->objectName().toStdString();
  dialog->grab().save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/admin_edit_user_dialog.png"));
  retype(dialog->findChild<QLineEdit *>(QStringLiteral("userFirstName")), QStringLiteral("Anna"));
  retype(dialog->findChild<QLineEdit *>(QStringLiteral("userLastName")), QStringLiteral("Visser"));
  clickIn(dialog, QStringLiteral("userOk"));
  ASSERT_TRUE(settleUntil([&] { return profileRow(w, ann).value("first_name", Json()) == "Anna"; })) << profileRow(w, ann).dump();
  EXPECT_EQ(profileRow(w, ann)["last_name"], "Visser");
  // The server having the new name does not mean that the list has it. The next click needs the
  // reloaded rows, and either row may be Ann's.
  ASSERT_TRUE(settleUntil([&] {
    return !users->loading() && users->rows().size() == 2 &&
           (users->rows()[0].firstName == QStringLiteral("Anna") || users->rows()[1].firstName == QStringLiteral("Anna"));
  }));
  s.frame();

  clickUserRow(users, ann, -1);
  ASSERT_TRUE(settleUntil([] { return openMenuValues().contains(QStringLiteral("delete")); }));
  s.choose(QStringLiteral("delete"));
  QDialog *ask = shownDialog(QStringLiteral("adminDelete"));
  clickIn(ask, QStringLiteral("adminDeleteYes"));
  // The user must be gone at the server first; the wait after it is for the page to drop the row,
  // leaving the administrator's.
  EXPECT_TRUE(settleUntil([&] { return !w.backend.userIdByEmail(QStringLiteral("ann@example.nl")).has_value(); }));
  EXPECT_TRUE(settleUntil([&] { return !users->loading() && users->rows().size() == 1; }));
}

// Ann, signed up, turns on two-factor with her authenticator on her own device.
QString annWithTwoFactor(AppWorld &w) {
  const QString ann = w.backend.createUser(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass"));
  // Ann's device is a session apart from the administrator's window and ends when this function
  // returns; only her id is handed on.
  OwnDevice own(w, QStringLiteral("ann@example.nl"));
  BackendClient &annDevice = own.client;
  // The steps build on each other: the challenge needs the factor id from the enrolment, and the
  // verification needs that id, the challenge and a code.
  const TotpEnrollment totp = await(annDevice.auth().enrollTotp(QStringLiteral("Marlowen")));
  const QString challenge = await(annDevice.auth().challengeFactor(totp.factorId));
  // The code is worked out as an authenticator would: the base32 secret is decoded to bytes and
  // combined with the current time step. A code is valid only briefly, so it is made just before
  // it is used.
  const QString code = localbackend::totpCode(localbackend::base32Decode(totp.secret),
                                              localbackend::totpStep(QDateTime::currentSecsSinceEpoch()));
  await(annDevice.auth().verifyFactor(totp.factorId, challenge, code));
  return ann;
}

// The user detail read with the inspector in both themes: rows 172 + value, 4 above and below
// each, separators as high as given, the turn-off button the app's outlined kind.
TEST(AdminPagesEndToEnd, TheUserDetailIsKeptAsItIsDrawnInBothThemes) {
  // Declared before the world and the window, so it is destroyed after both.
  theme_looks::PaletteKeeper keep;
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("root@example.nl"), QStringLiteral("system_admin"));
  const QString ann = annWithTwoFactor(w);
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  ASSERT_TRUE(settleUntil([&] { return s.controller().state().profile.has_value(); }));
  AdminScreen *users = openUsers(s, 2);
  ASSERT_NE(users, nullptr);
  using namespace screen_figures;
  auto label = [](const WindowInspection &d, const char *text) { return d.withText(QString::fromLatin1(text)); };
  // Each entry holds a name, a way to measure it and the number wanted. Yes-or-no questions are
  // measured as 1 or 0. The table is built once and applied to a fresh inspection in each theme.
  const std::vector<Figure> figures = {
      {"content width", [](auto &d) { return widthOf(d.named(QStringLiteral("userDetailContent"))); }, 460},
      {"label column", [=](auto &d) { return widthOf(label(d, "Email")); }, 172},
      {"label muted", [=](auto &d) { const auto *l = label(d, "Email"); return l && l->ink.is("onSurfaceVariant") ? 1 : 0; }, 1},
      {"rows 4 above and below: the next row right under",
       [=](auto &d) { return gapBetween(label(d, "Email"), label(d, "Sign-in method")); }, 0},
      {"separator 20 high",
       [=](auto &d) {
         // The separator is measured as the space between the labels above and below it. If the
         // upper one ends at 99 and the lower starts at 120, that is 20. A missing label gives -1,
         // which cannot match.
         const auto *method = label(d, "Sign-in method");
         const auto *notes = label(d, "Notes");
         return method && notes ? notes->geometry.top() - method->geometry.bottom() - 1 : -1;
       },
       20},
      {"a label longer than its column wraps in it, whole",
       [=](auto &d) {
         // A missing label is ruled out first, since its widget is used below to get at the font.
         const auto *l = label(d, "Two-factor authentication (2FA)");
         if (!l) return -1;
         const auto *shown = qobject_cast<const QLabel *>(l->widget.data());
         const QRect needed = shown->fontMetrics().boundingRect(QRect(0, 0, 172, 1000), Qt::TextWordWrap, shown->text());
         // The needed height is that of the text wrapped at 172 pixels, and 8 is the 4 above plus
         // the 4 below. If the wrapped text is 34 high, the label must be at least 42; a lower one
         // would be cut.
         return l->geometry.width() == 172 && l->geometry.height() >= needed.height() + 8 ? 1 : 0;
       },
       1},
      {"2FA icon 18", [](auto &d) { return widthOf(d.named(QStringLiteral("adminMfaIcon"))); }, 18},
      {"Turn off 2FA outlined", [](auto &d) { return drawnAs(d, "Turn off 2FA", "outlined", false); }, 1},
  };
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    const QString look = brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    SCOPED_TRACE(look.toStdString());
    // The theme is applied before the dialog is opened, so each pass reads a dialog that was built
    // under it.
    applyAppTheme(s.shell.get(), buildAppTheme(brightness));
    s.frame();
    clickUserRow(users, ann, 0);
    QDialog *detail = shownDialog(QStringLiteral("userDetailDialog"));
    ASSERT_NE(detail, nullptr);
    s.frame();
    widget_inspector::saveInspection(detail, QStringLiteral("sweep_user_detail_") + look);
    expectFigures(WindowInspection(detail), figures);
    // The dialog must be gone before the next pass, which looks up its own by the same name and
    // could otherwise get this one, drawn in the old theme.
    detail->reject();
    ASSERT_TRUE(settleUntil([] { return !dialogShown(QStringLiteral("userDetailDialog")); }));
  }
}

TEST(AdminPagesEndToEnd, AnAdministratorTurnsOffAUsersTwoFactorFromTheUserDetail) {
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("root@example.nl"), QStringLiteral("system_admin"));
  const QString ann = annWithTwoFactor(w);
  // Confirms the starting state, so that the false found later is a change made through the
  // dialog.
  ASSERT_EQ(profileRow(w, ann)["mfa"], true);
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  ASSERT_TRUE(settleUntil([&] { return s.controller().state().profile.has_value(); }));
  AdminScreen *users = openUsers(s, 2);
  ASSERT_NE(users, nullptr);

  clickUserRow(users, ann, 0);
  QDialog *detail = shownDialog(QStringLiteral("userDetailDialog"));
  // The rows show 460 wide, whole: no sideways scrolling, nothing cut at the right.
  {
    auto *scroll = detail->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->widget()->width(), 460);
    // The viewport is what remains beside a vertical scroll bar. It has to hold the full 460 of
    // the content, or the right-hand edge would be cut.
    EXPECT_GE(scroll->viewport()->width(), 460);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  }
  clickIn(detail, QStringLiteral("adminDisableMfa"));
  QDialog *ask = shownDialog(QStringLiteral("disableMfaConfirm"));
  clickIn(ask, QStringLiteral("disableMfaYes"));
  // The default is true, so an answer without the field is not mistaken for two-factor being off.
  EXPECT_TRUE(settleUntil([&] { return profileRow(w, ann).value("mfa", true) == false; })) << profileRow(w, ann).dump();
  EXPECT_TRUE(settleUntil([&] { return !dialogShown(QStringLiteral("userDetailDialog")); })) << "the detail closes";

  // Opened again after the reload: the shield with the exclamation mark in the outline colour,
  // and no button to turn it off.
  ASSERT_TRUE(settleUntil([&] {
    // While the list is loading its rows may be the old ones, so they are not looked at. A list
    // without Ann counts as "not yet" as well.
    if (users->loading()) return false;
    for (const Profile &p : users->rows())
      if (p.id == ann) return !p.mfa;
    return false;
  }));
  clickUserRow(users, ann, 0);
  detail = shownDialog(QStringLiteral("userDetailDialog"));
  auto *icon = detail->findChild<QLabel *>(QStringLiteral("adminMfaIcon"));
  ASSERT_NE(icon, nullptr);
  const QImage drawn = icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage wanted = materialIconPixmap(QStringLiteral("gpp_maybe"), detail->palette().color(QPalette::Dark), 18)
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32);
  // Two null images compare as equal, so a label without a picture is ruled out first.
  EXPECT_TRUE(!drawn.isNull() && drawn == wanted) << "the outline colour, not the outline variant";
  // The button must not exist at all; one that is merely hidden would still be found and fail
  // this.
  EXPECT_EQ(detail->findChild<QPushButton *>(QStringLiteral("adminDisableMfa")), nullptr);
  detail->reject();
}

}  // namespace admin_pages_end_to_end_test
