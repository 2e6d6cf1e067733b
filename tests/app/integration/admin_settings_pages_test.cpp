// The contact settings and sequence-service pages over the real backend client and the local
// backend: failed loads, saves that change nothing, and secrets that never come back.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/account/contact_settings_screen.h"
#include "app/account/wrenpost_settings_screen.h"
#include "app/data/contact_repository.h"
#include "app/data/wrenpost_repository.h"
#include "app/widgets/busy_ring.h"
#include "tests/app/integration/backend_access_fixture.h"

namespace admin_settings_pages_test {

// Adds what the page tests share: an administrator's device, lookup of a page's widgets by object
// name, and a callback that records the messages a page shows. The list keeps growing during a
// test, so it has to be cleared before waiting for a text that was already shown.
class AdminSettingsPages : public BackendAccessTest {
 protected:
  // The account signs up like any other and gets its role on the server afterwards; the device
  // does not sign in again. Later role changes in the tests work the same way, in the middle of a
  // running session.
  std::unique_ptr<AccessDevice> administrator(const QString &role = QStringLiteral("system_admin")) {
    auto device = signedUpDevice(QStringLiteral("root@example.org"));
    server->setUserRole(device->userId(), role);
    return device;
  }
  // The 30000 ms are real time, apart from the fake clock. qWaitFor runs the event loop while it
  // polls, and client and in-process server need that loop to exchange anything.
  static bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, 30000); }
  // Searches nested children too and answers null when no widget has both this name and this type.
  // The sequence-service test uses the null to see that a row has not been built yet.
  template <class W>
  static W *child(QWidget *page, const char *name) {
    return page->findChild<W *>(QString::fromLatin1(name));
  }
  QStringList messages;
  // Captures the fixture, so a page holding this callback must be gone before the fixture is; the
  // tests keep their pages as locals for that.
  std::function<void(const QString &)> snack = [this](const QString &text) { messages << text; };
};

TEST_F(AdminSettingsPages, AFailedContactLoadShowsItsErrorWithARetryAndNeverOffersSave) {
  auto device = administrator();
  // The last argument limits the fault to one request. The retry further down therefore reaches
  // the working route without the fault being cleared first.
  server->failRoute("GET", QStringLiteral("/rest/v1/contact_config*"), 500, Json{{"message", "database away"}}, 1);
  // Constructing the page is enough to start the load; nothing else is called before the wait.
  ContactSettingsScreen page(std::make_shared<ContactRepository>(*device->client), snack);
  auto *error = child<QLabel>(&page, "contactSettingsError");
  ASSERT_TRUE(waitFor([&] { return !error->text().isEmpty(); }));
  EXPECT_TRUE(error->text().contains(QStringLiteral("database away"))) << error->text().toStdString();
  EXPECT_FALSE(page.loaded());
  // After a failed load the fields do not show the stored row, so an enabled Save could replace
  // that row with values nobody chose.
  EXPECT_FALSE(child<QPushButton>(&page, "contactSettingsSave")->isEnabled());
  // Nothing was written over the real row.
  EXPECT_EQ(countRequests("PATCH", QStringLiteral("/rest/v1/contact_config")), 0);

  QTest::mouseClick(child<QPushButton>(&page, "contactSettingsRetry"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return page.loaded(); }));
  EXPECT_TRUE(child<QPushButton>(&page, "contactSettingsSave")->isEnabled());
  // The address comes from the server's row, which shows that the retry filled the form and did
  // not merely switch Save on.
  EXPECT_EQ(child<QLineEdit>(&page, "contactTo")->text(), QStringLiteral("contact@marlowen.localhost"));
}

// The role is lowered between load and save. The page is then fully loaded with Save enabled, and
// the failure can come from the save alone.
TEST_F(AdminSettingsPages, ASaveThatChangesNoRowIsReportedAsFailedAndKeepsThePassword) {
  auto device = administrator();
  ContactSettingsScreen page(std::make_shared<ContactRepository>(*device->client), snack);
  ASSERT_TRUE(waitFor([&] { return page.loaded(); }));
  // No longer an administrator: the backend updates nothing, which looks like a save without rows.
  server->setUserRole(device->userId(), QStringLiteral("user"));
  QTest::keyClicks(child<QLineEdit>(&page, "contactSmtpPassword"), QStringLiteral("typed"));
  QTest::mouseClick(child<QPushButton>(&page, "contactSettingsSave"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !messages.isEmpty(); }));
  // The whole list is compared, so a "Saved" shown beside the failure would fail the test too.
  EXPECT_EQ(messages, QStringList{QStringLiteral("Save failed")});
  // What was typed must survive a failed save, and Save must be enabled again, so that the user
  // can try once more without retyping the password.
  EXPECT_EQ(child<QLineEdit>(&page, "contactSmtpPassword")->text(), QStringLiteral("typed"));
  EXPECT_TRUE(child<QPushButton>(&page, "contactSettingsSave")->isEnabled());
}

TEST_F(AdminSettingsPages, TheContactPageReadsOnlyTheRowsOwnColumnsAndABlankPasswordKeepsTheStoredOne) {
  auto device = administrator();
  auto repo = std::make_shared<ContactRepository>(*device->client);
  {
    // The inner scope destroys this page before the second one is built. The second page starts
    // without any typed text and knows only what the server tells it.
    ContactSettingsScreen first(repo, snack);
    ASSERT_TRUE(waitFor([&] { return first.loaded(); }));
    QTest::keyClicks(child<QLineEdit>(&first, "contactSmtpPassword"), QStringLiteral("s3cret"));
    QTest::mouseClick(child<QPushButton>(&first, "contactSettingsSave"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return messages.contains(QStringLiteral("Saved")); }));
  }
  // Without this, the later wait for "Saved" would be met at once by the message of the first
  // save. The request log is emptied for a similar reason: the search below should find the second
  // page's read.
  messages.clear();
  server->clearRequestLog();

  ContactSettingsScreen page(repo, snack);
  ASSERT_TRUE(waitFor([&] { return page.loaded(); }));
  // A backend whose row has only the documented columns answers this read: neither the secret
  // nor a column of this backend's own is asked for.
  QString select;
  for (const LoggedRequest &r : server->requestLog())
    if (r.method == "GET" && r.path == QLatin1String("/rest/v1/contact_config")) select = r.query;
  // Guards the check on "password" below, which an empty string would pass without any read having
  // been found.
  ASSERT_FALSE(select.isEmpty());
  for (const char *column : {"smtp_host", "smtp_port", "smtp_user", "smtp_secure", "to_address", "from_address",
                             "max_per_day"})
    EXPECT_TRUE(select.contains(QLatin1String(column))) << select.toStdString();
  // Matching the bare word covers both smtp_password and has_password.
  EXPECT_FALSE(select.contains(QLatin1String("password"))) << select.toStdString();
  EXPECT_TRUE(child<QLineEdit>(&page, "contactSmtpPassword")->text().isEmpty());

  // Saved with the field left empty: the stored password stays.
  server->clearRequestLog();
  QTest::mouseClick(child<QPushButton>(&page, "contactSettingsSave"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return messages.contains(QStringLiteral("Saved")); }));
  // An empty field must leave the key out of the body altogether; sending it with an empty value
  // could overwrite the stored password.
  for (const LoggedRequest &r : server->requestLog()) {
    if (r.method == "PATCH") {
      EXPECT_FALSE(r.body.contains("smtp_password")) << r.body.toStdString();
    }
  }
  // This backend's own flag tells whether a password is stored.
  auto query = device->client->from(QStringLiteral("contact_config"))
                   .select(QStringLiteral("has_password"))
                   .eq(QStringLiteral("id"), QStringLiteral("1"))
                   .single();
  EXPECT_EQ(await(query.row())["has_password"], true);
}

TEST_F(AdminSettingsPages, ContactConfigReadsDefaultsAndRefusesMistypedValues) {
  // An empty row takes the fallback address for both sender and receiver, port 587, 5 a day,
  // secure on and no password. A null address counts as absent, and a fractional port is cut, not
  // rounded: 25.9 gives 25. A port given as text or a flag given as a number makes fromJson throw.
  const struct {
    Json row;
    const char *expect;  // to, from, port, max, secure, password; or the failure
  } cases[] = {
      {Json::object(), "desk@x|desk@x|587|5|1|0"},
      {Json{{"smtp_port", 25.9}, {"max_per_day", 3}, {"smtp_secure", false}, {"has_password", true}, {"to_address", nullptr}},
       "desk@x|desk@x|25|3|0|1"},
      {Json{{"smtp_port", "25"}}, "fail"},
      {Json{{"smtp_secure", 1}}, "fail"},
  };
  for (const auto &c : cases) {
    std::string got;
    try {
      const ContactConfig config = ContactConfig::fromJson(c.row, QStringLiteral("desk@x"));
      // The chained calls fill the lowest marker still open, so their order has to follow the
      // field order of the expected strings.
      got = QStringLiteral("%1|%2|%3|%4|%5|%6")
                .arg(config.toAddress, config.fromAddress)
                .arg(config.smtpPort)
                .arg(config.maxPerDay)
                .arg(int(config.smtpSecure))
                .arg(int(config.hasPassword))
                .toStdString();
    } catch (const std::exception &) {
      // Turning the exception into a word lets accepted and refused rows share one table and one
      // comparison.
      got = "fail";
    }
    EXPECT_EQ(got, c.expect) << c.row.dump();
  }
}

TEST_F(AdminSettingsPages, TheSequenceServicePageKeepsSecretsWriteOnly) {
  auto device = administrator();
  auto repo = std::make_shared<WrenpostRepository>(*device->client);
  server->failRoute("POST", QStringLiteral("/rest/v1/rpc/wrenpost_settings"), 503, Json{{"message", "try later"}}, 1);
  WrenpostSettingsScreen page(repo, snack, QStringLiteral("http://x/functions/v1/wrenpost-unsubscribe"));
  auto *error = child<QLabel>(&page, "wrenpostError");
  ASSERT_TRUE(waitFor([&] { return !page.loading(); }));
  EXPECT_TRUE(error->text().contains(QStringLiteral("try later"))) << error->text().toStdString();
  QTest::mouseClick(child<QToolButton>(&page, "wrenpostRefresh"), Qt::LeftButton);
  // findChild compares names exactly, so the asterisk is a literal part of this object name and no
  // wildcard. Waiting for the field as well as the loading flag makes sure the form has been built
  // from the answer.
  ASSERT_TRUE(waitFor([&] { return !page.loading() && child<QLineEdit>(&page, "wrenpostCode_*") != nullptr; }));

  // Only spaces count as no secret: nothing is sent, the flag stays off.
  QTest::keyClicks(child<QLineEdit>(&page, "wrenpostSecret"), QStringLiteral("   "));
  QTest::keyClicks(child<QLineEdit>(&page, "wrenpostWebhookSecret"), QStringLiteral(" wh-secret "));
  server->clearRequestLog();
  QTest::mouseClick(child<QPushButton>(&page, "wrenpostSave"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return messages.contains(QStringLiteral("Saved")); }));
  Json sent;
  for (const LoggedRequest &r : server->requestLog())
    if (r.path == QLatin1String("/rest/v1/rpc/set_wrenpost_settings")) sent = Json::parse(r.body.toStdString());
  // Input is trimmed before sending: three spaces shrink to nothing and read as null here, while "
  // wh-secret " arrives as "wh-secret".
  EXPECT_EQ(sent["p_secret"], nullptr);
  EXPECT_EQ(sent["p_webhook_secret"], "wh-secret");
  // A saved secret leaves the field, and the stored settings read back below report it only as a
  // flag.
  EXPECT_TRUE(child<QLineEdit>(&page, "wrenpostWebhookSecret")->text().isEmpty());
  const WrenpostSettings stored = await(repo->fetchSettings());
  EXPECT_FALSE(stored.secretSet);
  EXPECT_TRUE(stored.webhookSecretSet);

  // Without a stored key the connection test says so, without parentheses.
  QTest::mouseClick(child<QPushButton>(&page, "wrenpostTestConnection"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return messages.contains(QStringLiteral("No secret key stored yet")); })) << messages.join(u'|').toStdString();

  // While a save runs, a small ring turns in place of the Save button's label.
  auto *save = child<QPushButton>(&page, "wrenpostSave");
  // The 5000 ms run on the fake clock and apply to one request, so the save stays pending until
  // the test moves the clock.
  server->delayRoute("POST", QStringLiteral("/rest/v1/rpc/set_wrenpost_settings"), 5000, 1);
  // The earlier save used the same route and message, so both records must be empty before the
  // second click is counted and awaited.
  server->clearRequestLog();
  messages.clear();
  QTest::mouseClick(save, Qt::LeftButton);
  // Looked up straight after the click, before the event loop runs again, so the ring must appear
  // in the click itself and not wait for network activity.
  auto *ring = save->findChild<BusyRing *>();
  ASSERT_NE(ring, nullptr);
  // The page is not shown in this test, so isVisible() would be false; isVisibleTo() asks whether
  // the ring would show if its button did.
  EXPECT_TRUE(ring->isVisibleTo(save));
  EXPECT_TRUE(save->text().isEmpty());
  EXPECT_FALSE(save->isEnabled());
  // The answer is held back from the moment the request arrives.
  ASSERT_TRUE(waitFor([&] { return countRequests("POST", QStringLiteral("/rest/v1/rpc/set_wrenpost_settings")) == 1; }));
  EXPECT_TRUE(ring->isVisibleTo(save));
  // Moved only once the request is logged. An earlier step would come before the delay starts, and
  // the answer would stay held back.
  clock.advance(5000);
  ASSERT_TRUE(waitFor([&] { return messages.contains(QStringLiteral("Saved")); })) << messages.join(u'|').toStdString();
  // The ring must be gone from the button, not just hidden.
  EXPECT_EQ(save->findChild<BusyRing *>(), nullptr);
  EXPECT_EQ(save->text(), QStringLiteral("Save"));
  EXPECT_TRUE(save->isEnabled());
}

TEST_F(AdminSettingsPages, ATestSendWithoutALanguageSendsOnlyActionEventAndAddress) {
  auto device = administrator();
  WrenpostRepository repo(*device->client);
  server->clearRequestLog();
  const WrenpostTestResult result = await(repo.testSend(QStringLiteral("me@example.org"), QStringLiteral("signup"), std::nullopt));
  // A missing key comes back as a result with a reason and not as an exception, unlike the refusal
  // at the end of this test.
  EXPECT_EQ(result.reason, QStringLiteral("no_secret"));
  Json body;
  for (const LoggedRequest &r : server->requestLog())
    if (r.path == QLatin1String("/functions/v1/wrenpost-dispatch")) body = Json::parse(r.body.toStdString());
  std::vector<std::string> keys;
  for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
  // The list is compared in order, and a language of nullopt must leave its key out entirely; a
  // key with a null value would show up here as a fourth entry.
  EXPECT_EQ(keys, (std::vector<std::string>{"action", "event", "email"}));
  // A plain user is refused by the function; the failure reaches the caller.
  server->setUserRole(device->userId(), QStringLiteral("user"));
  EXPECT_THROW(await(repo.processQueue()), std::exception);
}

}  // namespace admin_settings_pages_test
